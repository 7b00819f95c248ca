#pragma once

// The state behind the day and week review: which day or week is shown, the
// input, the open detail sheet and the ones under it, the briefs read, the
// usage report and work review loaded for the shown period, and every figure
// computed from them (item states, snapshots, comparison, analysis,
// distribution). Figures are recomputed on each read over two caches that
// every `update` empties.
//
// Main thread only: the caches fill during reads, without locks. Every write
// of a published member (data, mode, selected day, sheet, read briefs, stored
// usage, stored work review) notifies the change observers once; the two
// stored keys do not.

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "QuenbyApp/period/WorkPeriodData.h"
#include "QuenbyCore/activework/review/WorkActivityReview.h"
#include "QuenbyCore/capture/ActivityUsageReport.h"
#include "QuenbyCore/foundation/Uuid.h"

namespace quenby::app {

class LocalTimeText;

// The six figures of a period, in display order.
enum class WorkPeriodMetric { progress, completed, created, carry, waiting, resumed };
inline constexpr std::array<WorkPeriodMetric, 6> allWorkPeriodMetrics = {
    WorkPeriodMetric::progress, WorkPeriodMetric::completed, WorkPeriodMetric::created,
    WorkPeriodMetric::carry,    WorkPeriodMetric::waiting,   WorkPeriodMetric::resumed};
// "progress", "completed", ...
const char* rawValue(WorkPeriodMetric metric);
// Carry and waiting describe the end of the window, not changes during it.
bool isEndState(WorkPeriodMetric metric);

class AmbrelPeriodPresentation {
public:
    enum class Mode { day, week };
    // "按日", "按周".
    static const char* rawValue(Mode mode);

    // A detail sheet. Only the payload of its kind is set; the others keep
    // their defaults, so equality is kind and payload.
    struct Sheet {
        enum class Kind {
            metric, distribution, finding, item, activity, timelineEvents, brief, definitions, usage, statistics,
            workReview
        };
        Kind kind = Kind::brief;
        WorkPeriodMetric metric = WorkPeriodMetric::progress;  // metric
        std::string identifier;  // distribution status, finding id, item id, work-review row id
        Timestamp through;       // item
        std::vector<Uuid> eventIDs;  // timelineEvents

        static Sheet metricSheet(WorkPeriodMetric metric);
        static Sheet distributionSheet(std::string status);
        static Sheet findingSheet(std::string findingID);
        static Sheet itemSheet(std::string itemID, Timestamp through);
        static Sheet activitySheet(std::string rowID);
        static Sheet timelineEventsSheet(std::vector<Uuid> eventIDs);
        static Sheet plain(Kind kind);  // brief, definitions, usage, statistics, workReview

        friend bool operator==(const Sheet&, const Sheet&) = default;
    };

    // One item as known at a moment. The pointers point into the input that
    // the snapshot holding this state keeps alive.
    struct ItemState {
        const ActiveWorkHistory::Item* item = nullptr;   // null after a removal
        const ActiveWorkHistory::Event* last = nullptr;  // null for a current item without events
        std::optional<Timestamp> firstSeen;

        // "已完成", "已移出清单", "推进中", ...
        std::string title() const;
    };
    using ItemStates = std::unordered_map<std::string, ItemState>;
    using Items = std::vector<const ActiveWorkHistory::Item*>;

    // The statistics of one window of days cut at one moment. Holds the input
    // it was computed from, so a copy stays valid after an update.
    struct Snapshot {
        std::string start;
        std::string end;
        Timestamp through;
        std::vector<const ActiveWorkHistory::Event*> events;  // in the input's order
        std::shared_ptr<const ItemStates> states;             // every item's state at `through`
        std::array<Items, 6> groups;                          // indexed by WorkPeriodMetric
        bool complete = false;
        std::shared_ptr<const WorkPeriodData> input;

        const Items& group(WorkPeriodMetric metric) const { return groups[static_cast<size_t>(metric)]; }
        // A change other than baseline, updated and removed.
        bool hasChanges() const;
        // "—" for an empty group of an incomplete snapshot, else the count.
        std::string countLabel(WorkPeriodMetric metric) const;
    };

    struct Finding {
        std::string id;  // "results", "comparison", "resumed", "progress"
        std::string title;
        std::string text;
        std::string symbol;
        WorkPeriodMetric metric = WorkPeriodMetric::progress;
        std::vector<ActiveWorkHistory::Item> items;
        std::optional<std::vector<ActiveWorkHistory::Item>> previousItems;
        std::string note;
    };

    struct Analysis {
        std::string title;
        std::string summary;
        std::vector<Finding> findings;  // at most three
    };

    struct Distribution {
        std::string id;  // a status
        std::string title;
        std::vector<ActiveWorkHistory::Item> items;
    };

    explicit AmbrelPeriodPresentation(WorkPeriodData data);
    ~AmbrelPeriodPresentation();
    AmbrelPeriodPresentation(const AmbrelPeriodPresentation&) = delete;
    AmbrelPeriodPresentation& operator=(const AmbrelPeriodPresentation&) = delete;

    uint64_t addChangeObserver(std::function<void()> observer);
    void removeChangeObserver(uint64_t token);

    // Published state.
    const WorkPeriodData& data() const { return *data_; }
    Mode mode() const { return mode_; }
    void setMode(Mode mode);
    const std::string& selectedDate() const { return selectedDate_; }
    const std::optional<Sheet>& sheet() const { return sheet_; }
    const std::set<std::string>& readBriefs() const { return readBriefs_; }
    const std::optional<ActivityUsageReport>& storedUsage() const { return storedUsage_; }
    const std::optional<WorkActivityReview>& storedWorkReview() const { return storedWorkReview_; }
    const std::optional<std::string>& storedUsageKey() const { return storedUsageKey_; }
    const std::optional<std::string>& storedWorkReviewKey() const { return storedWorkReviewKey_; }
    const std::vector<Sheet>& sheetHistory() const { return sheetHistory_; }

    // Written by the home controller, each only while `usageKey` is still
    // the key it loaded for: the key, then the value.
    void setStoredUsageKey(std::optional<std::string> key);
    void setStoredUsage(std::optional<ActivityUsageReport> usage);
    void setStoredWorkReview(std::optional<WorkActivityReview> review);
    void setStoredWorkReviewKey(std::optional<std::string> key);

    // Input and navigation.
    void update(WorkPeriodData data);
    // The minute's tick: `now` and the zone the program follows now, so today,
    // the day keys and the 04:00 boundary move with a change of zone.
    void advanceClock(Timestamp now, std::string timeZoneID);
    void select(const std::string& key);
    void move(int periods);
    bool canGoForward() const;
    bool isLive() const;
    std::string yesterday() const;
    std::string todayKey() const;

    // Period arithmetic.
    std::string start() const;
    std::string end() const;
    std::string cutoff() const;
    Timestamp through(const std::string& key) const;
    Timestamp usageEnd() const;
    std::string usageKey() const;
    std::optional<ActivityUsageReport> usage() const;
    std::string briefID() const;
    std::vector<std::string> trendDates() const;
    std::vector<std::string> days(const std::string& from, const std::string& to) const;
    std::string monday(const std::string& key) const;
    std::vector<const ActiveWorkHistory::Event*> events(const std::string& from, const std::string& to) const;

    // Labels.
    std::string label(const std::string& key) const;  // "3月7日"
    std::string timestamp(Timestamp at) const;         // month, day, hour and minute in the locale's form
    // The input zone's formatter, made once per zone (making one costs more than
    // a whole page of times).
    const LocalTimeText& timeText() const;
    std::string rangeLabel() const;
    std::string comparisonLabel() const;

    // Sheets. The sheet host goes back with `back` and closes with `closeSheets`.
    void show(Sheet sheet, bool drill);
    void back();
    void closeSheets();

    // Statistics. References stay valid until the next update; copy to keep.
    // The states keep the input they point into alive.
    std::shared_ptr<const ItemStates> states(Timestamp through) const;
    const Snapshot& snapshot(const std::string& start, const std::string& end,
                             std::optional<Timestamp> through = std::nullopt) const;
    // The shown period: `start` to `cutoff`, cut at `through(cutoff)`.
    const Snapshot& current() const;
    const Snapshot& previous() const;
    bool comparable() const;
    std::string delta(WorkPeriodMetric metric, bool lineBreak) const;
    std::string metricText(const std::string& itemID, std::optional<WorkPeriodMetric> metric,
                           const Snapshot& in) const;
    bool yesterdayReady() const;

    // Analysis and distribution.
    Analysis analysis() const;
    std::vector<Distribution> distribution() const;
    std::optional<std::string> coverageNotice() const;
    std::optional<std::string> workHeadline() const;
    std::optional<std::string> workInsight() const;

private:
    void notifyChanged();
    // Drops the caches, runs `replaceData`, then publishes the data and the
    // selected day (kept on today, else within the new range).
    void publish(const std::function<void()>& replaceData);
    // The stored review when it was loaded for the current usage key.
    const WorkActivityReview* currentWorkReview() const;
    // The input's events saved in [from, to], in the input's order.
    std::vector<const ActiveWorkHistory::Event*> eventsBetween(Timestamp from, Timestamp to) const;

    // Not const so the clock can move in place when nothing else holds the
    // input; states and snapshots keep it alive as const.
    std::shared_ptr<WorkPeriodData> data_;
    Mode mode_ = Mode::day;
    std::string selectedDate_;
    std::optional<Sheet> sheet_;
    std::set<std::string> readBriefs_;
    std::optional<ActivityUsageReport> storedUsage_;
    std::optional<WorkActivityReview> storedWorkReview_;
    std::optional<std::string> storedUsageKey_;
    std::optional<std::string> storedWorkReviewKey_;
    std::vector<Sheet> sheetHistory_;

    mutable std::map<int64_t, std::shared_ptr<const ItemStates>> stateCache_;  // by cut-off, in microseconds
    mutable std::unordered_map<std::string, Snapshot> snapshotCache_;
    mutable std::unique_ptr<LocalTimeText> timeText_;  // for the input's zone
    mutable std::string timeTextZone_;

    std::vector<std::pair<uint64_t, std::function<void()>>> observers_;
    uint64_t nextObserverToken_ = 1;
};

}  // namespace quenby::app
