#include "QuenbyApp/period/AmbrelPeriodPresentation.h"

#include "QuenbyApp/window/LocalTimeText.h"

// Placeholder bodies: the period state is being built.

namespace quenby::app {

const char* rawValue(WorkPeriodMetric) { return ""; }
bool isEndState(WorkPeriodMetric) { return false; }
const char* AmbrelPeriodPresentation::rawValue(Mode) { return ""; }

AmbrelPeriodPresentation::Sheet AmbrelPeriodPresentation::Sheet::metricSheet(WorkPeriodMetric) { return {}; }
AmbrelPeriodPresentation::Sheet AmbrelPeriodPresentation::Sheet::distributionSheet(std::string) { return {}; }
AmbrelPeriodPresentation::Sheet AmbrelPeriodPresentation::Sheet::findingSheet(std::string) { return {}; }
AmbrelPeriodPresentation::Sheet AmbrelPeriodPresentation::Sheet::itemSheet(std::string, Timestamp) { return {}; }
AmbrelPeriodPresentation::Sheet AmbrelPeriodPresentation::Sheet::activitySheet(std::string) { return {}; }
AmbrelPeriodPresentation::Sheet AmbrelPeriodPresentation::Sheet::timelineEventsSheet(std::vector<Uuid>) { return {}; }
AmbrelPeriodPresentation::Sheet AmbrelPeriodPresentation::Sheet::plain(Kind) { return {}; }

AmbrelPeriodPresentation::AmbrelPeriodPresentation(WorkPeriodData data)
    : data_(std::make_shared<const WorkPeriodData>(std::move(data))) {}
AmbrelPeriodPresentation::~AmbrelPeriodPresentation() = default;

uint64_t AmbrelPeriodPresentation::addChangeObserver(std::function<void()> observer) {
    observers_.emplace_back(nextObserverToken_, std::move(observer));
    return nextObserverToken_++;
}
void AmbrelPeriodPresentation::removeChangeObserver(uint64_t) {}
void AmbrelPeriodPresentation::notifyChanged() {}
void AmbrelPeriodPresentation::setMode(Mode) {}
void AmbrelPeriodPresentation::setStoredUsageKey(std::optional<std::string>) {}
void AmbrelPeriodPresentation::setStoredUsage(std::optional<ActivityUsageReport>) {}
void AmbrelPeriodPresentation::setStoredWorkReview(std::optional<WorkActivityReview>) {}
void AmbrelPeriodPresentation::setStoredWorkReviewKey(std::optional<std::string>) {}
void AmbrelPeriodPresentation::update(WorkPeriodData) {}
void AmbrelPeriodPresentation::advanceClock(Timestamp) {}
void AmbrelPeriodPresentation::select(const std::string&) {}
void AmbrelPeriodPresentation::move(int) {}
bool AmbrelPeriodPresentation::canGoForward() const { return false; }
bool AmbrelPeriodPresentation::isLive() const { return false; }
std::string AmbrelPeriodPresentation::yesterday() const { return {}; }
std::string AmbrelPeriodPresentation::todayKey() const { return {}; }
std::string AmbrelPeriodPresentation::start() const { return {}; }
std::string AmbrelPeriodPresentation::end() const { return {}; }
std::string AmbrelPeriodPresentation::cutoff() const { return {}; }
Timestamp AmbrelPeriodPresentation::through(const std::string&) const { return {}; }
Timestamp AmbrelPeriodPresentation::usageEnd() const { return {}; }
std::string AmbrelPeriodPresentation::usageKey() const { return {}; }
std::optional<ActivityUsageReport> AmbrelPeriodPresentation::usage() const { return std::nullopt; }
std::string AmbrelPeriodPresentation::briefID() const { return {}; }
std::vector<std::string> AmbrelPeriodPresentation::trendDates() const { return {}; }
std::vector<std::string> AmbrelPeriodPresentation::days(const std::string&, const std::string&) const { return {}; }
std::string AmbrelPeriodPresentation::monday(const std::string&) const { return {}; }
std::vector<const ActiveWorkHistory::Event*> AmbrelPeriodPresentation::events(const std::string&,
                                                                               const std::string&) const {
    return {};
}
std::string AmbrelPeriodPresentation::label(const std::string&) const { return {}; }
std::string AmbrelPeriodPresentation::timestamp(Timestamp) const { return {}; }
std::string AmbrelPeriodPresentation::rangeLabel() const { return {}; }
std::string AmbrelPeriodPresentation::comparisonLabel() const { return {}; }
void AmbrelPeriodPresentation::show(Sheet, bool) {}
void AmbrelPeriodPresentation::back() {}
void AmbrelPeriodPresentation::closeSheets() {}
const WorkActivityReview* AmbrelPeriodPresentation::currentWorkReview() const { return nullptr; }

}  // namespace quenby::app
