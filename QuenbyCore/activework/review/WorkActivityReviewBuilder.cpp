#include "QuenbyCore/activework/review/WorkActivityReviewBuilder.h"

#include <algorithm>
#include <optional>
#include <unordered_map>

#include "QuenbyCore/capture/WorkActivityContext.h"
#include "QuenbyCore/events/ObservationPolicy.h"
#include "QuenbyCore/foundation/UnicodeText.h"

namespace quenby {

namespace {

using Activity = WorkActivityReview::Activity;
using Item = ActiveWorkHistory::Item;
using Span = WorkActivityReviewBuilder::Span;
using PeriodEvent = WorkActivityReviewBuilder::PeriodEvent;

// The events' identifiers, context identifiers and application names.
void describeEvents(Activity& activity, const std::vector<const PeriodEvent*>& events) {
    std::set<std::string> applications;
    for (const auto* entry : events) {
        const HistoryEvent& event = entry->event();
        activity.sourceEventIDs.insert(event.id);
        if (const auto& context = entry->context()) activity.contextIDs.insert(*context);
        if (event.application && event.application->name && !event.application->name->empty())
            applications.insert(*event.application->name);
    }
    activity.applications.assign(applications.begin(), applications.end());
}

// The activity's own part of its id, after the "<memory UUID>/" it starts with.
std::string activityPart(const Activity& activity) {
    const std::string prefix = activity.memoryID.string() + "/";
    return activity.id.starts_with(prefix) ? activity.id.substr(prefix.size()) : std::string();
}

std::optional<Timestamp> burstStart(const HistoryEvent& e) {
    if (e.keyboard && e.keyboard->startedAt) return e.keyboard->startedAt;
    return e.mouse ? e.mouse->startedAt : std::nullopt;
}

std::optional<Timestamp> burstEnd(const HistoryEvent& e) {
    if (e.keyboard && e.keyboard->endedAt) return e.keyboard->endedAt;
    return e.mouse ? e.mouse->endedAt : std::nullopt;
}

}  // namespace

const std::optional<std::string>& WorkActivityReviewBuilder::PeriodEvent::context() const {
    if (!*context_) *context_ = WorkActivityContext::identifier(event_->application, event_->window);
    return **context_;
}

std::vector<MemoryResource> WorkActivityReviewBuilder::selectedMemories(const std::vector<MemoryResource>& memories,
                                                                        Timestamp from, Timestamp to) {
    std::vector<MemoryResource> inside;
    for (const auto& memory : memories)
        if (MemoryEvidencePolicy::shouldIncludeMemoryApplications(memory.applications()) &&
            memory.windowStartedAt() >= from && memory.windowEndedAt() <= to &&
            memory.windowEndedAt() > memory.windowStartedAt())
            inside.push_back(memory);
    std::stable_sort(inside.begin(), inside.end(), [](const MemoryResource& a, const MemoryResource& b) {
        const bool aTen = a.granularity() == MemoryGranularity::tenMinutes;
        const bool bTen = b.granularity() == MemoryGranularity::tenMinutes;
        if (aTen != bTen) return aTen;
        return a.createdAt() > b.createdAt();
    });
    std::vector<MemoryResource> kept;
    for (auto& memory : inside) {
        const bool clashes = std::any_of(kept.begin(), kept.end(), [&](const MemoryResource& k) {
            return k.id() == memory.id() ||
                   (k.windowStartedAt() < memory.windowEndedAt() && k.windowEndedAt() > memory.windowStartedAt());
        });
        if (!clashes) kept.push_back(std::move(memory));
    }
    return kept;
}

std::vector<WorkActivityReviewBuilder::LegacyArc> WorkActivityReviewBuilder::legacyArcs(const MemoryResource& memory) {
    std::vector<LegacyArc> arcs;
    std::optional<std::string> fence;
    bool inRecording = false;
    const std::string& markdown = memory.markdown();
    size_t position = 0;
    while (position <= markdown.size()) {
        const size_t newline = markdown.find('\n', position);
        const std::string_view line = std::string_view(markdown).substr(
            position, newline == std::string::npos ? std::string::npos : newline - position);
        position = newline == std::string::npos ? markdown.size() + 1 : newline + 1;

        const std::string trimmed(text::trimmedASCII(line, " \t"));
        if (trimmed.starts_with("```") || trimmed.starts_with("~~~")) {
            const std::string marker = trimmed.substr(0, 3);
            if (!fence)
                fence = marker;
            else if (*fence == marker)
                fence.reset();
            continue;
        }
        if (fence) continue;
        if (trimmed.starts_with("## ")) {
            const std::string heading = text::lowercased(trimmed);
            inRecording = heading == "## recording summary" || heading == "## 记录摘要";
            continue;
        }
        if (!inRecording) continue;
        if (trimmed.starts_with("### ")) {
            arcs.push_back({text::characterPrefix(trimmed.substr(4), arcTitleCharacters), "", true});
        } else if (!arcs.empty()) {
            arcs.back().body.append(line);
            arcs.back().body += '\n';
        }
    }
    std::erase_if(arcs, [](const LegacyArc& arc) { return arc.title.empty() || text::trimmed(arc.body).empty(); });
    if (arcs.empty()) arcs.push_back({memory.title(), memory.description(), false});
    return arcs;
}

std::vector<Activity> WorkActivityReviewBuilder::makeActivities(const MemoryResource& memory,
                                                                const std::filesystem::path& root,
                                                                const EventTable& events, Timestamp from,
                                                                Timestamp to) {
    const auto inWindow = [&](const PeriodEvent& e) {
        return memory.windowStartedAt() <= e.event().timestamp && e.event().timestamp < memory.windowEndedAt();
    };
    std::vector<const PeriodEvent*> memoryEvents;
    if (!memory.sourceEventIDs().empty()) {
        for (const auto& id : memory.sourceEventIDs())
            if (auto found = events.find(id); found != events.end() && inWindow(found->second))
                memoryEvents.push_back(&found->second);
    } else {
        for (const auto& [id, event] : events)
            if (inWindow(event)) memoryEvents.push_back(&event);
    }
    const std::set<Uuid> memorySources(memory.sourceEventIDs().begin(), memory.sourceEventIDs().end());

    Activity base;
    base.memoryID = memory.id();
    base.memoryPath = (root / std::filesystem::path(memory.resourceFilename()).filename()).string();
    base.start = std::max(memory.windowStartedAt(), from);
    base.end = std::min(memory.windowEndedAt(), to);

    std::vector<Activity> activities;
    const auto& workActivities = memory.workActivities();
    if (memory.granularity() == MemoryGranularity::tenMinutes && workActivities && !workActivities->empty()) {
        for (const auto& work : *workActivities) {
            Activity activity = base;
            activity.id = memory.id().string() + "/" + work.id;
            activity.title = work.title;
            activity.summary = work.summary;
            const std::set<Uuid> cited(work.sourceEventIDs.begin(), work.sourceEventIDs.end());
            std::vector<const PeriodEvent*> own;
            for (const auto* event : memoryEvents)
                if (memorySources.contains(event->event().id) && cited.contains(event->event().id))
                    own.push_back(event);
            describeEvents(activity, own);
            activities.push_back(std::move(activity));
        }
        return activities;
    }
    const auto arcs = legacyArcs(memory);
    for (size_t n = 0; n < arcs.size(); ++n) {
        const auto& arc = arcs[n];
        Activity activity = base;
        activity.id = memory.id().string() + "/legacy-" + std::to_string(n);
        activity.title = arc.title;
        activity.summary = text::characterPrefix(arc.body, arcSummaryCharacters);
        std::vector<const PeriodEvent*> own;
        if (arc.hasRecordingSection)
            for (const auto* event : memoryEvents) {
                const auto& window = event->event().window;
                if (!window || !window->url) continue;
                const std::string& address = *window->url;
                if (text::characterCount(address) >= minimumLinkedAddressCharacters &&
                    arc.body.find(address) != std::string::npos)
                    own.push_back(event);
            }
        describeEvents(activity, own);
        activity.isLegacy = true;
        activities.push_back(std::move(activity));
    }
    return activities;
}

std::optional<Item> WorkActivityReviewBuilder::independentItem(const Item& item,
                                                                const std::map<std::string, Item>& byStableKey) {
    const Item* current = &item;
    std::set<std::string> visited;
    while (current->parentStableKey) {
        if (!visited.insert(current->stableKey).second) return std::nullopt;  // a cycle
        auto parent = byStableKey.find(*current->parentStableKey);
        if (parent == byStableKey.end()) return std::nullopt;
        current = &parent->second;
    }
    if (current->status == ActiveWorkHistory::Status::grouped) return std::nullopt;
    return *current;
}

std::vector<Span> WorkActivityReviewBuilder::exclusive(const std::vector<Span>& spans) {
    struct Edge {
        Timestamp date;
        const std::string* owner;
        int delta;
    };
    std::vector<Edge> edges;
    for (const auto& span : spans) {
        if (span.end <= span.start) continue;
        edges.push_back({span.start, &span.owner, +1});
        edges.push_back({span.end, &span.owner, -1});
    }
    std::stable_sort(edges.begin(), edges.end(), [](const Edge& a, const Edge& b) { return a.date < b.date; });
    std::map<std::string, int> active;
    std::optional<Timestamp> previous;
    std::vector<Span> out;
    for (const auto& edge : edges) {
        if (previous && edge.date > *previous && active.size() == 1)
            out.push_back({*previous, edge.date, active.begin()->first});
        int& count = active[*edge.owner];
        count += edge.delta;
        if (count == 0) active.erase(*edge.owner);
        previous = edge.date;
    }
    return out;
}

std::map<std::string, double> WorkActivityReviewBuilder::totals(const std::vector<Span>& spans) {
    std::map<std::string, double> sums;
    for (const auto& span : spans) sums[span.owner] += span.end.secondsSince(span.start);
    return sums;
}

std::vector<Span> WorkActivityReviewBuilder::subtractUsage(const std::vector<Span>& spans,
                                                           const std::vector<ActivityUsageInterval>& intervals) {
    std::vector<Span> out;
    size_t index = 0;
    for (const auto& span : spans) {
        Timestamp cursor = span.start;
        while (index < intervals.size() && intervals[index].end() <= cursor) ++index;
        for (size_t i = index; i < intervals.size() && intervals[i].start() < span.end; ++i) {
            if (intervals[i].start() > cursor) out.push_back({cursor, intervals[i].start(), span.owner});
            cursor = std::max(cursor, intervals[i].end());
        }
        if (span.end > cursor) out.push_back({cursor, span.end, span.owner});
    }
    return out;
}

WorkActivityReview WorkActivityReviewBuilder::build(Timestamp from, Timestamp to,
                                                    const std::vector<MemoryResource>& memories,
                                                    const std::filesystem::path& memoryRoot,
                                                    const std::vector<HistoryEvent>& events,
                                                    const std::vector<Item>& items, const ActivityUsageReport& usage,
                                                    const std::vector<std::string>& issues) {
    // 1. The period's eligible events, one per identifier; an identifier
    // recorded with differing contents is dropped. The table points into
    // `events`: a week of them is tens of megabytes.
    // Neighbouring events mostly share one window, and so one context.
    EventTable table;
    std::set<Uuid> conflicting;
    const PeriodEvent* previous = nullptr;
    for (const auto& event : events) {
        if (!MemoryEvidencePolicy::shouldInclude(event) || event.timestamp < from || event.timestamp >= to) continue;
        const bool sameWindow =
            previous && previous->event().application == event.application && previous->event().window == event.window;
        auto [found, inserted] =
            table.emplace(event.id, sameWindow ? PeriodEvent(event, *previous) : PeriodEvent(event));
        if (!inserted && !(found->second.event() == event)) conflicting.insert(event.id);
        previous = &found->second;
    }
    for (const auto& id : conflicting) table.erase(id);

    // 2. Activities.
    std::vector<Activity> activities;
    for (const auto& memory : selectedMemories(memories, from, to))
        for (auto& activity : makeActivities(memory, memoryRoot, table, from, to))
            activities.push_back(std::move(activity));

    // 3. Items by stable key (only keys held once) and by identifier (first).
    std::map<std::string, Item> byStableKey;
    std::map<std::string, int> keyCounts;
    for (const auto& item : items) ++keyCounts[item.stableKey];
    for (const auto& item : items)
        if (keyCounts[item.stableKey] == 1) byStableKey.emplace(item.stableKey, item);
    std::map<std::string, const Item*> byID;
    for (const auto& item : items) byID.emplace(item.id, &item);

    // 4. Which independent items claim each activity.
    std::map<WorkActivityReference, std::set<std::string>> referenceOwners;
    for (const auto& item : items) {
        auto independent = independentItem(item, byStableKey);
        if (!independent || !item.activityReferences) continue;
        for (const auto& reference : *item.activityReferences) referenceOwners[reference].insert(independent->id);
    }

    // 5. Rows.
    std::vector<WorkActivityReview::Row> rows;
    std::unordered_map<std::string, size_t> rowIndex;
    std::unordered_map<std::string, std::string> rowOfActivity;
    for (const auto& activity : activities) {
        const Item* item = nullptr;
        if (auto owners = referenceOwners.find({activity.memoryID, activityPart(activity)});
            owners != referenceOwners.end() && owners->second.size() == 1)
            if (auto found = byID.find(*owners->second.begin()); found != byID.end()) item = found->second;
        const std::string key = item ? "item/" + item->id : "activity/" + activity.id;
        auto [slot, created] = rowIndex.emplace(key, rows.size());
        if (created) {
            WorkActivityReview::Row row;
            row.id = key;
            row.title = item ? item->title : activity.title;
            if (item) row.item = *item;
            rows.push_back(std::move(row));
        }
        rows[slot->second].activities.push_back(activity);
        rowOfActivity[activity.id] = key;
    }

    // 6. Observed time: foreground intervals of an activity's contexts.
    std::unordered_map<std::string, std::vector<const Activity*>> byContext;
    for (const auto& activity : activities)
        for (const auto& context : activity.contextIDs) byContext[context].push_back(&activity);
    std::vector<Span> observed;
    for (const auto& interval : usage.intervals) {
        if (interval.kind() != ActivityUsageKind::foreground || !interval.contextID()) continue;
        auto indexed = byContext.find(*interval.contextID());
        if (indexed == byContext.end()) continue;
        std::vector<Span> spans;
        for (const auto* activity : indexed->second) {
            const Timestamp start = std::max({from, interval.start(), activity->start});
            const Timestamp end = std::min({to, interval.end(), activity->end});
            if (end > start) spans.push_back({start, end, rowOfActivity[activity->id]});
        }
        for (auto& span : exclusive(spans)) observed.push_back(std::move(span));
    }
    const auto observedTotals = totals(exclusive(observed));

    // 7. Which rows claim each event.
    std::unordered_map<Uuid, std::set<std::string>> eventOwners;
    eventOwners.reserve(table.size());
    for (const auto& activity : activities) {
        const std::string& row = rowOfActivity[activity.id];
        for (const auto& id : activity.sourceEventIDs) eventOwners[id].insert(row);
    }

    // 8. Estimated time: input bursts and bridges between close events of one
    // context, outside every usage interval.
    std::vector<const PeriodEvent*> ordered;
    for (const auto& [id, event] : table) ordered.push_back(&event);
    std::stable_sort(ordered.begin(), ordered.end(), [](const PeriodEvent* a, const PeriodEvent* b) {
        return a->event().timestamp < b->event().timestamp;
    });
    std::vector<Span> estimated;
    for (size_t i = 0; i < ordered.size(); ++i) {
        const HistoryEvent& event = ordered[i]->event();
        auto owners = eventOwners.find(event.id);
        if (owners == eventOwners.end() || owners->second.size() != 1) continue;
        const std::string& owner = *owners->second.begin();
        const auto start = burstStart(event);
        const auto end = burstEnd(event);
        if (start && end && *end > *start && end->secondsSince(*start) <= maximumBurstSeconds)
            estimated.push_back({std::max(from, *start), std::min(to, *end), owner});
        if (i + 1 == ordered.size()) continue;
        const HistoryEvent& next = ordered[i + 1]->event();
        const double gap = next.timestamp.secondsSince(event.timestamp);
        auto nextOwners = eventOwners.find(next.id);
        if (gap <= 0 || gap > maximumBridgeSeconds || nextOwners == eventOwners.end() ||
            nextOwners->second != owners->second)
            continue;
        const auto& context = ordered[i]->context();
        const auto& nextContext = ordered[i + 1]->context();
        if (context && nextContext && *context == *nextContext)
            estimated.push_back({event.timestamp, next.timestamp, owner});
    }
    const auto estimatedTotals = totals(subtractUsage(exclusive(estimated), usage.intervals));

    double observedSum = 0;
    for (auto& row : rows) {
        if (auto found = observedTotals.find(row.id); found != observedTotals.end()) row.observedSeconds = found->second;
        if (auto found = estimatedTotals.find(row.id); found != estimatedTotals.end())
            row.historicalSeconds = found->second;
        observedSum += row.observedSeconds;
    }

    // 9. Rows with time first, the most first, then the latest, then by id.
    std::sort(rows.begin(), rows.end(), [](const WorkActivityReview::Row& a, const WorkActivityReview::Row& b) {
        const bool aHas = a.estimatedSeconds() > 0;
        const bool bHas = b.estimatedSeconds() > 0;
        if (aHas != bHas) return aHas;
        if (a.estimatedSeconds() != b.estimatedSeconds()) return a.estimatedSeconds() > b.estimatedSeconds();
        if (a.latestAt() != b.latestAt()) return a.latestAt() > b.latestAt();
        return a.id < b.id;
    });

    WorkActivityReview review;
    review.start = from;
    review.end = to;
    review.rows = std::move(rows);
    review.unassignedObservedSeconds = std::max(0.0, usage.foregroundDuration - observedSum);
    review.issues = issues;
    if (usage.issue) review.issues.push_back(*usage.issue);
    return review;
}

}  // namespace quenby
