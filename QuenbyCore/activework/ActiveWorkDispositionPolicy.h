#pragma once

// The snapshot the user sees: disposed items hidden (a completed one back only
// on verified new evidence), status corrections applied until newer activity
// supersedes them, the stored organisation decisions laid over, and a
// suggestion dropped once it names an item no longer followed. Pure.

#include <map>
#include <string>

#include "QuenbyCore/activework/model/ActiveWorkSnapshot.h"
#include "QuenbyCore/activework/model/AmbrelPresentationState.h"

namespace quenby {

struct ActiveWorkDispositionPolicy {
    static bool isVisible(const ActiveWorkItem& item,
                          const std::map<std::string, ActiveWorkItemDisposition>& dispositions);

    static ActiveWorkSnapshot filtered(const ActiveWorkSnapshot& snapshot,
                                       const std::map<std::string, ActiveWorkItemDisposition>& dispositions,
                                       const std::map<std::string, ActiveWorkItemStatusCorrection>& statusCorrections,
                                       const std::map<std::string, ActiveWorkAttention>& attention,
                                       const std::map<std::string, ActiveWorkGrouping>& grouping);
};

}  // namespace quenby
