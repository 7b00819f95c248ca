#pragma once

// What the body of one work item shows in the radar and the home list: the
// labelled content rows, the shelved note and the detail section. Pure
// functions of the item; the widget only lays them out.

#include <optional>
#include <string>
#include <vector>

#include "AmbrelKit/radar/WorkRadarTone.h"
#include "QuenbyCore/activework/model/ActiveWorkItem.h"

namespace ambrel {

enum class WorkRadarContentRole { progress, verification, confirmation, waiting, blocker, remaining, concern };

struct WorkRadarContentRoleLook {
    const char* title;
    const char* symbol;
    WorkRadarTone tone;
};
WorkRadarContentRoleLook contentRoleLook(WorkRadarContentRole role);

struct WorkRadarContentRow {
    WorkRadarContentRole role = WorkRadarContentRole::progress;
    std::string text;

    friend bool operator==(const WorkRadarContentRow&, const WorkRadarContentRow&) = default;
};

// The list content when it still renders the item's milestone and blocker:
// its progress and, with a known focus kind, the focus. Otherwise the
// milestone, and a "关注" row for a blocker with visible text.
std::vector<WorkRadarContentRow> workRadarContentRows(const quenby::ActiveWorkItem& item);
// "已搁置 · " and the reason, for a shelved item only.
std::optional<std::string> workRadarShelvedNote(const quenby::ActiveWorkItem& item);
// The blocker as stored, for the detail section; none when absent or empty.
std::optional<std::string> workRadarBlockerDetail(const quenby::ActiveWorkItem& item);

// The detail toggle: its title and its accessibility label.
std::string detailToggleTitle(bool expanded);
std::string detailToggleAccessibleName(bool expanded, const std::string& title);
std::string detailToggleIdentifier(const quenby::ActiveWorkItem& item);

// The status colours and symbols the home list shares with the radar.
struct WorkRadarVisualSemantics {
    static WorkRadarTone statusColor(quenby::ActiveWorkItemStatus status);
    static const char* statusSymbol(quenby::ActiveWorkItemStatus status);
};

}  // namespace ambrel
