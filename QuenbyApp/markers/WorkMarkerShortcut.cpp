#include "QuenbyApp/markers/WorkMarkerShortcut.h"

#include <X11/keysym.h>

#include <array>

#include "QuenbyCore/foundation/Preferences.h"

namespace quenby::app {

namespace {

struct ShortcutRow {
    WorkMarkerShortcut shortcut;
    const char* raw;
    const char* title;
    HotKeyChord chord;
};

constexpr uint32_t kAlt = HotKeyChord::alt;
constexpr uint32_t kControlAltSuper = HotKeyChord::control | HotKeyChord::alt | HotKeyChord::super;
constexpr uint32_t kControlShiftSuper = HotKeyChord::control | HotKeyChord::shift | HotKeyChord::super;

constexpr std::array<ShortcutRow, 6> kRows{{
    {WorkMarkerShortcut::optionSpace, "optionSpace", "⌥ 空格", {XK_space, kAlt}},
    {WorkMarkerShortcut::optionM, "optionM", "⌥M", {XK_m, kAlt}},
    {WorkMarkerShortcut::optionK, "optionK", "⌥K", {XK_k, kAlt}},
    {WorkMarkerShortcut::m, "m", "⌃⌥⌘M", {XK_m, kControlAltSuper}},
    {WorkMarkerShortcut::k, "k", "⌃⌥⌘K", {XK_k, kControlAltSuper}},
    {WorkMarkerShortcut::shiftM, "shiftM", "⌃⇧⌘M", {XK_m, kControlShiftSuper}},
}};

const ShortcutRow& rowOf(WorkMarkerShortcut shortcut) {
    for (const auto& row : kRows)
        if (row.shortcut == shortcut) return row;
    return kRows.front();
}

}  // namespace

const std::vector<WorkMarkerShortcut>& allWorkMarkerShortcuts() {
    static const std::vector<WorkMarkerShortcut> all = [] {
        std::vector<WorkMarkerShortcut> out;
        for (const auto& row : kRows) out.push_back(row.shortcut);
        return out;
    }();
    return all;
}

const char* rawValue(WorkMarkerShortcut shortcut) { return rowOf(shortcut).raw; }

std::optional<WorkMarkerShortcut> workMarkerShortcutFromRawValue(std::string_view raw) {
    for (const auto& row : kRows)
        if (raw == row.raw) return row.shortcut;
    return std::nullopt;
}

const char* workMarkerShortcutTitle(WorkMarkerShortcut shortcut) { return rowOf(shortcut).title; }

HotKeyChord hotKeyChord(WorkMarkerShortcut shortcut) { return rowOf(shortcut).chord; }

WorkMarkerShortcut storedWorkMarkerShortcut(const Preferences& preferences) {
    const auto value = preferences.value(kWorkMarkerShortcutKey);
    if (!value || !value->is_string()) return kDefaultWorkMarkerShortcut;
    return workMarkerShortcutFromRawValue(value->get_ref<const std::string&>()).value_or(kDefaultWorkMarkerShortcut);
}

void storeWorkMarkerShortcut(Preferences& preferences, WorkMarkerShortcut shortcut) {
    preferences.set(kWorkMarkerShortcutKey, rawValue(shortcut));
}

std::optional<std::string> workMarkerShortcutError(HotKeyRegistration outcome, WorkMarkerShortcutAttempt attempt) {
    if (outcome == HotKeyRegistration::registered) return std::nullopt;
    return attempt == WorkMarkerShortcutAttempt::atLaunch ? "快捷键被占用，请在通用设置里选择另一组。"
                                                          : "这组快捷键已被占用，请选择另一组。";
}

}  // namespace quenby::app
