#include "QuenbyApp/window/WorkMarkerPresentation.h"

#include <algorithm>

#include "QuenbyApp/window/LocalTimeText.h"
#include "QuenbyCore/activework/model/ActiveWorkItemStatus.h"

namespace quenby::app {

namespace T = WorkMarkerText;

WorkMarkerSettingsContent workMarkerSettingsContent(WorkMarkerShortcut shortcut,
                                                    const std::optional<std::string>& shortcutError) {
    WorkMarkerSettingsContent content;
    const auto& all = allWorkMarkerShortcuts();
    for (WorkMarkerShortcut s : all) content.shortcutTitles.emplace_back(workMarkerShortcutTitle(s));
    content.selectedIndex = static_cast<size_t>(std::find(all.begin(), all.end(), shortcut) - all.begin());
    content.error = shortcutError;
    return content;
}

std::string workMarkerLinkedItemLine(const ActiveWorkItem& item, const std::set<std::string>& completedKeys) {
    const std::string state = completedKeys.count(item.stableKey) ? T::kCompletedItem : displayName(item.status);
    return item.title + T::kItemSeparator + state;
}

WorkMarkerHistoryContent workMarkerHistoryContent(WorkMarkerShortcut shortcut,
                                                  const std::optional<std::string>& loadError,
                                                  const std::vector<WorkMarkerEntry>& entries, bool canShowWork,
                                                  const LocalTimeText& time,
                                                  std::optional<WorkMarkerShortcut> replacedDefault) {
    WorkMarkerHistoryContent content;
    content.hint = workMarkerShortcutTitle(shortcut) + T::kHintAfterShortcut;
    if (replacedDefault)
        content.hint += T::kReplacedBefore + workMarkerShortcutTitle(*replacedDefault) + T::kReplacedMiddle +
                        workMarkerShortcutTitle(shortcut) + T::kReplacedAfter;
    content.loadError = loadError;
    content.rows.reserve(entries.size());
    for (const WorkMarkerEntry& entry : entries) {
        WorkMarkerHistoryRow row;
        row.id = entry.id();
        row.time = time.dateAndTime(entry.marker.occurredAt);
        row.context = entry.marker.displayContext();
        row.status = entry.status();
        row.isCancelled = entry.marker.cancelledAt.has_value();
        for (const ActiveWorkItem& item : entry.linkedItems) {
            if (!row.linkedItemLines.empty()) row.linkedItemLines += '\n';
            row.linkedItemLines += workMarkerLinkedItemLine(item, entry.completedKeys);
        }
        row.showsShowWork = canShowWork && !row.linkedItemLines.empty();
        for (const MemoryResource& memory : entry.memories) row.memories.push_back({memory.title(), memory.markdown()});
        content.rows.push_back(std::move(row));
    }
    return content;
}

}  // namespace quenby::app
