#pragma once

// The shortcuts the user can choose to mark the current moment of work, the
// preference that keeps the choice, and what the settings row says when a
// shortcut cannot be had.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "QuenbyCore/platform/GlobalHotKey.h"

namespace quenby {
class Preferences;
}

namespace quenby::app {

// In picker order. The raw values "m" and "k" name the three-modifier
// chords, not the plain letters.
enum class WorkMarkerShortcut { optionSpace, optionM, optionK, m, k, shiftM };

// The preference holding the chosen shortcut's raw value.
inline constexpr char kWorkMarkerShortcutKey[] = "ambrel.markerShortcut";
inline constexpr WorkMarkerShortcut kDefaultWorkMarkerShortcut = WorkMarkerShortcut::optionSpace;

// All six, in picker order.
const std::vector<WorkMarkerShortcut>& allWorkMarkerShortcuts();
// "optionSpace", "optionM", "optionK", "m", "k", "shiftM".
const char* rawValue(WorkMarkerShortcut shortcut);
// Exactly the six raw values; nullopt for any other text.
std::optional<WorkMarkerShortcut> workMarkerShortcutFromRawValue(std::string_view raw);
// A chord as Linux desktops write it, the one form every place that shows a
// chord uses: the modifiers in the order Ctrl, Shift, Alt, Super, then the key
// ("Alt+空格", "Ctrl+Alt+Super+M").
std::string hotKeyChordTitle(const HotKeyChord& chord);
// The title of the shortcut's chord: "Alt+空格", "Alt+M", "Alt+K",
// "Ctrl+Alt+Super+M", "Ctrl+Alt+Super+K", "Ctrl+Shift+Super+M".
std::string workMarkerShortcutTitle(WorkMarkerShortcut shortcut);
// The keys on an X keyboard: Option is Alt (Mod1), Command is Super (Mod4).
HotKeyChord hotKeyChord(WorkMarkerShortcut shortcut);

// The stored choice; the default when nothing or no known raw value is stored.
WorkMarkerShortcut storedWorkMarkerShortcut(const Preferences& preferences);
void storeWorkMarkerShortcut(Preferences& preferences, WorkMarkerShortcut shortcut);

// When a shortcut was asked for: at launch with the stored choice, or when the
// user picked one.
enum class WorkMarkerShortcutAttempt { atLaunch, userChoice };

// What the settings row shows under the picker after `outcome`: nullopt once
// registered, else why no hot key (at launch) or the old one (a choice) is in
// effect. Every failure reads the same to the user.
std::optional<std::string> workMarkerShortcutError(HotKeyRegistration outcome, WorkMarkerShortcutAttempt attempt);

}  // namespace quenby::app
