#include "QuenbyApp/period/AmbrelPeriodUsageData.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace quenby::app {
namespace {

// Whole units of a positive finite value, saturating: a count too large for
// an integer reads as the largest one instead of an undefined conversion.
int64_t wholeUnits(double value) {
    constexpr double limit = 9.2e18;
    return value >= limit ? static_cast<int64_t>(limit) : static_cast<int64_t>(value);
}

}  // namespace

std::string WorkUsageFormat::duration(double seconds) {
    if (!(seconds > 0) || !std::isfinite(seconds)) return "0 分钟";
    const int64_t minutes = wholeUnits(seconds / 60);
    if (minutes == 0) return "不足 1 分钟";
    if (minutes < 60) return std::to_string(minutes) + " 分钟";
    const int64_t hours = minutes / 60;
    const int64_t rest = minutes % 60;
    if (rest != 0) return std::to_string(hours) + " 小时 " + std::to_string(rest) + " 分钟";
    return std::to_string(hours) + " 小时";
}

std::string WorkUsageFormat::span(double seconds) {
    // Infinity is no span either.
    if (!(seconds >= 86400) || !std::isfinite(seconds)) return duration(seconds);
    const int64_t days = wholeUnits(seconds / 86400);
    const int64_t hours = wholeUnits(std::fmod(seconds, 86400) / 3600);
    std::string text = std::to_string(days) + " 天";
    if (hours >= 1) text += " " + std::to_string(hours) + " 小时";
    return text;
}

std::optional<WorkPeriodItemTiming> WorkPeriodItemTiming::make(const std::string& itemID, const WorkPeriodData& data,
                                                               Timestamp through) {
    using Kind = ActiveWorkHistory::Event::Kind;
    const Timestamp cutoff = std::min(through, data.now);
    std::vector<const ActiveWorkHistory::Event*> events;
    for (const auto& event : data.events) {
        if (event.item.id == itemID && event.recordedAt <= cutoff) events.push_back(&event);
    }
    if (events.empty()) return std::nullopt;
    const ActiveWorkHistory::Event& first = *events.front();
    const ActiveWorkHistory::Event& last = *events.back();
    static const std::vector<ActiveWorkHistory::Gap> noGaps;
    const auto& gaps = data.history ? data.history->gaps : noGaps;
    const auto completed = [](const ActiveWorkHistory::Event& event) {
        return event.kind != Kind::removed && event.item.status == ActiveWorkHistory::Status::completed;
    };

    WorkPeriodItemTiming timing;
    timing.firstRecordedAt = first.recordedAt;
    timing.baselineStart = first.kind == Kind::baseline;
    timing.end = cutoff;
    // The span ends where the item was last finished: the earliest of its
    // trailing removals, or of its trailing completions.
    const bool removed = last.kind == Kind::removed;
    if (removed || completed(last)) {
        size_t runStart = events.size();
        while (runStart > 0 &&
               (removed ? events[runStart - 1]->kind == Kind::removed : completed(*events[runStart - 1])))
            --runStart;
        timing.end = events[runStart]->recordedAt;
    }

    timing.incomplete = data.issue.has_value() || timing.baselineStart ||
                        std::any_of(gaps.begin(), gaps.end(), [&](const ActiveWorkHistory::Gap& gap) {
                            return gap.start < cutoff && gap.end >= first.recordedAt;
                        });

    for (size_t i = 0; i < events.size(); ++i) {
        const ActiveWorkHistory::Event& event = *events[i];
        if (event.kind == Kind::removed || event.item.status != ActiveWorkHistory::Status::waiting) continue;
        const Timestamp at = event.recordedAt;
        Timestamp next = i + 1 < events.size() ? Timestamp(events[i + 1]->recordedAt) : cutoff;
        // With a read problem nothing after the last confirmed recording counts.
        if (data.issue) next = std::min(next, data.history ? Timestamp(data.history->lastRecordedAt) : at);
        for (const auto& gap : gaps) {
            if (gap.start < next && gap.end > at) {
                next = std::min(next, std::max(at, Timestamp(gap.start)));
                timing.incomplete = true;
            }
        }
        timing.waitingDuration += std::max(0.0, next.secondsSince(at));
    }
    return timing;
}

std::string WorkPeriodItemTiming::waitingLabel() const {
    if (incomplete && waitingDuration == 0) return "记录不足";
    if (incomplete && waitingDuration < 60) return "有等待记录，不足 1 分钟";
    return (incomplete ? "至少 " : "") + WorkUsageFormat::span(waitingDuration);
}

}  // namespace quenby::app
