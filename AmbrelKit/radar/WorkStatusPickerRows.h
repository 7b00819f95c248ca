#pragma once

// The entries of the status picker: the four statuses a user may assign, the
// one shown marked, and the way back to the automatic judgement once the item
// carries a correction. Pure.

#include <vector>

#include "AmbrelKit/radar/WorkItemRowPresentation.h"

namespace ambrel {

struct WorkStatusPickerEntry {
    quenby::ActiveWorkItemStatus status = quenby::ActiveWorkItemStatus::progressing;
    WorkItemStatusLook look{};
    bool isSelected = false;  // drawn with a check mark in its own colour
};

struct WorkStatusPickerRows {
    static constexpr const char* title = "调整工作状态";
    static constexpr const char* subtitle = "你的修正会帮助后续判断更准确";
    static constexpr const char* restoreTitle = "恢复自动判断";
    static constexpr const char* restoreSymbol = "wand.and.stars";

    std::vector<WorkStatusPickerEntry> entries;
    bool showsRestore = false;  // with the divider above it
};

WorkStatusPickerRows workStatusPickerRows(quenby::ActiveWorkItemStatus currentStatus, bool hasManualCorrection);

}  // namespace ambrel
