#include "AmbrelKit/radar/WorkRadarInput.h"

#include <algorithm>
#include <set>

#include "AmbrelKit/model/AmbrelPrototypeModel.h"
#include "QuenbyCore/activework/organization/ActiveWorkOrganizationPolicy.h"

namespace ambrel {

using quenby::ActiveWorkItem;

WorkRadarInput WorkRadarInput::of(const AmbrelPrototypeModel& model) {
    return {model.state(), model.presentationState(), model.radarItems(), model.shelvedItems()};
}

std::vector<ActiveWorkItem> WorkRadarInput::groupedItems(const ActiveWorkItem& item) const {
    std::vector<ActiveWorkItem> all = state.allOrganizationItems;
    std::set<std::string> listed;
    for (const auto& each : all) listed.insert(each.stableKey);
    // A completed item that left the list stays a step only while its
    // decision still says completed (an undo may have left the snapshot).
    for (const auto& [key, completed] : presentation.completedItemSnapshotsByStableKey) {
        if (listed.contains(key)) continue;
        const auto decision = presentation.itemDispositionsByStableKey.find(key);
        if (decision != presentation.itemDispositionsByStableKey.end() &&
            decision->second.kind == quenby::ActiveWorkItemDispositionKind::completed)
            all.push_back(completed);
    }
    std::vector<ActiveWorkItem> steps;
    for (auto& each : quenby::ActiveWorkOrganizationPolicy::project(std::move(all), presentation)) {
        if (each.grouping && each.grouping->parentKey == item.stableKey) steps.push_back(std::move(each));
    }
    return steps;
}

bool WorkRadarInput::isCompletedStep(const ActiveWorkItem& step) const {
    const bool listed = std::ranges::any_of(state.allOrganizationItems,
                                            [&](const ActiveWorkItem& each) { return each.stableKey == step.stableKey; });
    if (listed) return false;
    const auto found = presentation.itemDispositionsByStableKey.find(step.stableKey);
    return found != presentation.itemDispositionsByStableKey.end() &&
           found->second.kind == quenby::ActiveWorkItemDispositionKind::completed;
}

bool WorkRadarInput::hasStatusCorrection(const ActiveWorkItem& item) const {
    return presentation.itemStatusCorrectionsByStableKey.contains(item.stableKey);
}

}  // namespace ambrel
