#include <gtest/gtest.h>

#include "EvidenceTestSupport.h"
#include "QuenbyCore/memory/evidence/GraphemeIndex.h"
#include "QuenbyCore/memory/evidence/MemoryActivitySelector.h"
#include "QuenbyCore/memory/prompts/MemoryPromptBuilder.h"

namespace quenby {
namespace {

using namespace evidence_testing;

EvidenceFields expanded(const HistoryEvent& e) { return MemoryPromptBuilder::eventEvidenceFields(e, true); }

std::vector<std::string> split(const std::string& text) {
    std::vector<std::string> out;
    size_t start = 0;
    while (start <= text.size() && !text.empty()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        out.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

TEST(ActivitySelectorTest, EverythingFitsInTimeOrder) {
    const std::vector<HistoryEvent> events{event(2, 20, HistoryEventKind::mouseClick),
                                           event(1, 10, HistoryEventKind::windowChanged),
                                           event(3, 10, HistoryEventKind::mouseScroll)};
    const auto text = MemoryActivitySelector::select(events, at(0), 10, 100000, expanded);
    EXPECT_EQ(text, MemoryPromptBuilder::encodedEvidenceLine(expanded(events[1])) + "\n" +
                        MemoryPromptBuilder::encodedEvidenceLine(expanded(events[2])) + "\n" +
                        MemoryPromptBuilder::encodedEvidenceLine(expanded(events[0])));
    EXPECT_EQ(MemoryActivitySelector::select({}, at(0), 10, 100, expanded), "");
    EXPECT_EQ(MemoryActivitySelector::select(events, at(0), 0, 100000, expanded), "");
    EXPECT_EQ(MemoryActivitySelector::select(events, at(0), 10, 0, expanded), "");
}

TEST(ActivitySelectorTest, FamiliesAndMinutes) {
    auto ax = event(1, 0, HistoryEventKind::mouseClick);
    ax.accessibility = tree("focused.0 role=\"AXButton\" title=\"x\"");
    auto emptyTree = event(2, 0, HistoryEventKind::accessibilityChanged);
    emptyTree.accessibility = tree("");
    EXPECT_EQ(MemoryActivitySelector::family(ax), MemoryActivitySelector::Family::interface);
    EXPECT_EQ(MemoryActivitySelector::family(emptyTree), MemoryActivitySelector::Family::context);
    EXPECT_EQ(MemoryActivitySelector::family(event(3, 0, HistoryEventKind::selectionChanged)),
              MemoryActivitySelector::Family::input);
    EXPECT_EQ(MemoryActivitySelector::family(event(4, 0, HistoryEventKind::keyboardShortcut)),
              MemoryActivitySelector::Family::input);
    EXPECT_EQ(MemoryActivitySelector::spread({10, 11, 12, 13, 14}), (std::vector<size_t>{10, 14, 12, 11, 13}));

    // One event per (minute, family) comes first: with an event limit of 3 and events
    // at -30 s (minute 0), 605 s (minute 10) and three more in minute 0, the first pass
    // takes one line per group.
    std::vector<HistoryEvent> events{event(1, -30, HistoryEventKind::mouseClick),
                                     event(2, 1, HistoryEventKind::mouseClick),
                                     event(3, 2, HistoryEventKind::mouseClick),
                                     event(4, 605, HistoryEventKind::mouseClick),
                                     event(5, 3, HistoryEventKind::keyboardSubmit)};
    const auto lines = split(MemoryActivitySelector::select(events, at(0), 3, 100000, expanded));
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_NE(lines[0].find("000000000001"), std::string::npos);  // minute 0 context: first of its lane
    EXPECT_NE(lines[1].find("000000000005"), std::string::npos);  // minute 0 input
    EXPECT_NE(lines[2].find("000000000004"), std::string::npos);  // minute 10 context
}

TEST(ActivitySelectorTest, LongRecordsAreShortenedWithinTheBudget) {
    std::vector<HistoryEvent> events;
    for (int i = 0; i < 6; ++i) {
        auto e = event(i + 1, i * 70, HistoryEventKind::diagnostic);
        e.application = app("Editor", "com.example.editor");
        e.selection = SelectionContext{repeated("选", 3000), std::nullopt};
        events.push_back(e);
    }
    const int64_t limit = 4000;
    const auto text = MemoryActivitySelector::select(events, at(0), 4, limit, expanded);
    EXPECT_LE(static_cast<int64_t>(GraphemeIndex::countOf(text)), limit - 1);
    const auto lines = split(text);
    ASSERT_EQ(lines.size(), 4u);
    for (const auto& l : lines) {
        const auto record = Json::parse(l);
        EXPECT_EQ(record["evidence_truncated"], "true");
        EXPECT_EQ(record["app"], "Editor");
        EXPECT_NE(record["selected_text"].get<std::string>().find("\n[... omitted source text ...]\n"),
                  std::string::npos);
        EXPECT_EQ(record["original_record_characters"],
                  std::to_string(GraphemeIndex::countOf(
                      MemoryPromptBuilder::encodedEvidenceLine(expanded(events[0])))));
    }
}

TEST(ActivitySelectorTest, RenderRules) {
    auto e = event(1, 0, HistoryEventKind::diagnostic);
    e.diagnostic = repeated("d", 250);
    e.application = app("App", "com.example.app");
    MemoryActivitySelector::Candidate c{&e, expanded(e), {}};
    c.full = MemoryActivitySelector::encode(c.fields);
    EXPECT_EQ(MemoryActivitySelector::render(c, 100000), c.full);
    // The base record alone needs its length + 100.
    EXPECT_FALSE(MemoryActivitySelector::render(c, 150));
    const auto shortened = MemoryActivitySelector::render(c, 300);
    ASSERT_TRUE(shortened);
    EXPECT_LE(GraphemeIndex::countOf(*shortened), 300u);
    const auto record = Json::parse(*shortened);
    EXPECT_EQ(record["app"], "App");
    const auto d = record["diagnostic"].get<std::string>();
    EXPECT_EQ(d.find("d\n[... omitted source text ...]\nd"), d.size() / 2 - 16 - (d.size() % 2 == 0 ? 0 : 0))
        << d;

    // Without content fields, a too-long record is never rendered.
    auto bare = event(2, 0, HistoryEventKind::windowChanged);
    bare.window = window(repeated("w", 290));
    MemoryActivitySelector::Candidate b{&bare, expanded(bare), {}};
    b.full = MemoryActivitySelector::encode(b.fields);
    EXPECT_FALSE(MemoryActivitySelector::render(b, 200));
}

TEST(ActivitySelectorTest, SmallAllowancesBecomeOmitted) {
    // Five long content fields share a budget too small for 48 characters each.
    auto e = event(1, 0, HistoryEventKind::keyboardTextInput);
    e.selection = SelectionContext{repeated("s", 2000), std::nullopt};
    e.diagnostic = repeated("g", 280);
    e.keyboard = KeyboardContext{};
    e.keyboard->text = repeated("t", 2000);
    AccessibilityElementContext target;
    target.value = repeated("v", 2000);
    e.keyboard->target = target;
    e.accessibility = tree("focused.0 role=\"AXStaticText\" value=\"" + repeated("a", 2000) + "\"");
    MemoryActivitySelector::Candidate c{&e, expanded(e), {}};
    c.full = MemoryActivitySelector::encode(c.fields);
    EvidenceFields base;
    for (const auto& [k, v] : c.fields)
        if (k != "selected_text" && k != "diagnostic" && k != "typed_text" && k != "editor_value" &&
            k != "accessibility")
            base.emplace(k, v);
    base["evidence_truncated"] = "true";
    base["original_record_characters"] = std::to_string(c.full.size());
    const auto baseLength = static_cast<int64_t>(MemoryActivitySelector::encode(base).size());
    const auto line = MemoryActivitySelector::render(c, baseLength + 140);
    ASSERT_TRUE(line);
    for (const char* key : {"selected_text", "diagnostic", "typed_text", "editor_value", "accessibility"})
        EXPECT_EQ(Json::parse(*line)[key], "[omitted]") << key;
}

}  // namespace
}  // namespace quenby
