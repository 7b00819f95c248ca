#pragma once

// What the work-marker settings row and the marker history sheet show, as
// plain values built from the marker controller's published state. The views
// only draw these and forward the user's choices to the controller.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "QuenbyApp/markers/WorkMarkerController.h"
#include "QuenbyApp/markers/WorkMarkerShortcut.h"
#include "QuenbyCore/foundation/Uuid.h"

namespace quenby::app {

class LocalTimeText;

namespace WorkMarkerText {
inline constexpr const char* kSettingsTitle = "标记此刻";
inline constexpr const char* kSettingsDetail = "按一次，记住此刻；随后结合工作记忆整理到事项。";
inline constexpr const char* kPickerLabel = "快捷键";
inline constexpr const char* kHistoryTitle = "最近标记";
inline constexpr const char* kHistorySymbol = "bookmark";
inline constexpr const char* kRefresh = "刷新";
inline constexpr const char* kDone = "完成";
// Follows the shortcut's title; the leading space separates the two.
inline constexpr const char* kHintAfterShortcut = " 标记此刻。保存后，随工作记忆逐步整理；不需要填写内容。";
// After the hint when the default was taken: "（Alt+空格 已被其他程序占用，已改用 Alt+M。）".
inline constexpr const char* kReplacedBefore = "（";
inline constexpr const char* kReplacedMiddle = " 已被其他程序占用，已改用 ";
inline constexpr const char* kReplacedAfter = "。）";
inline constexpr const char* kEmptyTitle = "还没有标记";
inline constexpr const char* kEmptyDescription = "回到正在工作的页面，按一次快捷键。";
inline constexpr const char* kCancelMarker = "取消标记";
inline constexpr const char* kShowWork = "查看事项";
inline constexpr const char* kMemories = "相关记忆";
inline constexpr const char* kItemSeparator = " · ";
inline constexpr const char* kCompletedItem = "已完成";
}  // namespace WorkMarkerText

// The settings row: the picker's entries in picker order, the one selected,
// and the error under the row.
struct WorkMarkerSettingsContent {
    std::vector<std::string> shortcutTitles;
    size_t selectedIndex = 0;
    std::optional<std::string> error;

    friend bool operator==(const WorkMarkerSettingsContent&, const WorkMarkerSettingsContent&) = default;
};

// The picker shows the shortcut in effect, so a refused choice falls back.
WorkMarkerSettingsContent workMarkerSettingsContent(WorkMarkerShortcut shortcut,
                                                    const std::optional<std::string>& shortcutError);

struct WorkMarkerMemoryBlock {
    std::string title;
    std::string markdown;  // shown as plain text

    friend bool operator==(const WorkMarkerMemoryBlock&, const WorkMarkerMemoryBlock&) = default;
};

// One marker of the history.
struct WorkMarkerHistoryRow {
    Uuid id;
    std::string time;
    std::string context;
    std::string status;
    // Cancelled: the status in the secondary style and no cancel button.
    bool isCancelled = false;
    // One line per linked item: its title, " · " and its state; empty
    // without linked items.
    std::string linkedItemLines;
    // "查看事项": with linked items, once something can show the work list.
    bool showsShowWork = false;
    std::vector<WorkMarkerMemoryBlock> memories;

    bool showsCancel() const { return !isCancelled; }
    bool showsLinkedItems() const { return !linkedItemLines.empty(); }

    friend bool operator==(const WorkMarkerHistoryRow&, const WorkMarkerHistoryRow&) = default;
};

struct WorkMarkerHistoryContent {
    std::string hint;
    std::optional<std::string> loadError;
    // Empty: the empty state instead of the list.
    std::vector<WorkMarkerHistoryRow> rows;

    bool showsEmptyState() const { return rows.empty(); }

    friend bool operator==(const WorkMarkerHistoryContent&, const WorkMarkerHistoryContent&) = default;
};

// One line of a linked item: "已完成" when the user completed it, whatever
// its last known status, else the display name of its status.
std::string workMarkerLinkedItemLine(const ActiveWorkItem& item, const std::set<std::string>& completedKeys);

// The sheet from the controller's published values; `time` formats the dates.
// `canShowWork`: whether a work list can be opened. `replacedDefault`: the
// default shortcut that was taken at launch; the hint says what replaced it.
WorkMarkerHistoryContent workMarkerHistoryContent(WorkMarkerShortcut shortcut,
                                                  const std::optional<std::string>& loadError,
                                                  const std::vector<WorkMarkerEntry>& entries, bool canShowWork,
                                                  const LocalTimeText& time,
                                                  std::optional<WorkMarkerShortcut> replacedDefault = std::nullopt);

}  // namespace quenby::app
