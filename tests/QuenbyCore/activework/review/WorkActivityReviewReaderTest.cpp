// The review of a period read from the memory store and the segments, with
// the issues that tell the user what could not be read.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "QuenbyCore/activework/review/WorkActivityReviewBuilder.h"
#include "QuenbyCore/activework/review/WorkActivityReviewReader.h"
#include "QuenbyCore/capture/WorkActivityContext.h"
#include "QuenbyCore/foundation/FileIO.h"
#include "support/TempDir.h"

namespace quenby {
namespace {

constexpr int64_t kNine = 1714554000;  // 2024-05-01 09:00:00 UTC

Timestamp at(double seconds) {
    return Timestamp::fromUnixSeconds(static_cast<double>(kNine) + seconds);
}

HistoryEvent event(double seconds) {
    HistoryEvent e;
    e.id = Uuid::random();
    e.timestamp = at(seconds);
    e.kind = HistoryEventKind::selectionChanged;
    e.application = ApplicationContext{"Editor", 10, "org.gnome.TextEditor", false};
    e.window = WindowContext{"plan.md", std::nullopt, 4};
    return e;
}

MemoryResource tenMinutes(double start, std::vector<Uuid> events) {
    MemoryResource::Fields f;
    f.id = Uuid::random();
    f.windowStartedAt = at(start);
    f.windowEndedAt = at(start + 600);
    f.createdAt = f.windowEndedAt;
    f.title = "Plan";
    f.description = "Wrote the plan";
    f.sourceEventIDs = events;
    f.workActivities = std::vector<MemoryWorkActivity>{MemoryWorkActivity("Plan", "Writing", events)};
    f.markdown = "## Memory summary\nWrote.";
    return MemoryResource(std::move(f));
}

struct ReaderFixture : ::testing::Test {
    quenby::testing::TempDir dir;
    NotificationCenter center;
    ManualClock clock{at(7200)};
    MemoryStore memories{dir / "memories", center};
    SegmentStore segments{dir / "event-stream", 600, clock};
    WorkActivityReviewReader reader{memories, segments};
    const ActivityUsageReport usage{at(0), at(7200), {}, std::nullopt};

    WorkActivityReview report() { return reader.report(at(0), at(7200), {}, usage); }
};

}  // namespace

TEST_F(ReaderFixture, APeriodWithoutMemoriesHasNoRowsAndOnlyTheUsageIssue) {
    const auto r = reader.report(at(0), at(7200), {}, ActivityUsageReport(at(0), at(7200), {}, "usage issue"));
    EXPECT_TRUE(r.rows.empty());
    EXPECT_EQ(r.issues, std::vector<std::string>{"usage issue"});
}

TEST_F(ReaderFixture, ReadableSourcesGiveRowsWithoutIssues) {
    const auto a = event(10), b = event(20);
    segments.append(a);
    segments.append(b);
    segments.close();
    memories.save(tenMinutes(0, {a.id, b.id}));
    const auto r = report();
    ASSERT_EQ(r.rows.size(), 1u);
    EXPECT_DOUBLE_EQ(r.rows[0].historicalSeconds, 10);
    EXPECT_TRUE(r.issues.empty());
    EXPECT_EQ(r.rows[0].activities[0].memoryPath,
              (memories.resourcesURL() / memories.loadRecent(1).front().resourceFilename()).string());
}

TEST_F(ReaderFixture, MissingCitedEventsAreReportedOnce) {
    const auto a = event(10);
    segments.append(a);
    segments.close();
    memories.save(tenMinutes(0, {a.id, Uuid::random()}));
    memories.save(tenMinutes(600, {Uuid::random()}));
    const auto r = report();
    EXPECT_EQ(r.rows.size(), 2u);
    EXPECT_EQ(r.issues, std::vector<std::string>{WorkActivityReviewReader::missingEvents});
}

TEST_F(ReaderFixture, AnUnreadableMemoryIndexGivesNoRowsAndSaysSo) {
    memories.save(tenMinutes(0, {}));
    writeFileAtomically(memories.indexURL(), "{not json", 0600);
    const auto r = report();
    EXPECT_TRUE(r.rows.empty());
    ASSERT_FALSE(r.issues.empty());
    EXPECT_EQ(r.issues.front(), WorkActivityReviewReader::unreadableSources);
}

// Events of every kind, each with the contexts it carries, a few seconds
// apart in two windows: what the review reads through the text-free load must
// be what it builds from fully decoded events.
TEST_F(ReaderFixture, TheReviewOfTextFreeEventsEqualsTheOneOfWholeEvents) {
    const AccessibilityElementContext target{.role = "AXTextArea", .title = "正文", .value = std::string(2000, 'v')};
    const auto withKind = [&](HistoryEventKind kind, double seconds) {
        HistoryEvent e = event(seconds);
        e.kind = kind;
        e.window->url = seconds < 600 ? "https://example.org/plan" : "https://example.org/review/42";
        const Timestamp t = at(seconds);
        // The kinds by family, as their stored names group them.
        const std::string raw = rawValue(kind);
        const std::string family = raw.substr(0, raw.find('.'));
        if (family == "mouse") {
            e.mouse = MouseContext{.button = "left", .clickCount = 1, .target = target};
            e.mouse->startedAt = t;
            e.mouse->endedAt = t.addingSeconds(3);
        } else if (family == "keyboard") {
            e.keyboard = KeyboardContext{.keyCode = 36, .text = "写下计划的要点", .modifiers = {}, .target = target};
            e.keyboard->startedAt = t;
            e.keyboard->endedAt = t.addingSeconds(4);
        } else if (family == "selection") {
            e.selection = SelectionContext{.selectedText = "选中的一段", .target = target};
        } else if (family == "accessibility") {
            e.accessibility = AccessibilityTreeContext{.text = std::string(5000, 't') + "\n\"树\""};
        } else if (family == "diagnostic") {
            e.diagnostic = "诊断";
        }
        return e;
    };
    std::vector<HistoryEvent> recorded;
    std::vector<Uuid> first, second;
    for (const double window : {0.0, 600.0}) {
        double seconds = window + 5;
        for (const auto kind : allHistoryEventKinds()) {
            recorded.push_back(withKind(kind, seconds));
            segments.append(recorded.back());
            (window == 0 ? first : second).push_back(recorded.back().id);
            seconds += 12;
        }
    }
    segments.close();
    // A ten-minute memory with two activities, and a legacy one whose
    // recording summary names the second window's address.
    MemoryResource::Fields plan = tenMinutes(0, first).fields();
    plan.workActivities = std::vector<MemoryWorkActivity>{
        MemoryWorkActivity("Plan", "Writing", std::vector<Uuid>(first.begin(), first.begin() + 7)),
        MemoryWorkActivity("Check", "Reading", std::vector<Uuid>(first.begin() + 7, first.end()))};
    memories.save(MemoryResource(std::move(plan)));
    MemoryResource::Fields legacy = tenMinutes(600, second).fields();
    legacy.workActivities.reset();
    legacy.markdown = "## Recording summary\n### 审阅\n- 打开了 https://example.org/review/42 并留下意见。\n";
    memories.save(MemoryResource(std::move(legacy)));

    const auto context = WorkActivityContext::identifier(event(0).application,
                                                         WindowContext{"plan.md", "https://example.org/review/42", 4});
    ASSERT_TRUE(context);
    const ActivityUsageReport observed{
        at(0),
        at(7200),
        {ActivityUsageInterval(at(630), at(690), ActivityUsageKind::foreground,
                               ActivityUsageApplication{"org.gnome.TextEditor", "Editor"}, *context)},
        std::nullopt};
    const auto wholeReview = [&] {
        return WorkActivityReviewBuilder::build(at(0), at(7200), memories.loadWorkReview(at(0), at(7200)),
                                                memories.resourcesURL(), segments.loadEvents(at(0), at(1200)), {},
                                                observed, {});
    };
    const auto review = reader.report(at(0), at(7200), {}, observed);
    EXPECT_EQ(review, wholeReview());
    ASSERT_EQ(review.rows.size(), 3u);
    EXPECT_DOUBLE_EQ(review.rows[0].observedSeconds, 60);

    // The same identifier recorded again with another text: a conflict the
    // texts alone reveal, so the review reads the whole events to see it.
    const auto tree = std::find_if(recorded.begin(), recorded.end(),
                                   [](const HistoryEvent& e) { return e.accessibility.has_value(); });
    ASSERT_NE(tree, recorded.end());
    HistoryEvent changed = *tree;
    changed.accessibility->text = "另一棵树";
    const auto folder = dir / "event-stream" / "segments" / "copy";
    std::filesystem::create_directories(folder);
    writeFileAtomically(folder / "events.jsonl", encodeJSON(changed) + "\n");
    EXPECT_EQ(reader.report(at(0), at(7200), {}, observed), wholeReview());
    EXPECT_NE(reader.report(at(0), at(7200), {}, observed), review);
}

}  // namespace quenby
