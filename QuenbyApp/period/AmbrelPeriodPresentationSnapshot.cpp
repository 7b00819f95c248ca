#include <algorithm>
#include <unordered_set>

#include "QuenbyApp/period/AmbrelPeriodPresentation.h"
#include "QuenbyApp/period/WorkHomeCalendar.h"
#include "QuenbyCore/foundation/LocalCalendar.h"

namespace quenby::app {

using Presentation = AmbrelPeriodPresentation;
using Kind = ActiveWorkHistory::Event::Kind;

const char* rawValue(WorkPeriodMetric metric) {
    switch (metric) {
        case WorkPeriodMetric::progress:
            return "progress";
        case WorkPeriodMetric::completed:
            return "completed";
        case WorkPeriodMetric::created:
            return "created";
        case WorkPeriodMetric::carry:
            return "carry";
        case WorkPeriodMetric::waiting:
            return "waiting";
        case WorkPeriodMetric::resumed:
            return "resumed";
    }
    return "";
}

bool isEndState(WorkPeriodMetric metric) {
    return metric == WorkPeriodMetric::carry || metric == WorkPeriodMetric::waiting;
}

namespace {

bool isOpenStatus(const std::string& status) {
    return status != ActiveWorkHistory::Status::completed && status != ActiveWorkHistory::Status::grouped &&
           status != ActiveWorkHistory::Status::shelved;
}

// Whether an event of `kind` speaks for `metric`; no metric (and the end
// states) takes every kind.
bool kindCounts(Kind kind, std::optional<WorkPeriodMetric> metric) {
    if (!metric) return true;
    switch (*metric) {
        case WorkPeriodMetric::progress:
            return kind == Kind::progress || kind == Kind::resumed || kind == Kind::completed;
        case WorkPeriodMetric::completed:
            return kind == Kind::completed;
        case WorkPeriodMetric::created:
            return kind == Kind::created;
        case WorkPeriodMetric::resumed:
            return kind == Kind::resumed;
        case WorkPeriodMetric::carry:
        case WorkPeriodMetric::waiting:
            return true;
    }
    return true;
}

// Most recently changed first; ties by id.
void sortItems(Presentation::Items& items, const Presentation::ItemStates& states) {
    const auto lastAt = [&](const ActiveWorkHistory::Item* item) {
        const auto found = states.find(item->id);
        if (found == states.end() || !found->second.last) return WorkHomeCalendar::distantPast();
        return static_cast<Timestamp>(found->second.last->recordedAt);
    };
    std::stable_sort(items.begin(), items.end(), [&](const auto* a, const auto* b) {
        const Timestamp at = lastAt(a);
        const Timestamp bt = lastAt(b);
        if (at == bt) return a->id < b->id;
        return at > bt;
    });
}

// The distinct items of the events that count for `metric`, as they are at
// the cut-off: removed and grouped items drop out.
Presentation::Items eventItems(const std::vector<const ActiveWorkHistory::Event*>& events, WorkPeriodMetric metric,
                               const Presentation::ItemStates& states) {
    Presentation::Items items;
    std::unordered_set<std::string> seen;
    for (const auto* event : events) {
        if (!kindCounts(event->kind, metric) || !seen.insert(event->item.id).second) continue;
        const auto found = states.find(event->item.id);
        if (found == states.end() || !found->second.item) continue;
        if (found->second.item->status == ActiveWorkHistory::Status::grouped) continue;
        items.push_back(found->second.item);
    }
    sortItems(items, states);
    return items;
}

}  // namespace

std::string Presentation::ItemState::title() const {
    if (item && item->status == ActiveWorkHistory::Status::completed) return "已完成";
    if (last && last->kind == Kind::removed) return "已移出清单";
    const std::string status = item ? item->status : "absent";
    if (status == "progressing" || status == "to_resume" || status == "paused") return "推进中";
    if (status == "waiting") return "等待外部";
    if (status == "at_risk") return "有风险";
    if (status == "shelved") return "已搁置";
    return "无可用历史状态";
}

bool Presentation::Snapshot::hasChanges() const {
    return std::any_of(events.begin(), events.end(), [](const auto* event) {
        return event->kind != Kind::baseline && event->kind != Kind::updated && event->kind != Kind::removed;
    });
}

std::string Presentation::Snapshot::countLabel(WorkPeriodMetric metric) const {
    const Items& items = group(metric);
    if (!complete && items.empty()) return "—";
    return std::to_string(items.size());
}

std::shared_ptr<const Presentation::ItemStates> Presentation::states(Timestamp through) const {
    if (const auto cached = stateCache_.find(through.microseconds()); cached != stateCache_.end()) {
        return cached->second;
    }
    // The states point into the input: they keep it alive, so a caller may
    // hold them across an update.
    struct Holder {
        std::shared_ptr<const WorkPeriodData> input;
        ItemStates states;
    };
    auto holder = std::make_shared<Holder>(Holder{data_, {}});
    ItemStates& states = holder->states;
    for (const auto& event : data_->events) {
        if (event.recordedAt > through) continue;
        ItemState& state = states[event.item.id];
        state.item = event.kind == Kind::removed ? nullptr : &event.item;
        state.last = &event;
        if (!state.firstSeen) state.firstSeen = event.recordedAt;
    }
    if (!(through < data_->now)) {
        // A live cut-off shows the current list: the present title, status and progress.
        for (const auto& item : data_->currentItems) states[item.id].item = &item;
    }
    std::shared_ptr<const ItemStates> result(holder, &holder->states);
    stateCache_.emplace(through.microseconds(), result);
    return result;
}

const Presentation::Snapshot& Presentation::snapshot(const std::string& start, const std::string& end,
                                                     std::optional<Timestamp> through) const {
    const Timestamp cut = through.value_or(this->through(end));
    const std::string key = start + "/" + end + "/" + std::to_string(cut.microseconds());
    if (const auto cached = snapshotCache_.find(key); cached != snapshotCache_.end()) return cached->second;

    const Timestamp windowStart = WorkHomeCalendar::date(start, 4, data_->timeZoneID);
    Snapshot built;
    built.start = start;
    built.end = end;
    built.through = cut;
    built.events = eventsBetween(windowStart, cut);
    built.states = states(cut);
    built.input = data_;
    const ItemStates& known = *built.states;

    Items open;
    for (const auto& [id, state] : known) {
        if (state.item && isOpenStatus(state.item->status)) open.push_back(state.item);
    }
    auto& groups = built.groups;
    const auto at = [&](WorkPeriodMetric metric) -> Items& { return groups[static_cast<size_t>(metric)]; };
    for (const WorkPeriodMetric metric : {WorkPeriodMetric::progress, WorkPeriodMetric::completed,
                                          WorkPeriodMetric::created, WorkPeriodMetric::resumed}) {
        at(metric) = eventItems(built.events, metric, known);
    }
    std::erase_if(at(WorkPeriodMetric::completed),
                  [](const auto* item) { return item->status != ActiveWorkHistory::Status::completed; });
    for (const auto* item : open) {
        const ItemState& state = known.at(item->id);
        if (state.firstSeen.value_or(cut) < windowStart) at(WorkPeriodMetric::carry).push_back(item);
        if (item->status == ActiveWorkHistory::Status::waiting) at(WorkPeriodMetric::waiting).push_back(item);
    }
    sortItems(at(WorkPeriodMetric::carry), known);
    sortItems(at(WorkPeriodMetric::waiting), known);

    if (const auto& history = data_->history) {
        const bool gapInside = std::any_of(history->gaps.begin(), history->gaps.end(),
                                           [&](const auto& gap) { return gap.start <= cut && gap.end >= windowStart; });
        built.complete = !data_->issue && history->startedAt <= windowStart && !(cut < windowStart) && !gapInside;
    }
    return snapshotCache_.emplace(key, std::move(built)).first->second;
}

const Presentation::Snapshot& Presentation::current() const {
    const std::string last = cutoff();
    return snapshot(start(), last, through(last));
}

const Presentation::Snapshot& Presentation::previous() const {
    const int step = mode_ == Mode::week ? -7 : -1;
    const std::string last = cutoff();
    const Timestamp cut = through(last);
    const Timestamp earlier = LocalCalendar::addingDays(cut, step, data_->timeZoneID).value_or(cut);
    return snapshot(WorkHomeCalendar::add(start(), step, data_->timeZoneID),
                    WorkHomeCalendar::add(last, step, data_->timeZoneID), earlier);
}

bool Presentation::comparable() const {
    return current().complete && previous().complete;
}

std::string Presentation::delta(WorkPeriodMetric metric, bool lineBreak) const {
    if (isEndState(metric)) return isLive() ? "截至目前" : "截至期末";
    if (!comparable()) return "暂无可比数据";
    const long long difference = static_cast<long long>(current().group(metric).size()) -
                                 static_cast<long long>(previous().group(metric).size());
    return "较" + comparisonLabel() + (lineBreak ? "\n" : " ") + (difference >= 1 ? "+" : "") +
           std::to_string(difference) + " 件";
}

std::string Presentation::metricText(const std::string& itemID, std::optional<WorkPeriodMetric> metric,
                                     const Snapshot& in) const {
    for (auto event = in.events.rbegin(); event != in.events.rend(); ++event) {
        if ((*event)->item.id == itemID && kindCounts((*event)->kind, metric)) return eventText(**event);
    }
    if (in.states) {
        if (const auto found = in.states->find(itemID); found != in.states->end() && found->second.item) {
            return found->second.item->progress;
        }
    }
    return "没有可用的历史进展。";
}

bool Presentation::yesterdayReady() const {
    const std::string day = yesterday();
    const Snapshot& window = snapshot(day, day);
    return window.complete && window.hasChanges();
}

}  // namespace quenby::app
