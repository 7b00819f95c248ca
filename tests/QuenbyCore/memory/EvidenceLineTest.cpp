#include <gtest/gtest.h>

#include "EvidenceTestSupport.h"
#include "QuenbyCore/memory/evidence/GraphemeIndex.h"
#include "QuenbyCore/memory/prompts/MemoryPromptBuilder.h"

namespace quenby {
namespace {

using namespace MemoryPromptBuilder;
using namespace evidence_testing;

std::vector<std::string> keys(const EvidenceFields& f) {
    std::vector<std::string> out;
    for (const auto& [k, v] : f) out.push_back(k);
    return out;
}

TEST(EvidenceLineTest, MinimalEventHasOnlyItsPresentFields) {
    auto e = event(1, 0, HistoryEventKind::applicationActivated);
    e.application = app("Safari", "");
    const auto f = eventEvidenceFields(e, false);
    EXPECT_EQ(keys(f), (std::vector<std::string>{"app", "id", "kind", "time"}));
    EXPECT_EQ(f.at("id"), "00000000-0000-4000-8000-000000000001");
    EXPECT_EQ(f.at("time"), "2024-05-01T09:00:00Z");
    EXPECT_EQ(eventEvidenceLine(e),
              R"({"app":"Safari","id":"00000000-0000-4000-8000-000000000001","kind":"application.activated","time":"2024-05-01T09:00:00Z"})");
}

TEST(EvidenceLineTest, TargetFallsBackToSelection) {
    auto e = event(2, 1, HistoryEventKind::mouseClick);
    e.mouse = MouseContext{};
    AccessibilityElementContext t;
    t.role = "AXTextArea";
    t.title = "Body";
    t.value = "draft";
    e.selection = SelectionContext{"sel", t};
    const auto f = eventEvidenceFields(e, false);
    EXPECT_EQ(f.at("target"), "Body");
    EXPECT_EQ(f.at("role"), "AXTextArea");
    EXPECT_EQ(f.at("editor_value"), "draft");
    EXPECT_EQ(f.at("selected_text"), "sel");
}

TEST(EvidenceLineTest, EditorValueLimitDependsOnKindAndMode) {
    struct Case {
        HistoryEventKind kind;
        bool expanded;
        size_t shown;  // characters, the ellipsis included
    };
    const Case cases[] = {
        {HistoryEventKind::keyboardInput, false, 4001},   {HistoryEventKind::keyboardTextInput, false, 4001},
        {HistoryEventKind::keyboardSubmit, false, 5000},  {HistoryEventKind::keyboardNewline, false, 5000},
        {HistoryEventKind::mouseClick, false, 5000},      {HistoryEventKind::keyboardInput, true, 5000},
    };
    AccessibilityElementContext t;
    t.value = repeated("值", 5000);
    for (const auto& c : cases) {
        auto e = event(3, 0, c.kind);
        e.keyboard = KeyboardContext{};
        e.keyboard->target = t;
        EXPECT_EQ(GraphemeIndex::countOf(eventEvidenceFields(e, c.expanded).at("editor_value")), c.shown)
            << rawValue(c.kind) << c.expanded;
    }
    t.value = repeated("v", 9000);
    auto e = event(3, 0, HistoryEventKind::mouseClick);
    e.mouse = MouseContext{};
    e.mouse->target = t;
    EXPECT_EQ(eventEvidenceFields(e, false).at("editor_value").size(), 8000u + 3u);
    e.kind = HistoryEventKind::keyboardIMEConfirm;
    EXPECT_EQ(eventEvidenceFields(e, false).at("editor_value").size(), 9000u);
}

TEST(EvidenceLineTest, KeyboardMouseAndWindowFields) {
    auto e = event(4, 0, HistoryEventKind::mouseScroll);
    e.window = window("Docs", "https://me:pw@docs.example.com/d/1?tab=2#h", 77);
    e.mouse = MouseContext{};
    e.mouse->deltaY = -3;
    e.mouse->eventCount = 9;
    e.mouse->endedAt = at(5);
    auto f = eventEvidenceFields(e, false);
    EXPECT_EQ(f.at("url"), "https://docs.example.com/d/1");
    EXPECT_EQ(f.at("window"), "Docs");
    EXPECT_EQ(f.at("delta_y"), "-3.0");
    EXPECT_EQ(f.count("delta_x"), 0u);
    EXPECT_EQ(f.at("input_count"), "9");
    EXPECT_EQ(f.at("ended_at"), "2024-05-01T09:00:05Z");
    EXPECT_EQ(f.count("window_id"), 0u);
    EXPECT_EQ(eventEvidenceFields(e, true).at("window_id"), "77");
    // The URL's slashes are escaped in the line, and there is no space outside strings.
    const auto line = eventEvidenceLine(e);
    EXPECT_NE(line.find(R"("url":"https:\/\/docs.example.com\/d\/1")"), std::string::npos);

    e.keyboard = KeyboardContext{};
    e.keyboard->inputCount = 4;
    e.keyboard->modifiers = {"command", "shift"};
    e.keyboard->text = "\n";
    f = eventEvidenceFields(e, false);
    EXPECT_EQ(f.at("input_count"), "4");  // the keyboard count wins
    EXPECT_EQ(f.at("ended_at"), "2024-05-01T09:00:05Z");  // falls back to the mouse field
    EXPECT_EQ(f.at("shortcut"), "command+shift");
    EXPECT_EQ(f.count("typed_text"), 0u);  // only control characters
    e.keyboard->modifiers.clear();
    EXPECT_EQ(eventEvidenceFields(e, false).count("shortcut"), 0u);
}

TEST(EvidenceLineTest, AccessibilityModeAndCoverage) {
    auto e = event(5, 0, HistoryEventKind::accessibilityChanged);
    e.accessibility = tree("", AccessibilityTreeMode::diff);
    auto f = eventEvidenceFields(e, false);
    EXPECT_EQ(f.at("accessibility_mode"), "diff");
    EXPECT_EQ(f.count("accessibility"), 0u);
    EXPECT_EQ(f.count("ax_coverage_complete"), 0u);
    AccessibilityCaptureCoverage c;
    c.sessionID = uuid(99);
    c.sequence = 2;
    c.visitedNodes = 10;
    c.totalVisitedNodes = 30;
    c.remainingFrontier = 0;
    c.isComplete = true;
    c.cutoffReason = AccessibilityCaptureCutoffReason::complete;
    e.accessibility->coverage = c;
    e.accessibility->text = "focused.0 role=\"AXButton\" title=\"OK\"";
    f = eventEvidenceFields(e, false);
    EXPECT_EQ(f.at("ax_coverage_complete"), "true");
    EXPECT_EQ(f.at("ax_cutoff_reason"), "complete");
    EXPECT_EQ(f.at("ax_coverage_session"), "00000000-0000-4000-8000-000000000099");
    EXPECT_EQ(f.at("ax_remaining_frontier"), "0");
    EXPECT_EQ(f.at("accessibility"), "focused.0 role=\"AXButton\" title=\"OK\"");
}

TEST(EvidenceLineTest, ExpandedFieldsKeepLongTextsWhole) {
    auto e = event(6, 0, HistoryEventKind::selectionChanged);
    AccessibilityElementContext t;
    t.identifier = repeated("i", 300);
    e.selection = SelectionContext{repeated("s", 5000) + " secret=x", t};
    e.diagnostic = repeated("d", 400);
    const auto standard = eventEvidenceFields(e, false);
    const auto expanded = eventEvidenceFields(e, true);
    EXPECT_EQ(standard.at("selected_text").size(), 4000u + 3u);
    EXPECT_EQ(expanded.at("selected_text"), repeated("s", 5000) + " secret=[REDACTED]");
    EXPECT_EQ(expanded.at("target_id").size(), 240u + 3u);
    EXPECT_EQ(standard.count("target_id"), 0u);
    EXPECT_EQ(standard.at("diagnostic").size(), 300u + 3u);
    EXPECT_EQ(expanded.at("diagnostic").size(), 300u + 3u);
}

TEST(EvidenceLineTest, EncodedLineDropsEmptyValues) {
    EXPECT_EQ(encodedEvidenceLine({{"a", ""}, {"b", "x/y"}}), R"({"b":"x\/y"})");
    EXPECT_EQ(encodedEvidenceLine({}), "{}");
}

}  // namespace
}  // namespace quenby
