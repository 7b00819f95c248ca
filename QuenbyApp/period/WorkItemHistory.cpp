#include "QuenbyApp/period/WorkItemHistory.h"

#include "QuenbyApp/period/AmbrelPeriodUsageData.h"
#include "QuenbyApp/period/PeriodSheetTexts.h"

namespace quenby::app {

namespace {

using ItemState = AmbrelPeriodPresentation::ItemState;

// The item's entry in the states at `at`; an empty state when it has none.
ItemState stateAt(const AmbrelPeriodPresentation& period, const std::string& itemID, Timestamp at,
                  std::shared_ptr<const AmbrelPeriodPresentation::ItemStates>& keep) {
    keep = period.states(at);
    if (!keep) return {};
    const auto found = keep->find(itemID);
    return found == keep->end() ? ItemState{} : found->second;
}

WorkItemHistoryCard card(std::string label, const ItemState& state) {
    return {std::move(label), state.title(), WorkPeriodStyle::statusColor(state.item ? state.item->status : "absent")};
}

WorkItemHistoryRow row(const AmbrelPeriodPresentation& period, const ActiveWorkHistory::Event& event) {
    WorkItemHistoryRow result;
    result.id = event.id;
    result.heading = period.timestamp(event.recordedAt) + " · " + historyEventKindLabel(event.kind);
    result.text = eventText(event);
    if (!event.item.citations.empty()) {
        result.citationsLabel = "原始证据入口 · " + period.timestamp(event.item.sourceAt);
        result.citations = event.item.citations;
    }
    return result;
}

WorkItemHistoryTiming timingBlock(const AmbrelPeriodPresentation& period, const WorkPeriodItemTiming& timing) {
    WorkItemHistoryTiming result;
    const double span = timing.end.secondsSince(timing.firstRecordedAt);
    result.span = WorkUsageFormat::span(span < 0 ? 0 : span);
    result.waiting = timing.waitingLabel();
    result.range = "首次记录 " + period.timestamp(timing.firstRecordedAt) + " · 截至 " + period.timestamp(timing.end);
    result.note = "按已保存状态计算，含非工作时段，不是实际投入工时。";
    if (timing.baselineStart) result.note += "首次记录是已有状态，更早的过程未留存。";
    if (timing.incomplete) result.note += "历史不完整，等待只计可确认的区间。";
    return result;
}

}  // namespace

namespace workItemHistory {

WorkItemHistory make(const AmbrelPeriodPresentation& period, const std::string& itemID, Timestamp through) {
    const WorkPeriodData& data = period.data();
    WorkItemHistory result;
    result.asOf = "截至 " + period.timestamp(through);

    std::shared_ptr<const AmbrelPeriodPresentation::ItemStates> thenStates;
    std::shared_ptr<const AmbrelPeriodPresentation::ItemStates> nowStates;
    const ItemState then = stateAt(period, itemID, through, thenStates);
    const ItemState now = stateAt(period, itemID, data.now, nowStates);

    // The state at the moment names the item; the current one never does.
    if (then.item) {
        result.title = then.item->title;
    } else if (then.last) {
        result.title = then.last->item.title;
    } else {
        result.title = fallbackTitle;
    }
    result.cards = {card(thenLabel, then), card("现在 · " + period.timestamp(data.now), now)};

    if (const auto timing = WorkPeriodItemTiming::make(itemID, data, through)) {
        result.timing = timingBlock(period, *timing);
    }

    // All saved changes of the item, however old: not cut to the period.
    std::vector<WorkItemHistoryRow> later;
    for (const ActiveWorkHistory::Event& event : data.events) {
        if (event.item.id != itemID) continue;
        if (event.recordedAt <= through) {
            result.rows.push_back(row(period, event));
        } else if (event.recordedAt <= data.now) {
            later.push_back(row(period, event));
        }
    }
    if (!later.empty()) result.laterRows = std::move(later);
    return result;
}

}  // namespace workItemHistory

}  // namespace quenby::app
