#include "QuenbyApp/period/AmbrelPeriodPresentation.h"

// Placeholder bodies: the snapshots are being built.

namespace quenby::app {

std::string AmbrelPeriodPresentation::ItemState::title() const { return {}; }
bool AmbrelPeriodPresentation::Snapshot::hasChanges() const { return false; }
std::string AmbrelPeriodPresentation::Snapshot::countLabel(WorkPeriodMetric) const { return {}; }

std::shared_ptr<const AmbrelPeriodPresentation::ItemStates> AmbrelPeriodPresentation::states(Timestamp) const {
    return std::make_shared<const ItemStates>();
}
const AmbrelPeriodPresentation::Snapshot& AmbrelPeriodPresentation::snapshot(const std::string& start,
                                                                             const std::string&,
                                                                             std::optional<Timestamp>) const {
    return snapshotCache_[start];
}
const AmbrelPeriodPresentation::Snapshot& AmbrelPeriodPresentation::current() const { return snapshot({}, {}); }
const AmbrelPeriodPresentation::Snapshot& AmbrelPeriodPresentation::previous() const { return snapshot({}, {}); }
bool AmbrelPeriodPresentation::comparable() const { return false; }
std::string AmbrelPeriodPresentation::delta(WorkPeriodMetric, bool) const { return {}; }
std::string AmbrelPeriodPresentation::metricText(const std::string&, std::optional<WorkPeriodMetric>,
                                                 const Snapshot&) const {
    return {};
}
bool AmbrelPeriodPresentation::yesterdayReady() const { return false; }

}  // namespace quenby::app
