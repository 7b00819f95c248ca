#include "QuenbyApp/period/AmbrelPeriodPresentation.h"

#include <algorithm>

#include "QuenbyApp/period/WorkHomeCalendar.h"
#include "QuenbyApp/window/LocalTimeText.h"
#include "QuenbyCore/foundation/LocalCalendar.h"

namespace quenby::app {

using Presentation = AmbrelPeriodPresentation;

const char* Presentation::rawValue(Mode mode) {
    return mode == Mode::week ? "按周" : "按日";
}

Presentation::Sheet Presentation::Sheet::metricSheet(WorkPeriodMetric metric) {
    Sheet sheet = plain(Kind::metric);
    sheet.metric = metric;
    return sheet;
}
Presentation::Sheet Presentation::Sheet::distributionSheet(std::string status) {
    Sheet sheet = plain(Kind::distribution);
    sheet.identifier = std::move(status);
    return sheet;
}
Presentation::Sheet Presentation::Sheet::findingSheet(std::string findingID) {
    Sheet sheet = plain(Kind::finding);
    sheet.identifier = std::move(findingID);
    return sheet;
}
Presentation::Sheet Presentation::Sheet::itemSheet(std::string itemID, Timestamp through) {
    Sheet sheet = plain(Kind::item);
    sheet.identifier = std::move(itemID);
    sheet.through = through;
    return sheet;
}
Presentation::Sheet Presentation::Sheet::activitySheet(std::string rowID) {
    Sheet sheet = plain(Kind::activity);
    sheet.identifier = std::move(rowID);
    return sheet;
}
Presentation::Sheet Presentation::Sheet::timelineEventsSheet(std::vector<Uuid> eventIDs) {
    Sheet sheet = plain(Kind::timelineEvents);
    sheet.eventIDs = std::move(eventIDs);
    return sheet;
}
Presentation::Sheet Presentation::Sheet::plain(Kind kind) {
    Sheet sheet;
    sheet.kind = kind;
    return sheet;
}

Presentation::AmbrelPeriodPresentation(WorkPeriodData data)
    : data_(std::make_shared<WorkPeriodData>(std::move(data))), selectedDate_(data_->todayKey()) {}
Presentation::~AmbrelPeriodPresentation() = default;

// Observers

uint64_t Presentation::addChangeObserver(std::function<void()> observer) {
    observers_.emplace_back(nextObserverToken_, std::move(observer));
    return nextObserverToken_++;
}

void Presentation::removeChangeObserver(uint64_t token) {
    std::erase_if(observers_, [token](const auto& entry) { return entry.first == token; });
}

void Presentation::notifyChanged() {
    // A copy: an observer may remove itself (or another) while being told.
    const auto observers = observers_;
    for (const auto& [token, observer] : observers) observer();
}

// Published writes

void Presentation::setMode(Mode mode) {
    mode_ = mode;
    notifyChanged();
}

void Presentation::setStoredUsageKey(std::optional<std::string> key) {
    storedUsageKey_ = std::move(key);
}

void Presentation::setStoredUsage(std::optional<ActivityUsageReport> usage) {
    storedUsage_ = std::move(usage);
    notifyChanged();
}

void Presentation::setStoredWorkReview(std::optional<WorkActivityReview> review) {
    storedWorkReview_ = std::move(review);
    notifyChanged();
}

void Presentation::setStoredWorkReviewKey(std::optional<std::string> key) {
    storedWorkReviewKey_ = std::move(key);
}

// Input and navigation

void Presentation::update(WorkPeriodData data) {
    publish([&] { data_ = std::make_shared<WorkPeriodData>(std::move(data)); });
}

void Presentation::advanceClock(Timestamp now, std::string timeZoneID) {
    if (data_->isExample) return;
    publish([&] {
        // A year of history is megabytes: copied only while a state or
        // snapshot handed out still reads the old input.
        if (data_.use_count() > 1) data_ = std::make_shared<WorkPeriodData>(*data_);
        data_->now = now;
        data_->timeZoneID = std::move(timeZoneID);
    });
}

void Presentation::publish(const std::function<void()>& replaceData) {
    const bool onToday = selectedDate_ == todayKey();
    // Cleared first: the cached states and snapshots hold the old input.
    stateCache_.clear();
    snapshotCache_.clear();
    replaceData();
    notifyChanged();
    selectedDate_ = onToday ? todayKey() : std::min(std::max(selectedDate_, data_->minDate()), todayKey());
    notifyChanged();
}

void Presentation::select(const std::string& key) {
    selectedDate_ = std::min(std::max(key, data_->minDate()), todayKey());
    notifyChanged();
    sheetHistory_.clear();
    sheet_.reset();
    notifyChanged();
}

void Presentation::move(int periods) {
    select(WorkHomeCalendar::add(selectedDate_, mode_ == Mode::week ? periods * 7 : periods, data_->timeZoneID));
}

bool Presentation::canGoForward() const {
    return end() < todayKey();
}
bool Presentation::isLive() const {
    return !(end() < todayKey());
}
std::string Presentation::yesterday() const {
    return WorkHomeCalendar::add(todayKey(), -1, data_->timeZoneID);
}
std::string Presentation::todayKey() const {
    return data_->todayKey();
}

// Period arithmetic

std::string Presentation::start() const {
    return mode_ == Mode::week ? monday(selectedDate_) : selectedDate_;
}

std::string Presentation::end() const {
    return mode_ == Mode::week ? WorkHomeCalendar::add(start(), 6, data_->timeZoneID) : selectedDate_;
}

std::string Presentation::cutoff() const {
    return std::min(end(), todayKey());
}

Timestamp Presentation::through(const std::string& key) const {
    const Timestamp nextDay =
        WorkHomeCalendar::date(WorkHomeCalendar::add(key, 1, data_->timeZoneID), 4, data_->timeZoneID);
    return std::min(Timestamp::fromMicroseconds(nextDay.microseconds() - 1000), data_->now);
}

Timestamp Presentation::usageEnd() const {
    return std::min(WorkHomeCalendar::date(WorkHomeCalendar::add(cutoff(), 1, data_->timeZoneID), 4, data_->timeZoneID),
                    data_->now);
}

std::string Presentation::usageKey() const {
    return std::string(rawValue(mode_)) + "/" + start() + "/" + cutoff();
}

std::optional<ActivityUsageReport> Presentation::usage() const {
    if (!storedUsage_ || storedUsageKey_ != usageKey()) return std::nullopt;
    // Re-cut to the window's current end: a live window grows after the load.
    return ActivityUsageReport(WorkHomeCalendar::date(start(), 4, data_->timeZoneID), usageEnd(),
                               storedUsage_->intervals, storedUsage_->issue);
}

std::string Presentation::briefID() const {
    return mode_ == Mode::week ? "week-" + start() : selectedDate_;
}

std::vector<std::string> Presentation::trendDates() const {
    if (mode_ == Mode::week) return days(start(), end());
    return days(WorkHomeCalendar::add(selectedDate_, -6, data_->timeZoneID), selectedDate_);
}

std::vector<std::string> Presentation::days(const std::string& from, const std::string& to) const {
    std::vector<std::string> out;
    if (to < from) return out;
    out.push_back(from);
    while (true) {
        std::string next = WorkHomeCalendar::add(out.back(), 1, data_->timeZoneID);
        // A key the calendar cannot step (malformed) would repeat for ever.
        if (!(out.back() < next) || to < next) break;
        out.push_back(std::move(next));
    }
    return out;
}

std::string Presentation::monday(const std::string& key) const {
    const int weekday = WorkHomeCalendar::weekday(key, data_->timeZoneID);
    return WorkHomeCalendar::add(key, -((weekday + 5) % 7), data_->timeZoneID);
}

std::vector<const ActiveWorkHistory::Event*> Presentation::events(const std::string& from,
                                                                  const std::string& to) const {
    return eventsBetween(WorkHomeCalendar::date(from, 4, data_->timeZoneID), through(to));
}

std::vector<const ActiveWorkHistory::Event*> Presentation::eventsBetween(Timestamp from, Timestamp to) const {
    std::vector<const ActiveWorkHistory::Event*> out;
    for (const auto& event : data_->events) {
        if (from <= event.recordedAt && event.recordedAt <= to) out.push_back(&event);
    }
    return out;
}

// Labels

std::string Presentation::label(const std::string& key) const {
    const std::optional<CalendarDay> day =
        LocalCalendar::day(WorkHomeCalendar::date(key, 12, data_->timeZoneID), data_->timeZoneID);
    if (!day) return {};
    return std::to_string(day->month) + "月" + std::to_string(day->day) + "日";
}

const LocalTimeText& Presentation::timeText() const {
    if (!timeText_ || timeTextZone_ != data_->timeZoneID) {
        timeText_ = std::make_unique<LocalTimeText>(data_->timeZoneID, "");
        timeTextZone_ = data_->timeZoneID;
    }
    return *timeText_;
}

std::string Presentation::timestamp(Timestamp at) const { return timeText().monthDayTime(at); }

std::string Presentation::rangeLabel() const {
    if (mode_ == Mode::day) return label(selectedDate_);
    return label(start()) + " — " + label(end());
}

std::string Presentation::comparisonLabel() const {
    if (mode_ == Mode::day) return isLive() ? "昨日同期" : "昨天";
    return isLive() ? "上周同期" : "上一周";
}

// Sheets

void Presentation::show(Sheet sheet, bool drill) {
    if (drill && sheet_) {
        sheetHistory_.push_back(*sheet_);
    } else {
        sheetHistory_.clear();
    }
    const bool brief = sheet.kind == Sheet::Kind::brief;
    sheet_ = std::move(sheet);
    notifyChanged();
    if (brief) {
        readBriefs_.insert(briefID());
        notifyChanged();
    }
}

void Presentation::back() {
    if (sheetHistory_.empty()) {
        sheet_.reset();
    } else {
        sheet_ = std::move(sheetHistory_.back());
        sheetHistory_.pop_back();
    }
    notifyChanged();
}

void Presentation::closeSheets() {
    sheetHistory_.clear();
    sheet_.reset();
    notifyChanged();
}

const WorkActivityReview* Presentation::currentWorkReview() const {
    if (!storedWorkReview_ || storedWorkReviewKey_ != usageKey()) return nullptr;
    return &*storedWorkReview_;
}

}  // namespace quenby::app
