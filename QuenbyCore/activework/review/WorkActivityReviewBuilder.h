#pragma once

// Builds the time review of a period. Time goes to one owner (a work item,
// else the activity itself) only where exactly one owner holds it, so no
// second is counted twice. Observed time comes from foreground usage;
// estimated time from input bursts and short bridges between events, outside
// any usage interval. Pure functions; thread-safe; nothing here fails.

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "QuenbyCore/activework/review/WorkActivityReview.h"
#include "QuenbyCore/activework/store/ActiveWorkHistory.h"
#include "QuenbyCore/capture/ActivityUsageReport.h"
#include "QuenbyCore/events/HistoryEvent.h"
#include "QuenbyCore/memory/store/MemoryResource.h"

namespace quenby {

class WorkActivityReviewBuilder {
public:
    static constexpr double maximumBurstSeconds = 300;
    static constexpr double maximumBridgeSeconds = 30;
    static constexpr size_t arcTitleCharacters = 90;
    static constexpr size_t arcSummaryCharacters = 420;
    static constexpr size_t minimumLinkedAddressCharacters = 13;

    // A stretch of time held by one owner (a row id).
    struct Span {
        Timestamp start;
        Timestamp end;
        std::string owner;

        friend bool operator==(const Span&, const Span&) = default;
    };

    // One event of the period, with its work context worked out (a SHA-256)
    // at most once, however many steps ask. Points into the caller's events.
    class PeriodEvent {
    public:
        explicit PeriodEvent(const HistoryEvent& event)
            : event_(&event), context_(std::make_shared<std::optional<std::optional<std::string>>>()) {}
        // An event whose application and window equal `sameWindow`'s: the
        // context depends on nothing else, so the two work it out once.
        PeriodEvent(const HistoryEvent& event, const PeriodEvent& sameWindow)
            : event_(&event), context_(sameWindow.context_) {}
        const HistoryEvent& event() const { return *event_; }
        const std::optional<std::string>& context() const;

    private:
        const HistoryEvent* event_;
        std::shared_ptr<std::optional<std::optional<std::string>>> context_;
    };
    // The period's events by identifier.
    using EventTable = std::map<Uuid, PeriodEvent>;

    // A section of a memory's Markdown that stands for one activity.
    struct LegacyArc {
        std::string title;
        std::string body;  // its lines, each followed by a line feed
        bool hasRecordingSection = false;

        friend bool operator==(const LegacyArc&, const LegacyArc&) = default;
    };

    static WorkActivityReview build(Timestamp from, Timestamp to, const std::vector<MemoryResource>& memories,
                                    const std::filesystem::path& memoryRoot, const std::vector<HistoryEvent>& events,
                                    const std::vector<ActiveWorkHistory::Item>& items,
                                    const ActivityUsageReport& usage, const std::vector<std::string>& issues);

    // The steps of build, each a pure function.

    // The memories lying inside the period that count, ten-minute ones before
    // six-hour ones, newer first, none overlapping a kept one.
    static std::vector<MemoryResource> selectedMemories(const std::vector<MemoryResource>& memories, Timestamp from,
                                                        Timestamp to);
    // One memory's activities: its work activities, else its legacy arcs.
    static std::vector<WorkActivityReview::Activity> makeActivities(const MemoryResource& memory,
                                                                    const std::filesystem::path& root,
                                                                    const EventTable& events, Timestamp from,
                                                                    Timestamp to);
    // The arcs of the recording-summary sections outside code fences; one
    // fallback arc from title and description when there is none.
    static std::vector<LegacyArc> legacyArcs(const MemoryResource& memory);
    // The top of the item's parent chain; none for a cycle, a missing parent or
    // a grouped top.
    static std::optional<ActiveWorkHistory::Item> independentItem(
        const ActiveWorkHistory::Item& item, const std::map<std::string, ActiveWorkHistory::Item>& byStableKey);
    // The time during which exactly one owner holds a span, in time order.
    static std::vector<Span> exclusive(const std::vector<Span>& spans);
    static std::map<std::string, double> totals(const std::vector<Span>& spans);
    // The parts of the spans no interval covers; both in time order.
    static std::vector<Span> subtractUsage(const std::vector<Span>& spans,
                                           const std::vector<ActivityUsageInterval>& intervals);
};

}  // namespace quenby
