#include <gtest/gtest.h>

#include "EvidenceTestSupport.h"
#include "QuenbyCore/memory/evidence/GraphemeIndex.h"
#include "QuenbyCore/memory/prompts/MemoryPromptBuilder.h"
#include "QuenbyCore/memory/prompts/MemoryPrompts.h"

namespace quenby {
namespace {

using namespace MemoryPromptBuilder;
using namespace evidence_testing;

HistoryEvent keystroke(int n, double seconds, const std::string& text, const std::string& field = "Message",
                       const std::string& windowTitle = "Chat") {
    auto e = event(n, seconds, HistoryEventKind::keyboardInput);
    e.application = app("Chat", "com.example.chat");
    e.window = window(windowTitle);
    e.keyboard = KeyboardContext{};
    e.keyboard->text = text;
    AccessibilityElementContext t;
    t.role = "AXTextArea";
    t.title = field;
    e.keyboard->target = t;
    return e;
}

TEST(ActivityEvidenceUnitTest, KeystrokesOfOneFieldMergeIntoABurst) {
    // 09:00:00 is a multiple of 30 seconds of Unix time.
    const std::vector<HistoryEvent> events{keystroke(1, 1, "he"), keystroke(2, 5, "l\n"), keystroke(3, 9, "lo")};
    const auto units = activityEvidenceUnits(events, true);
    ASSERT_EQ(units.size(), 1u);
    EXPECT_EQ(units[0].priority, 108);
    EXPECT_EQ(units[0].timestamp, at(1));
    EXPECT_EQ(units[0].sourceEventIDs, (std::vector<Uuid>{uuid(1), uuid(2), uuid(3)}));
    EXPECT_EQ(units[0].line,
              R"({"app":"Chat","bundle":"com.example.chat","count":"3","ended_at":"2024-05-01T09:00:09Z","kind":"keyboard.input_burst","role":"AXTextArea","target":"Message","time":"2024-05-01T09:00:01Z","typed_text":"hello","window":"Chat"})");
    EXPECT_TRUE(activityEvidenceUnits(events, false)[0].sourceEventIDs.empty());
}

TEST(ActivityEvidenceUnitTest, BurstsSplitByBucketFieldAndWindow) {
    EXPECT_EQ(activityEvidenceUnits({keystroke(1, 29, "a"), keystroke(2, 31, "b")}, false).size(), 2u);
    EXPECT_EQ(activityEvidenceUnits({keystroke(1, 1, "a"), keystroke(2, 2, "b", "Subject")}, false).size(), 2u);
    EXPECT_EQ(activityEvidenceUnits({keystroke(1, 1, "a"), keystroke(2, 2, "b", "Message", "Other")}, false).size(),
              2u);
}

TEST(ActivityEvidenceUnitTest, BurstTextIsCappedAndEmptyBurstsRankLow) {
    std::vector<HistoryEvent> events;
    for (int i = 0; i < 3; ++i) events.push_back(keystroke(i + 1, i, repeated("字", 1500)));
    const auto units = activityEvidenceUnits(events, false);
    ASSERT_EQ(units.size(), 1u);
    const auto typed = Json::parse(units[0].line)["typed_text"].get<std::string>();
    EXPECT_EQ(typed, repeated("字", 4000));

    auto silent = keystroke(9, 0, "");
    silent.keyboard->text.reset();
    auto click = event(10, 1, HistoryEventKind::mouseScroll);
    const auto mixed = prioritizedActivityEvidenceUnits(activityEvidenceUnits({silent, click}, false), false);
    ASSERT_EQ(mixed.size(), 2u);
    EXPECT_EQ(mixed[0].priority, 55);
    EXPECT_EQ(mixed[1].priority, 20);
}

TEST(ActivityEvidenceUnitTest, PriorityRules) {
    struct Case {
        HistoryEventKind kind;
        bool tree;
        bool typed;
        bool selection;
        int64_t priority;
    };
    const Case cases[] = {
        {HistoryEventKind::keyboardSubmit, false, false, false, 112},
        {HistoryEventKind::keyboardSubmit, true, false, true, 112},
        {HistoryEventKind::keyboardTextInput, false, false, false, 108},
        {HistoryEventKind::keyboardIMEConfirm, false, false, false, 107},
        {HistoryEventKind::keyboardNewline, false, false, false, 104},
        {HistoryEventKind::keyboardNewline, true, false, false, 100},
        {HistoryEventKind::keyboardNewline, false, true, false, 95},
        {HistoryEventKind::mouseClick, false, false, true, 106},
        {HistoryEventKind::mouseClick, false, false, false, 60},
        {HistoryEventKind::applicationActivated, false, false, false, 90},
        {HistoryEventKind::windowChanged, false, false, false, 90},
        {HistoryEventKind::accessibilityChanged, false, false, false, 90},
        {HistoryEventKind::selectionChanged, false, false, false, 80},
        {HistoryEventKind::diagnostic, false, false, false, 80},
        {HistoryEventKind::keyboardShortcut, false, false, false, 75},
        {HistoryEventKind::mouseContextMenu, false, false, false, 60},
        {HistoryEventKind::mouseDrag, false, false, false, 60},
        {HistoryEventKind::mouseScroll, false, false, false, 55},
        {HistoryEventKind::keyboardInput, false, false, false, 40},
    };
    for (const auto& c : cases) {
        auto e = event(1, 0, c.kind);
        if (c.tree) e.accessibility = tree("focused.0 role=\"AXButton\" title=\"x\"");
        if (c.typed) e.keyboard = KeyboardContext{0, "a", {}, std::nullopt, std::nullopt, std::nullopt, std::nullopt};
        if (c.selection) e.selection = SelectionContext{"chosen", std::nullopt};
        EXPECT_EQ(evidencePriority(e), c.priority) << rawValue(c.kind);
    }
}

TEST(ActivityEvidenceUnitTest, SingleEventsKeepInputOrderBeforeOrdering) {
    const std::vector<HistoryEvent> events{event(1, 5, HistoryEventKind::mouseClick),
                                           event(2, 1, HistoryEventKind::windowChanged)};
    const auto units = activityEvidenceUnits(events, true);
    ASSERT_EQ(units.size(), 2u);
    EXPECT_EQ(units[0].sourceEventIDs, std::vector<Uuid>{uuid(1)});
    EXPECT_EQ(units[1].sourceEventIDs, std::vector<Uuid>{uuid(2)});
}

TEST(ActivityEvidenceUnitTest, OrderingSpreadsEachPriorityOverTime) {
    std::vector<ActivityEvidenceUnit> units;
    for (int i : {3, 1, 5, 2, 4}) units.push_back({at(i), 60, "t" + std::to_string(i), {}});
    units.push_back({at(9), 100, "high", {}});
    const auto ordered = prioritizedActivityEvidenceUnits(units, false);
    std::vector<std::string> lines;
    for (const auto& u : ordered) lines.push_back(u.line);
    EXPECT_EQ(lines, (std::vector<std::string>{"high", "t1", "t5", "t3", "t2", "t4"}));
}

TEST(ActivityEvidenceUnitTest, StableTiesOrderEqualTimesByLineThenIdentifiers) {
    const std::vector<ActivityEvidenceUnit> units{{at(1), 60, "b", {uuid(1)}},
                                                  {at(1), 60, "a", {uuid(3)}},
                                                  {at(1), 60, "a", {uuid(2)}}};
    auto lines = [](const std::vector<ActivityEvidenceUnit>& u) {
        std::vector<std::string> out;
        for (const auto& x : u) out.push_back(x.line + x.sourceEventIDs[0].string().substr(35));
        return out;
    };
    // Spread over three leaves 0, 2, 1.
    EXPECT_EQ(lines(prioritizedActivityEvidenceUnits(units, false)), (std::vector<std::string>{"b1", "a2", "a3"}));
    EXPECT_EQ(lines(prioritizedActivityEvidenceUnits(units, true)), (std::vector<std::string>{"a2", "b1", "a3"}));
}

// A window of trees, most of which cannot fit a budget, among clicks: trees
// of standalone text (whose excerpts a lower bound may skip), some with a
// joiner or an emoji (no bound), a credential or only empty attributes.
std::vector<HistoryEvent> treeWindow() {
    const std::vector<std::string> lines = {
        "focused.0 role=\"AXStaticText\" value=\"数据库连接\"", "  - AXButton \"发送\" Quarterly report",
        "focused.1 role=\"AXGroup\"", "+ focused.2 role=\"AXCheckBox\" value=\"on\"", "Save as… \u2014 项目进度",
        "AX relation focused.2: label=\"a\" state=\"b\"", " title=\"\" value=\"\"", "value: 1,024"};
    std::vector<HistoryEvent> events;
    for (int i = 0; i < 120; ++i) {
        auto e = event(i + 1, i, i % 3 ? HistoryEventKind::accessibilityChanged : HistoryEventKind::mouseClick);
        e.application = app("Editor", "org.example.editor");
        e.window = window("Quarterly report — 数据库设计");
        if (i % 3) {
            std::string text;
            const size_t size = 200 + static_cast<size_t>(i * 997 % 12000);
            for (size_t k = 0; text.size() < size; ++k) text += lines[(k * 7 + static_cast<size_t>(i)) % lines.size()] + "\n";
            if (i % 11 == 0) text += "e\u0301 👩\u200D💻\n";
            if (i % 13 == 0) text = "password: hunter2\n" + text;
            e.accessibility = tree(text);
        }
        events.push_back(e);
    }
    return events;
}

TEST(ActivityEvidenceUnitTest, DeferredExcerptsCompleteToTheSameUnits) {
    const auto events = treeWindow();
    auto deferred = activityEvidenceUnits(events, true, true);
    const auto eager = activityEvidenceUnits(events, true);
    ASSERT_EQ(deferred.size(), eager.size());
    size_t pending = 0;
    for (auto& u : deferred) {
        pending += u.pendingExcerpt != nullptr;
        completeActivityEvidenceUnit(u);
    }
    EXPECT_EQ(pending, 80u);
    EXPECT_EQ(deferred, eager);
}

// The bounded activity builds an excerpt only where a lower bound leaves room
// for it; what it shows must be what measuring every line shows.
TEST(ActivityEvidenceUnitTest, BoundedActivityEqualsMeasuringEveryLine) {
    const auto events = treeWindow();
    const auto plain = [&](int64_t maxEvents, int64_t maxCharacters) {
        const auto units = prioritizedActivityEvidenceUnits(activityEvidenceUnits(events, true), false);
        std::vector<size_t> selected;
        int64_t total = 0;
        for (size_t i = 0; i < units.size() && static_cast<int64_t>(selected.size()) < maxEvents; ++i) {
            const auto length = static_cast<int64_t>(GraphemeIndex::countOf(units[i].line));
            if (total + length + 1 > maxCharacters) continue;
            selected.push_back(i);
            total += length + 1;
        }
        std::sort(selected.begin(), selected.end(), [&](size_t a, size_t b) {
            if (units[a].timestamp != units[b].timestamp) return units[a].timestamp < units[b].timestamp;
            return units[a].line < units[b].line;
        });
        std::string out;
        for (size_t i : selected) out += (out.empty() ? "" : "\n") + units[i].line;
        return out;
    };
    for (auto [maxEvents, maxCharacters] : std::vector<std::pair<int64_t, int64_t>>{
             {560, 20000}, {560, 64000}, {30, 112000}, {560, 3000}, {560, 500}})
        EXPECT_EQ(boundedActivity(events, maxEvents, maxCharacters, {}), plain(maxEvents, maxCharacters))
            << maxEvents << " " << maxCharacters;
}

}  // namespace
}  // namespace quenby
