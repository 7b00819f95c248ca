// The time review of a period: which memories count, how they are cut into
// activities, who owns each activity, and the observed and estimated time
// each owner alone holds.

#include <gtest/gtest.h>

#include <functional>

#include "QuenbyCore/activework/review/WorkActivityReviewBuilder.h"
#include "QuenbyCore/capture/WorkActivityContext.h"

namespace quenby {
namespace {

using Builder = WorkActivityReviewBuilder;
using Span = Builder::Span;
using Item = ActiveWorkHistory::Item;

constexpr int64_t kNine = 1714554000;  // 2024-05-01 09:00:00 UTC
const std::filesystem::path kRoot = "/data/memories/resources";

Timestamp at(double seconds) { return Timestamp::fromUnixSeconds(static_cast<double>(kNine) + seconds); }

Uuid uuid(int n) {
    char text[37];
    std::snprintf(text, sizeof text, "00000000-0000-0000-0000-%012d", n);
    return *Uuid::parse(text);
}

HistoryEvent event(int n, double seconds, const std::string& title = "plan.md",
                   std::optional<std::string> url = std::nullopt) {
    HistoryEvent e;
    e.id = uuid(n);
    e.timestamp = at(seconds);
    e.kind = HistoryEventKind::selectionChanged;
    e.application = ApplicationContext{"Editor", 10, "org.gnome.TextEditor", false};
    e.window = WindowContext{title, std::move(url), 4};
    return e;
}

HistoryEvent burst(int n, double seconds, double length) {
    auto e = event(n, seconds);
    e.kind = HistoryEventKind::keyboardTextInput;
    e.keyboard = KeyboardContext{};
    e.keyboard->startedAt = at(seconds);
    e.keyboard->endedAt = at(seconds + length);
    return e;
}

std::string contextOf(const HistoryEvent& e) { return *WorkActivityContext::identifier(e.application, e.window); }

MemoryResource memory(int n, double start, MemoryGranularity granularity, std::vector<Uuid> events,
                      std::optional<std::vector<MemoryWorkActivity>> activities = std::nullopt,
                      std::string markdown = "", double createdAfter = 0) {
    MemoryResource::Fields f;
    f.id = uuid(n);
    f.windowStartedAt = at(start);
    f.windowEndedAt = at(start + (granularity == MemoryGranularity::tenMinutes ? 600 : 21600));
    f.createdAt = f.windowEndedAt.addingSeconds(createdAfter);
    f.granularity = granularity;
    f.title = "Memory " + std::to_string(n);
    f.description = "About memory " + std::to_string(n);
    f.sourceEventIDs = std::move(events);
    f.workActivities = std::move(activities);
    f.markdown = std::move(markdown);
    return MemoryResource(std::move(f));
}

MemoryResource tenWith(int n, double start, std::vector<Uuid> events) {
    return memory(n, start, MemoryGranularity::tenMinutes, events,
                  std::vector<MemoryWorkActivity>{MemoryWorkActivity("Plan", "Writing the plan", events)});
}

Item item(const std::string& id, const std::string& key, std::optional<std::string> parent = std::nullopt,
          std::vector<WorkActivityReference> references = {}, const std::string& status = "progressing") {
    Item i;
    i.id = id;
    i.nativeID = Uuid::random();
    i.stableKey = key;
    i.title = "Item " + id;
    i.status = status;
    i.parentStableKey = std::move(parent);
    if (!references.empty()) i.activityReferences = std::move(references);
    return i;
}

ActivityUsageReport usage(std::vector<ActivityUsageInterval> intervals = {},
                          std::optional<std::string> issue = std::nullopt) {
    return ActivityUsageReport(at(0), at(3600), std::move(intervals), std::move(issue));
}

ActivityUsageInterval foreground(double start, double end, const std::string& context) {
    return ActivityUsageInterval(at(start), at(end), ActivityUsageKind::foreground,
                                 ActivityUsageApplication{"org.gnome.TextEditor", "Editor"}, context);
}

WorkActivityReview review(const std::vector<MemoryResource>& memories, const std::vector<HistoryEvent>& events,
                          const std::vector<Item>& items = {}, const ActivityUsageReport& report = usage()) {
    return Builder::build(at(0), at(3600), memories, kRoot, events, items, report, {"given"});
}

}  // namespace

TEST(WorkActivityReviewBuilderTest, ExclusiveSweepKeepsOnlyTimeOfASingleOwner) {
    struct Case {
        const char* name;
        std::vector<Span> spans;
        std::vector<Span> expected;
    };
    const Case cases[] = {
        {"one span", {{at(0), at(10), "a"}}, {{at(0), at(10), "a"}}},
        {"empty and reversed spans", {{at(5), at(5), "a"}, {at(9), at(3), "a"}}, {}},
        {"the same owner twice counts once",
         {{at(0), at(10), "a"}, {at(5), at(20), "a"}},
         {{at(0), at(5), "a"}, {at(5), at(10), "a"}, {at(10), at(20), "a"}}},
        {"shared time goes to neither",
         {{at(0), at(10), "a"}, {at(5), at(20), "b"}},
         {{at(0), at(5), "a"}, {at(10), at(20), "b"}}},
        {"a gap emits nothing", {{at(0), at(5), "a"}, {at(8), at(9), "b"}}, {{at(0), at(5), "a"}, {at(8), at(9), "b"}}},
        {"touching spans", {{at(0), at(5), "a"}, {at(5), at(9), "b"}}, {{at(0), at(5), "a"}, {at(5), at(9), "b"}}},
    };
    for (const auto& c : cases) EXPECT_EQ(Builder::exclusive(c.spans), c.expected) << c.name;
    EXPECT_EQ(Builder::totals(Builder::exclusive(cases[2].spans)), (std::map<std::string, double>{{"a", 20}}));
}

TEST(WorkActivityReviewBuilderTest, EstimatedTimeFromBurstsUpToFiveMinutesAndBridgesUpToThirtySeconds) {
    struct Case {
        const char* name;
        std::vector<HistoryEvent> events;
        double expected;
    };
    auto elsewhere = event(2, 30, "other.md");
    const Case cases[] = {
        {"a burst of 300 s", {burst(1, 0, 300)}, 300},
        {"a burst of 301 s", {burst(1, 0, 301)}, 0},
        {"a reversed burst", {burst(1, 0, -5)}, 0},
        {"events 30 s apart", {event(1, 0), event(2, 30)}, 30},
        {"events 31 s apart", {event(1, 0), event(2, 31)}, 0},
        {"events 0 s apart", {event(1, 0), event(2, 0)}, 0},
        {"another context", {event(1, 0), elsewhere}, 0},
        {"a burst and a bridge overlapping count once", {burst(1, 0, 20), event(2, 10)}, 20},
    };
    for (const auto& c : cases) {
        std::vector<Uuid> ids;
        for (const auto& e : c.events) ids.push_back(e.id);
        const auto r = review({tenWith(50, 0, ids)}, c.events);
        ASSERT_EQ(r.rows.size(), 1u) << c.name;
        EXPECT_DOUBLE_EQ(r.rows[0].historicalSeconds, c.expected) << c.name;
        EXPECT_DOUBLE_EQ(r.rows[0].observedSeconds, 0) << c.name;
    }
}

TEST(WorkActivityReviewBuilderTest, UsageGivesObservedTimeAndRemovesTheEstimateItCovers) {
    const auto a = event(1, 0), b = event(2, 20);
    const std::vector<HistoryEvent> events = {a, b, event(3, 700, "notes.md"), event(4, 720, "notes.md")};
    const std::vector<MemoryResource> memories = {tenWith(50, 0, {a.id, b.id}), tenWith(51, 600, {uuid(3), uuid(4)})};
    // 09:00:10-09:00:15 observed in the plan's context; the quiet interval
    // hides the rest of the first bridge's estimate.
    const auto report = usage({foreground(10, 15, contextOf(a)), ActivityUsageInterval(at(15), at(18), ActivityUsageKind::quiet),
                               foreground(100, 160, "unknown-context")});
    const auto r = review(memories, events, {}, report);
    ASSERT_EQ(r.rows.size(), 2u);
    EXPECT_EQ(r.rows[0].id, "activity/" + memories[1].id().string() + "/" + memories[1].workActivities()->front().id);
    EXPECT_DOUBLE_EQ(r.rows[0].historicalSeconds, 20);
    EXPECT_DOUBLE_EQ(r.rows[1].observedSeconds, 5);
    EXPECT_DOUBLE_EQ(r.rows[1].historicalSeconds, 10 + 2);  // 0-10 and 18-20
    EXPECT_DOUBLE_EQ(r.unassignedObservedSeconds, 60);
    EXPECT_EQ(r.activityCount(), 2u);
    EXPECT_DOUBLE_EQ(r.estimatedSeconds(), 37);
    EXPECT_EQ(r.issues, std::vector<std::string>{"given"});
}

TEST(WorkActivityReviewBuilderTest, TimeTwoRowsHoldAtOnceGoesToNeither) {
    const auto a = event(1, 0), b = event(2, 10);
    // A second ten-minute memory of another window never overlaps; two work
    // activities of one memory share its window and its context.
    auto both = memory(52, 0, MemoryGranularity::tenMinutes, {a.id, b.id},
                       std::vector<MemoryWorkActivity>{MemoryWorkActivity("One", "", {a.id}),
                                                       MemoryWorkActivity("Two", "", {b.id})});
    const auto r = review({both}, {a, b}, {}, usage({foreground(0, 60, contextOf(a))}, "report issue"));
    ASSERT_EQ(r.rows.size(), 2u);
    EXPECT_DOUBLE_EQ(r.rows[0].observedSeconds + r.rows[1].observedSeconds, 0);
    EXPECT_DOUBLE_EQ(r.unassignedObservedSeconds, 60);
    EXPECT_EQ(r.issues, (std::vector<std::string>{"given", "report issue"}));
    // With equal (zero) time and equal latest end the rows go by id.
    EXPECT_LT(r.rows[0].id, r.rows[1].id);
}

TEST(WorkActivityReviewBuilderTest, AnActivityGoesToTheOneIndependentItemThatClaimsIt) {
    const auto a = event(1, 0);
    MemoryWorkActivity work("Plan", "", {a.id});
    work.id = "group/plan";  // an id holding "/" keeps its whole self
    const auto m = memory(50, 0, MemoryGranularity::tenMinutes, {a.id}, std::vector<MemoryWorkActivity>{work});
    const WorkActivityReference ref{m.id(), "group/plan"};
    const std::string activityRow = "activity/" + m.id().string() + "/group/plan";
    struct Case {
        const char* name;
        std::vector<Item> items;
        std::string row;
    };
    const Case cases[] = {
        {"claimed by one item", {item("A", "a", std::nullopt, {ref})}, "item/A"},
        {"two children of one parent", {item("P", "p"), item("A", "a", "p", {ref}), item("B", "b", "p", {ref})}, "item/P"},
        {"two independent items", {item("A", "a", std::nullopt, {ref}), item("B", "b", std::nullopt, {ref})}, activityRow},
        {"a grouped top", {item("P", "p", std::nullopt, {}, "grouped"), item("A", "a", "p", {ref})}, activityRow},
        {"a missing parent", {item("A", "a", "gone", {ref})}, activityRow},
        {"a loop", {item("A", "a", "b", {ref}), item("B", "b", "a")}, activityRow},
        {"a parent key held twice", {item("P", "p"), item("Q", "p"), item("A", "a", "p", {ref})}, activityRow},
        {"no claim", {item("A", "a")}, activityRow},
    };
    for (const auto& c : cases) {
        const auto r = review({m}, {a}, c.items);
        ASSERT_EQ(r.rows.size(), 1u) << c.name;
        EXPECT_EQ(r.rows[0].id, c.row) << c.name;
        EXPECT_EQ(r.rows[0].title, c.row.starts_with("item/") ? "Item " + c.row.substr(5) : "Plan") << c.name;
        EXPECT_EQ(r.rows[0].activities.at(0).memoryPath, (kRoot / m.resourceFilename()).string()) << c.name;
    }
}

TEST(WorkActivityReviewBuilderTest, MemoriesInsideThePeriodCountWithoutOverlaps) {
    const auto ten = memory(1, 3600, MemoryGranularity::tenMinutes, {});
    const auto six = memory(2, -3 * 3600, MemoryGranularity::sixHours, {});
    const auto older = memory(3, 3600, MemoryGranularity::tenMinutes, {}, std::nullopt, "", -60);
    const auto late = memory(4, 86400 - 600 - 9 * 3600, MemoryGranularity::tenMinutes, {});  // 23:50-00:00
    const auto dayStart = Timestamp::fromWholeUnixSeconds(kNine - 9 * 3600);
    const auto dayEnd = dayStart.addingSeconds(86400);
    using Ids = std::vector<Uuid>;
    const auto ids = [](const std::vector<MemoryResource>& ms) {
        Ids out;
        for (const auto& m : ms) out.push_back(m.id());
        return out;
    };
    EXPECT_EQ(ids(Builder::selectedMemories({six, ten}, dayStart, dayEnd)), Ids{ten.id()});
    EXPECT_EQ(ids(Builder::selectedMemories({six}, dayStart, dayEnd)), Ids{six.id()});
    EXPECT_EQ(ids(Builder::selectedMemories({older, ten}, dayStart, dayEnd)), Ids{ten.id()});
    EXPECT_EQ(ids(Builder::selectedMemories({late}, dayStart, dayEnd.addingSeconds(-300))), Ids{});
    EXPECT_EQ(ids(Builder::selectedMemories({late}, dayStart, dayEnd)), Ids{late.id()});
}

TEST(WorkActivityReviewBuilderTest, LegacyArcsComeFromRecordingSectionsOutsideFences) {
    using Arc = Builder::LegacyArc;
    struct Case {
        const char* name;
        std::string markdown;
        std::vector<Arc> expected;
    };
    const Arc fallback{"Memory 7", "About memory 7", false};
    const Case cases[] = {
        {"English heading in mixed case",
         "# Day\n## Recording Summary\n### Wrote the plan\nfirst line\n  second line\n## Other\n### Not an arc\ntext",
         {{"Wrote the plan", "first line\n  second line\n", true}}},
        {"Chinese heading, two arcs", "## 记录摘要\n### 甲\n一\n### 乙\n二", {{"甲", "一\n", true}, {"乙", "二\n", true}}},
        {"a heading inside a fence", "## Recording summary\n### Real\nbody\n```\n### Fenced\n~~~\nstill fenced\n```\nafter",
         {{"Real", "body\nafter\n", true}}},
        {"a blank arc body", "## Recording summary\n### Empty\n   \n", {fallback}},
        {"no recording section", "## Memory summary\n### Not here\ntext", {fallback}},
        {"a long title is cut", "## Recording summary\n### " + std::string(100, 't') + "\nx",
         {{std::string(90, 't'), "x\n", true}}},
    };
    for (const auto& c : cases) {
        const auto m = memory(7, 0, MemoryGranularity::sixHours, {}, std::nullopt, c.markdown);
        EXPECT_EQ(Builder::legacyArcs(m), c.expected) << c.name;
    }
}

TEST(WorkActivityReviewBuilderTest, LegacyActivitiesLinkEventsByAddressesOfThirteenCharacters) {
    const auto shortAddress = event(1, 0, "a", "https://a.io");    // 12 characters
    const auto longAddress = event(2, 20, "b", "https://ab.io");   // 13 characters
    const std::string body = "## Recording summary\n### Reading\nSaw https://a.io and https://ab.io\n";
    // A ten-minute memory with an empty activity list is cut like a six-hour one.
    const auto m = memory(9, 0, MemoryGranularity::tenMinutes, {shortAddress.id, longAddress.id},
                          std::vector<MemoryWorkActivity>{}, body);
    const Builder::EventTable events{{shortAddress.id, Builder::PeriodEvent(shortAddress)},
                                     {longAddress.id, Builder::PeriodEvent(longAddress)}};
    const auto activities = Builder::makeActivities(m, kRoot, events, at(0), at(300));
    ASSERT_EQ(activities.size(), 1u);
    EXPECT_EQ(activities[0].id, m.id().string() + "/legacy-0");
    EXPECT_TRUE(activities[0].isLegacy);
    EXPECT_EQ(activities[0].title, "Reading");
    EXPECT_EQ(activities[0].sourceEventIDs, std::set<Uuid>{longAddress.id});
    EXPECT_EQ(activities[0].applications, std::vector<std::string>{"Editor"});
    EXPECT_EQ(activities[0].end, at(300));  // cut to the period
}

// Neighbouring events of one window share the work of their context; a
// neighbour differing in anything the context reads keeps its own.
TEST(WorkActivityReviewBuilderTest, EachEventHasTheContextOfItsOwnWindow) {
    struct Case {
        const char* name;
        std::function<void(HistoryEvent&)> change;
        bool sameContext;
    };
    const Case cases[] = {
        {"the same window", [](HistoryEvent&) {}, true},
        {"another application name", [](HistoryEvent& e) { e.application->name = "Other"; }, true},
        {"another window number", [](HistoryEvent& e) { e.window->windowIdentifier = 5; }, false},
        {"another address", [](HistoryEvent& e) { e.window->url = "https://example.org/b"; }, false},
        {"another title", [](HistoryEvent& e) { e.window->title = "notes.md"; }, false},
        {"another application", [](HistoryEvent& e) { e.application->bundleIdentifier = "org.gnome.Evolution"; },
         false},
        {"no window", [](HistoryEvent& e) { e.window.reset(); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const HistoryEvent first = event(1, 0), before = event(3, 5);
        HistoryEvent second = event(2, 10);
        c.change(second);
        const auto check = WorkActivityContext::identifier(second.application, second.window);
        ASSERT_EQ(check == contextOf(first), c.sameContext);
        // Plan holds the first events, Check the second; the usage is the second's context alone.
        const std::vector<MemoryWorkActivity> activities = {
            MemoryWorkActivity("Plan", "Writing", {first.id, before.id}),
            MemoryWorkActivity("Check", "Reading", {second.id})};
        const auto report =
            usage(check ? std::vector{foreground(100, 160, *check)} : std::vector<ActivityUsageInterval>{});
        const auto r =
            review({memory(50, 0, MemoryGranularity::tenMinutes, {first.id, before.id, second.id}, activities)},
                   {first, before, second}, {}, report);
        ASSERT_EQ(r.rows.size(), 2u);
        for (const auto& row : r.rows) {
            const bool isCheck = row.title == "Check";
            EXPECT_DOUBLE_EQ(row.observedSeconds, !c.sameContext && check && isCheck ? 60 : 0) << row.title;
            ASSERT_EQ(row.activities.size(), 1u);
            const auto& contexts = row.activities.front().contextIDs;
            EXPECT_EQ(contexts.contains(contextOf(first)), !isCheck || c.sameContext) << row.title;
        }
    }
}

}  // namespace quenby
