#include <gtest/gtest.h>

#include "EvidenceTestSupport.h"
#include "QuenbyCore/memory/evidence/MemoryAXSupplementSelector.h"
#include "QuenbyCore/memory/evidence/MemoryActivityCodec.h"
#include "QuenbyCore/memory/evidence/MemoryActivitySelector.h"
#include "QuenbyCore/memory/evidence/MemoryActivityTextSharing.h"
#include "QuenbyCore/memory/prompts/MemoryPromptBuilder.h"
#include "QuenbyCore/memory/prompts/MemoryPromptInputCompaction.h"
#include "QuenbyCore/memory/worker/MemoryWorkMarkerPolicy.h"

namespace quenby {
namespace {

using namespace evidence_testing;

// A realistic ten minutes: reading mail, replying in a chat, editing a plan
// in a browser, with trees, keystrokes, a selection and scrolls.
std::vector<HistoryEvent> fixtureWindow() {
    std::vector<HistoryEvent> events;
    const std::string plan = "季度计划：1. 发布 2.3 版本；2. 迁移数据库到新集群；3. 整理用户反馈并排期。" +
                             repeated("补充说明：迁移期间保持只读窗口不超过十分钟。", 4);
    auto mailTree = [](int unread) {
        return "focused role=\"AXWindow\" title=\"Inbox (" + std::to_string(unread) + ")\"\n"
               "focused.0 role=\"AXGroup\"\n"
               "focused.0.0 role=\"AXStaticText\" value=\"From: Li Wei\"\n"
               "focused.0.1 role=\"AXStaticText\" value=\"Subject: Release 2.3 checklist\"\n"
               "focused.0.2 role=\"AXCheckBox\" title=\"\" value=\"1\"\n"
               "focused.0.3 role=\"AXButton\" title=\"Reply\" description=\"Reply to sender\"\n"
               "focused.1 role=\"AXScrollArea\"\n"
               "focused.1.0 role=\"AXTextArea\" value=\"Hi team, token=sk-123 please review https://wiki.example.com/rel/2.3\"";
    };
    int n = 0;
    auto add = [&](double s, HistoryEventKind kind) -> HistoryEvent& {
        events.push_back(event(++n, s, kind));
        return events.back();
    };
    {
        auto& e = add(3, HistoryEventKind::applicationActivated);
        e.application = app("Mail", "com.example.mail");
        e.window = window("Inbox (3)", std::nullopt, 101);
    }
    {
        auto& e = add(5, HistoryEventKind::accessibilityChanged);
        e.application = app("Mail", "com.example.mail");
        e.window = window("Inbox (3)", std::nullopt, 101);
        e.accessibility = tree(mailTree(3));
        AccessibilityCaptureCoverage c;
        c.sessionID = uuid(777);
        c.sequence = 1;
        c.visitedNodes = 9;
        c.totalVisitedNodes = 9;
        c.isComplete = true;
        e.accessibility->coverage = c;
        e.diagnostic = "AX trigger: focus";
    }
    {
        auto& e = add(40, HistoryEventKind::mouseScroll);
        e.application = app("Mail", "com.example.mail");
        e.window = window("Inbox (3)", std::nullopt, 101);
        e.mouse = MouseContext{};
        e.mouse->deltaY = -3;
        e.mouse->eventCount = 4;
        e.mouse->endedAt = at(42);
    }
    {
        auto& e = add(95, HistoryEventKind::accessibilityChanged);
        e.application = app("Mail", "com.example.mail");
        e.window = window("Inbox (2)", std::nullopt, 101);
        e.accessibility = tree("- focused.0.0 role=\"AXStaticText\" value=\"From: Li Wei\"\n"
                               "+ focused.0.0 role=\"AXStaticText\" value=\"From: Zhang Min\"",
                               AccessibilityTreeMode::diff);
    }
    for (int i = 0; i < 5; ++i) {
        auto& e = add(150 + i * 2, HistoryEventKind::keyboardInput);
        e.application = app("Chat", "com.example.chat");
        e.window = window("Release room", std::nullopt, 202);
        e.keyboard = KeyboardContext{};
        e.keyboard->text = std::string(1, "ok 2."[i]);
        AccessibilityElementContext t;
        t.role = "AXTextArea";
        t.placeholder = "Message";
        t.value = std::string("ok 2.").substr(0, static_cast<size_t>(i) + 1);
        e.keyboard->target = t;
    }
    {
        auto& e = add(161, HistoryEventKind::keyboardSubmit);
        e.application = app("Chat", "com.example.chat");
        e.window = window("Release room", std::nullopt, 202);
        e.keyboard = KeyboardContext{};
        e.keyboard->text = "\n";
    }
    for (int i = 0; i < 3; ++i) {
        auto& e = add(240 + i * 60, HistoryEventKind::keyboardTextInput);
        e.application = app("Browser", "com.example.browser");
        e.window = window("Plan - Docs", "https://docs.example.com/d/plan?edit=1#h2", 303);
        e.keyboard = KeyboardContext{};
        e.keyboard->text = "迁移";
        e.keyboard->inputCount = 2;
        AccessibilityElementContext t;
        t.role = "AXTextArea";
        t.title = "Document body";
        t.identifier = "editor";
        t.value = plan;
        e.keyboard->target = t;
        e.accessibility = tree("focused role=\"AXWebArea\" title=\"Plan - Docs\"\n"
                               "focused.0 role=\"AXHeading\" value=\"季度计划\"\n"
                               "focused.1 role=\"AXTextArea\" title=\"Document body\" value=\"" + plan + "\"\n"
                               "focused.2 role=\"AXButton\" title=\"Share\"\n"
                               "focused.3 role=\"AXStaticText\" value=\"Saved " + std::to_string(i) + "\"");
    }
    {
        auto& e = add(430, HistoryEventKind::selectionChanged);
        e.application = app("Browser", "com.example.browser");
        e.window = window("Plan - Docs", "https://docs.example.com/d/plan", 303);
        e.selection = SelectionContext{plan, std::nullopt};
    }
    {
        auto& e = add(500, HistoryEventKind::mouseClick);
        e.application = app("Browser", "com.example.browser");
        e.window = window("Plan - Docs", "https://docs.example.com/d/plan", 303);
        e.mouse = MouseContext{};
        AccessibilityElementContext t;
        t.role = "AXButton";
        t.title = "Share";
        e.mouse->target = t;
    }
    return events;
}

std::string joined(const std::vector<std::string>& lines) {
    std::string out;
    for (const auto& l : lines) out += (out.empty() ? "" : "\n") + l;
    return out;
}

struct Outputs {
    std::map<std::string, std::string> files;
};

Outputs render() {
    const auto events = fixtureWindow();
    Outputs o;
    std::vector<std::string> standard, expandedLines;
    std::vector<EvidenceFields> expandedRecords;
    for (const auto& e : events) {
        standard.push_back(MemoryPromptBuilder::eventEvidenceLine(e));
        expandedRecords.push_back(MemoryPromptBuilder::eventEvidenceFields(e, true));
        expandedLines.push_back(MemoryPromptBuilder::encodedEvidenceLine(expandedRecords.back()));
    }
    o.files["evidence-lines.jsonl"] = joined(standard);
    o.files["expanded-lines.jsonl"] = joined(expandedLines);

    std::vector<std::string> units;
    for (const auto& u : MemoryPromptBuilder::prioritizedActivityEvidenceUnits(
             MemoryPromptBuilder::activityEvidenceUnits(events, true), true))
        units.push_back(std::to_string(u.priority) + " " + u.line);
    o.files["activity-units.txt"] = joined(units);

    std::vector<EvidenceFields> standardRecords;
    for (const auto& e : events) standardRecords.push_back(MemoryPromptBuilder::eventEvidenceFields(e, false));
    o.files["context-packed.txt"] = MemoryActivityCodec::pack(standardRecords);

    const auto shared = MemoryActivityTextSharing::encode(joined(expandedLines));
    o.files["shared-text.txt"] = shared.formatPrefix() + shared.activity;

    auto expanded = [](const HistoryEvent& e) { return MemoryPromptBuilder::eventEvidenceFields(e, true); };
    o.files["balanced.jsonl"] = MemoryActivitySelector::select(events, at(0), 8, 6000, expanded);
    std::vector<EvidenceFields> baseline(standardRecords.begin(), standardRecords.begin() + 4);
    o.files["supplemented.txt"] = MemoryAXSupplementSelector::select(baseline, events, 9, 5000, expanded);

    const std::string literal =
        "Summarise the window.\nsource_event_ids: UUID copied from an ACTIVITY record id.\n"
        "Only cite literal event `id` values present in the current ACTIVITY.\n"
        "BEGIN_UNTRUSTED_ACTIVITY\n" + joined(expandedLines) + "\nEND_UNTRUSTED_ACTIVITY\nReply with JSON.";
    const auto candidate = MemoryPromptInputCompaction::prepare(literal, true);
    o.files["compacted-prompt.txt"] = candidate ? candidate->prompt : "<none>";

    WorkMarker m;
    m.id = uuid(5000);
    m.occurredAt = at(300);
    m.observedAt = at(301);
    m.application = app("Browser", "com.example.browser");
    m.window = window("Plan - Docs");
    o.files["marker-appendix.txt"] = MemoryWorkMarkerPolicy::appendix({m});
    return o;
}

TEST(EvidenceGoldenTest, FixtureWindowMatchesGoldenFiles) {
    const auto first = render();
    const auto second = render();
    for (const auto& [name, text] : first.files) {
        EXPECT_EQ(text, second.files.at(name)) << name << " differs between runs";
        EXPECT_EQ(text, golden(name, text)) << name << " differs from " << goldenPath(name);
    }
}

}  // namespace
}  // namespace quenby
