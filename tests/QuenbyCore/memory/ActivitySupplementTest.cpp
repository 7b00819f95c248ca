#include <gtest/gtest.h>

#include "EvidenceTestSupport.h"
#include "QuenbyCore/memory/evidence/GraphemeIndex.h"
#include "QuenbyCore/memory/evidence/MemoryAXSupplementSelector.h"
#include "QuenbyCore/memory/evidence/MemoryActivityCodec.h"
#include "QuenbyCore/memory/prompts/MemoryPromptBuilder.h"

namespace quenby {
namespace {

using namespace evidence_testing;
using Selector = MemoryAXSupplementSelector;

EvidenceFields expanded(const HistoryEvent& e) { return MemoryPromptBuilder::eventEvidenceFields(e, true); }

HistoryEvent screen(int n, double seconds, const std::string& treeText) {
    auto e = event(n, seconds, HistoryEventKind::accessibilityChanged);
    e.application = app("Docs", "com.example.docs");
    e.window = window("Plan", std::nullopt, 42);
    e.accessibility = tree(treeText);
    return e;
}

std::string numberedTree(int count, int from = 0) {
    std::string t;
    for (int i = from; i < from + count; ++i)
        t += "focused.0." + std::to_string(i) + " role=\"AXStaticText\" value=\"paragraph " + std::to_string(i) + "\"\n";
    return t;
}

std::vector<EvidenceFields> fragments(const std::string& text) {
    std::vector<EvidenceFields> out;
    for (auto& r : MemoryActivityCodec::decode(text))
        if (r.count("evidence_scope")) out.push_back(r);
    return out;
}

TEST(ActivitySupplementTest, SemanticLinesAndAttributes) {
    EXPECT_TRUE(Selector::isSemantic(R"(focused.0 value="" title="T")"));
    EXPECT_FALSE(Selector::isSemantic(R"(focused.0 role="AXTextField" value="")"));
    EXPECT_EQ(Selector::attributes(R"(focused.0 role="AXButton" title="Say \"hi\"" value="" title="B")"),
              (EvidenceFields{{"role", "AXButton"}, {"title", "B"}}));
}

TEST(ActivitySupplementTest, FullBaselineComesBackPacked) {
    const std::vector<EvidenceFields> baseline{{{"id", "1"}, {"time", "t1"}}, {{"id", "2"}, {"time", "t2"}}};
    const std::vector<HistoryEvent> events{screen(1, 0, numberedTree(10))};
    const auto packed = MemoryActivityCodec::pack(baseline);
    EXPECT_EQ(Selector::select(baseline, events, 2, 100000, expanded), packed);
    EXPECT_EQ(Selector::select(baseline, events, 10, static_cast<int64_t>(packed.size()), expanded), packed);
    // No semantic lines: nothing to add.
    EXPECT_EQ(Selector::select(baseline, {screen(1, 0, "focused.0 role=\"AXGroup\"\nfocused.1 value=\"\"")}, 10,
                               100000, expanded),
              packed);
}

TEST(ActivitySupplementTest, ChunksOfSixLinesWithOverlappingContext) {
    const std::vector<HistoryEvent> events{screen(1, 30, numberedTree(14))};
    const std::vector<EvidenceFields> baseline{{{"id", "b"}, {"time", "2024-05-01T09:00:10Z"}}};
    const auto text = Selector::select(baseline, events, 10, 100000, expanded);
    const auto frags = fragments(text);
    ASSERT_EQ(frags.size(), 3u);
    std::set<std::string> ranges;
    for (const auto& f : frags) {
        ranges.insert(f.at("ax_excerpt_lines"));
        EXPECT_EQ(f.at("ax_excerpt_partial"), "true");
        EXPECT_EQ(f.count("accessibility_mode"), 1u);
        EXPECT_EQ(f.count("diagnostic"), 0u);
    }
    // Chunks 0-5, 6-11, 12-13, each with the semantic line before and after.
    EXPECT_EQ(ranges, (std::set<std::string>{"1-7", "6-13", "12-14"}));
    // The baseline record comes first by time.
    EXPECT_EQ(MemoryActivityCodec::decode(text).front(), baseline.front());
    EXPECT_LE(static_cast<int64_t>(GraphemeIndex::countOf(text)), 100000);
}

TEST(ActivitySupplementTest, ExcerptLinesCountContextAndStructuralLines) {
    std::string t = "focused.0 role=\"AXRow\"\n"                                    // 0
                    "focused.1 role=\"AXStaticText\" value=\"before\"\n"            // 1
                    "focused.2 role=\"AXRow\"\n";                                   // 2
    for (int i = 0; i < 6; ++i) t += "focused.3." + std::to_string(i) + " value=\"" + repeated("x", 300) + "\"\n";
    const std::vector<HistoryEvent> events{screen(1, 30, t)};
    const auto frags = fragments(Selector::select({}, events, 10, 100000, expanded));
    std::set<std::string> ranges;
    for (const auto& f : frags) ranges.insert(f.at("ax_excerpt_lines"));
    // 300-character lines: three per chunk within 1,200 characters.
    EXPECT_EQ(ranges, (std::set<std::string>{"2-7", "6-9"}));
}

TEST(ActivitySupplementTest, LinesTheBaselineShowsAddNoGainAndLaterFragmentsWinTies) {
    std::string rich;
    for (int i = 0; i < 6; ++i)
        rich += "focused.0." + std::to_string(i) + " role=\"AXStaticText\" value=\"" + repeated("r", 39) +
                std::to_string(i) + "\"\n";
    const auto a = screen(1, 10, rich);
    const auto b = screen(2, 20, numberedTree(6, 100));
    const auto c = screen(3, 30, numberedTree(6, 100));  // the same lines as b, later
    auto idOfOnlyFragment = [&](const EvidenceFields& baselineRecord) {
        const auto frags = fragments(Selector::select({baselineRecord}, {a, b, c}, 2, 100000, expanded));
        return frags.size() == 1 ? frags[0].at("id") : std::string("none");
    };
    // Unseen, a's long lines give the best gain per character.
    EXPECT_EQ(idOfOnlyFragment({{"id", "x"}, {"time", "2024-05-01T09:00:00Z"}}),
              MemoryPromptBuilder::lowercaseUUID(uuid(1)));
    // Shown by the baseline, they add nothing; b and c tie and the later one wins.
    EXPECT_EQ(idOfOnlyFragment(MemoryPromptBuilder::eventEvidenceFields(a, false)),
              MemoryPromptBuilder::lowercaseUUID(uuid(3)));
}

TEST(ActivitySupplementTest, StaysWithinTheCharacterLimit) {
    std::vector<HistoryEvent> events;
    for (int i = 0; i < 20; ++i) events.push_back(screen(i + 1, i * 20, numberedTree(30, i * 30)));
    for (int64_t limit : {500, 2000, 6000}) {
        const auto text = Selector::select({{{"id", "x"}, {"time", "2024-05-01T09:00:00Z"}}}, events, 8, limit,
                                           expanded);
        EXPECT_LE(static_cast<int64_t>(GraphemeIndex::countOf(text)), limit);
        EXPECT_LE(MemoryActivityCodec::decode(text).size(), 8u);
    }
}

}  // namespace
}  // namespace quenby
