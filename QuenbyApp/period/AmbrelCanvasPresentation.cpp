#include "QuenbyApp/period/AmbrelCanvasPresentation.h"

// Placeholder bodies: the timeline is being built.

namespace quenby::app {

std::string WorkPeriodTimeline::Moment::label() const { return {}; }
AmbrelPeriodPresentation::Sheet WorkPeriodTimeline::Moment::destination() const { return {}; }
WorkPeriodTimeline WorkPeriodTimeline::make(const std::vector<const ActiveWorkHistory::Event*>&,
                                            const WorkActivityReview*, Timestamp, Timestamp, const std::string&) {
    return {};
}
WorkPeriodTimeline timeline(const AmbrelPeriodPresentation&) { return {}; }
std::optional<ActiveWorkHistory::Item> timelineContinuing(const AmbrelPeriodPresentation&) { return std::nullopt; }
std::optional<ActiveWorkHistory::Item> timelineWaiting(const AmbrelPeriodPresentation&) { return std::nullopt; }

}  // namespace quenby::app
