#include "QuenbyApp/markers/WorkMarkerShortcut.h"

#include <array>
#include <cstdio>
#include <utility>

#include "QuenbyCore/foundation/Preferences.h"

namespace quenby::app {

namespace {

struct ShortcutRow {
    WorkMarkerShortcut shortcut;
    const char* raw;
    HotKeyChord chord;
};

constexpr uint32_t kAlt = HotKeyChord::alt;
constexpr uint32_t kControlAltSuper = HotKeyChord::control | HotKeyChord::alt | HotKeyChord::super;
constexpr uint32_t kControlShiftSuper = HotKeyChord::control | HotKeyChord::shift | HotKeyChord::super;

constexpr std::array<ShortcutRow, 6> kRows{{
    {WorkMarkerShortcut::optionSpace, "optionSpace", {HotKeyChord::spaceKey, kAlt}},
    {WorkMarkerShortcut::optionM, "optionM", {HotKeyChord::letterKey('m'), kAlt}},
    {WorkMarkerShortcut::optionK, "optionK", {HotKeyChord::letterKey('k'), kAlt}},
    {WorkMarkerShortcut::m, "m", {HotKeyChord::letterKey('m'), kControlAltSuper}},
    {WorkMarkerShortcut::k, "k", {HotKeyChord::letterKey('k'), kControlAltSuper}},
    {WorkMarkerShortcut::shiftM, "shiftM", {HotKeyChord::letterKey('m'), kControlShiftSuper}},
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

std::string hotKeyChordTitle(const HotKeyChord& chord) {
    std::string out;
    // The order and names the Linux desktops' shortcut settings show.
    const std::pair<uint32_t, const char*> modifiers[] = {{HotKeyChord::control, "Ctrl"},
                                                          {HotKeyChord::shift, "Shift"},
                                                          {HotKeyChord::alt, "Alt"},
                                                          {HotKeyChord::super, "Super"}};
    for (const auto& [mask, name] : modifiers)
        if (chord.modifiers & mask) out += std::string(name) + "+";
    if (chord.keySym == HotKeyChord::spaceKey) return out + "空格";
    const uint32_t key = chord.keySym;
    if (key >= HotKeyChord::letterKey('a') && key <= HotKeyChord::letterKey('z'))
        return out + static_cast<char>('A' + (key - HotKeyChord::letterKey('a')));
    if (key >= HotKeyChord::digitKey('0') && key <= HotKeyChord::digitKey('9'))
        return out + static_cast<char>('0' + (key - HotKeyChord::digitKey('0')));
    // No other key is offered; a stray one still reads as something.
    return out + "0x" + [&] {
        char hex[16];
        std::snprintf(hex, sizeof hex, "%x", static_cast<unsigned>(chord.keySym));
        return std::string(hex);
    }();
}

std::string workMarkerShortcutTitle(WorkMarkerShortcut shortcut) { return hotKeyChordTitle(rowOf(shortcut).chord); }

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
