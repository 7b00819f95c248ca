#include <gtest/gtest.h>

#include "EvidenceTestSupport.h"
#include "QuenbyCore/memory/evidence/AccessibilityEvidence.h"
#include "QuenbyCore/memory/evidence/GraphemeIndex.h"

namespace quenby {
namespace {

using namespace MemoryPromptBuilder;
using evidence_testing::repeated;

TEST(EvidenceAccessibilityTest, LineScores) {
    struct Case {
        std::string line;
        int64_t score;
    };
    const Case cases[] = {
        {R"(focused role="AXWindow" title="Inbox")", 8},
        {R"(+ focused.0.1 role="AXTextArea" value="draft")", 18},
        {R"(focused.0.2 role="AXButton" title="Send" description="Send mail")", 18},
        {R"(focused.0 role="AXGroup")", -10},
        {R"(focused.0 role="AXGroup" identifier="main")", -10},
        {R"(focused.0 role="AXScrollArea" title="")", -10},  // an empty title does not count
        {R"(focused.0 role="AXGroup" title="x")", 8},
        {R"(- focused.0 role="AXGroup")", -8},
        {R"(focused.0.3 role="AXStaticTextLong" value="v")", 16},  // substring role test
        {R"(focused.0 role="AXRow")", 0},
        {R"(focused.0 role="AXTextField" title="T" description="D" value="V")", 30},
        {R"(+ focused.0 role="AXTextField" title="T" description="D" value="V")", 32},
    };
    for (const auto& c : cases) EXPECT_EQ(accessibilityEvidenceScore(c.line), c.score) << c.line;
}

TEST(EvidenceAccessibilityTest, ParsesNodes) {
    auto node = parseAccessibilityNode("  + focused.0.4 role=\"AXCheckBox\" value=\"1\"\t");
    ASSERT_TRUE(node);
    EXPECT_EQ(node->changeMarker, "+");
    EXPECT_EQ(node->path, (std::vector<int64_t>{0, 4}));
    EXPECT_EQ(node->pathText, "focused.0.4");
    EXPECT_EQ(node->value, "1");
    // The last value attribute counts.
    EXPECT_EQ(parseAccessibilityNode(R"(focused.2 title=" value=&quot;" value="b")")->value, "b");
    for (const char* line : {R"(focused role="AXWindow" value="root")",  // the root has no path
                             R"(focused.0 role="AXTextField" value="")", R"(focused.0 role="AXTextField")",
                             R"(other.0 role="AXTextField" value="x")", "focused.0", R"(focused.0 value="open)"})
        EXPECT_FALSE(parseAccessibilityNode(line)) << line;
}

TEST(EvidenceAccessibilityTest, RelationshipLines) {
    const std::string tree =
        "focused role=\"AXWindow\" title=\"Settings\"\n"
        "focused.0.3 role=\"AXStaticText\" value=\"Dark mode\"\n"
        "+ focused.0.4 role=\"AXCheckBox\" value=\"1\"\n"
        "focused.0.0 role=\"AXCheckBox\" value=\"0\"\n"
        "focused.1.1 role=\"AXStaticText\" value=\"State\"\n"
        "focused.1.2 role=\"AXCheckBox\" value=\"State\"\n"
        "focused.2.0 role=\"AXStaticText\" value=\"" + repeated("s", 17) + "\"\n"
        "focused.2.1 role=\"AXCheckBox\" value=\"" + repeated("s", 17) + "\"\n"
        "focused.3.5 role=\"AXGroup\" value=\"x\"\n"
        "focused.3.6.0 role=\"AXStaticText\" value=\"Label via child\"\n"
        "focused.3.7 role=\"AXCheckBox\" value=\"on\"\n";
    EXPECT_EQ(accessibilityRelationshipLines(tree),
              (std::vector<std::string>{"+ AX relation focused.0.4: label=\"Dark mode\" state=\"1\"",
                                        "AX relation focused.3.7: label=\"Label via child\" state=\"on\""}));
    // A sibling value equal to the state is passed over for an earlier node.
    const std::string passOver =
        "focused.1 role=\"AXStaticText\" value=\"Volume\"\n"
        "focused.1 role=\"AXStaticText\" value=\"on\"\n"
        "focused.2 role=\"AXCheckBox\" value=\"on\"\n";
    EXPECT_EQ(accessibilityRelationshipLines(passOver),
              (std::vector<std::string>{"AX relation focused.2: label=\"Volume\" state=\"on\""}));
}

TEST(EvidenceAccessibilityTest, DeduplicationKeys) {
    EXPECT_EQ(accessibilityDeduplicationKey(R"(focused.0.1 role="AXGroup")", false), R"( role="AXGroup")");
    EXPECT_EQ(accessibilityDeduplicationKey(R"(+ focused.0.1 role="AXGroup")", false), R"(+ role="AXGroup")");
    EXPECT_EQ(accessibilityDeduplicationKey(R"(focused.0.1 title="x")", false), R"(focused.0.1 title="x")");
    EXPECT_EQ(accessibilityDeduplicationKey(R"(focused.0.1 role="AXButton" title="x")", true),
              R"(focused.0.1 role="AXButton" title="x")");
}

TEST(EvidenceAccessibilityTest, CompactCopyDropsEmptyAttributesAndNegativeLines) {
    EXPECT_EQ(compactFullAccessibility(std::nullopt), "");
    EXPECT_EQ(compactFullAccessibility(std::string()), "");
    const std::string tree =
        "focused role=\"AXWindow\" title=\"Mail\"\n\n"
        "focused.0 role=\"AXGroup\"\n"
        "focused.0.1 role=\"AXTextField\" title=\"\" value=\"\" description=\"To\"\n"
        "focused.0.2 role=\"AXStaticText\" value=\"password: hunter2 ok\"\n"
        "focused.0.3 role=\"AXButton\" title=\"S\"";
    EXPECT_EQ(compactFullAccessibility(tree),
              "focused role=\"AXWindow\" title=\"Mail\"\n"
              "focused.0.1 role=\"AXTextField\" description=\"To\"\n"
              "focused.0.2 role=\"AXStaticText\" value=\"password=[REDACTED] ok\"\n"
              "focused.0.3 role=\"AXButton\" title=\"S\"");
    EXPECT_EQ(compactFullAccessibility(std::string("focused.0 role=\"AXGroup\"\nfocused.1 role=\"AXScrollArea\"")), "");
}

TEST(EvidenceAccessibilityTest, ExcerptEdgeCases) {
    const std::string groups = "focused.0 role=\"AXGroup\"\nfocused.1 role=\"AXGroup\"\nfocused.2 role=\"AXScrollArea\"";
    // Bare groups still appear, one per role and attribute set.
    EXPECT_EQ(semanticAccessibilityExcerpt(groups, 2400), "focused.0 role=\"AXGroup\"\nfocused.2 role=\"AXScrollArea\"");
    EXPECT_EQ(semanticAccessibilityExcerpt(groups, 0), "");
    EXPECT_EQ(semanticAccessibilityExcerpt(std::nullopt, 2400), "");
    // Added and removed copies of a structural line are both kept; identical lines at one path once.
    const std::string diff =
        "+ focused.0 role=\"AXGroup\"\n- focused.0 role=\"AXGroup\"\n"
        "focused.1 role=\"AXButton\" title=\"OK\"\nfocused.1 role=\"AXButton\" title=\"OK\"\n"
        "focused.2 role=\"AXButton\" title=\"OK\"";
    EXPECT_EQ(semanticAccessibilityExcerpt(diff, 2400),
              "+ focused.0 role=\"AXGroup\"\n- focused.0 role=\"AXGroup\"\n"
              "focused.1 role=\"AXButton\" title=\"OK\"\nfocused.2 role=\"AXButton\" title=\"OK\"");
    // Every candidate longer than the limit: the redacted text, bounded.
    EXPECT_EQ(semanticAccessibilityExcerpt(std::string("focused.0 role=\"AXButton\" title=\"OK\""), 10),
              "focused.0 …");
    // A credential and a NUL never reach the excerpt or a relationship line.
    const std::string secret = std::string("focused.0 role=\"AXStaticText\" value=\"to") + std::string(1, '\0') + "ken=abc def\"\n" +
                               "focused.1 role=\"AXCheckBox\" value=\"1\"";
    const auto excerpt = semanticAccessibilityExcerpt(secret, 2400);
    EXPECT_EQ(excerpt.find("abc"), std::string::npos) << excerpt;
    EXPECT_NE(excerpt.find("AX relation focused.1: label=\"token=[REDACTED] def\" state=\"1\""), std::string::npos)
        << excerpt;
}

TEST(EvidenceAccessibilityTest, ExcerptSkipsLongLinesAndKeepsDocumentOrder) {
    const std::string longValue = repeated("长", 1000);
    const std::string tree = "focused.0 role=\"AXTextArea\" value=\"" + longValue + "\"\n" +
                             "focused.1 role=\"AXButton\" title=\"Send\"\n" +
                             "focused.2 role=\"AXStaticText\" value=\"Hello\"";
    // The long line, cut to 200 characters and "…", no longer fits; shorter lines still do.
    EXPECT_EQ(semanticAccessibilityExcerpt(tree, 200),
              "focused.1 role=\"AXButton\" title=\"Send\"\nfocused.2 role=\"AXStaticText\" value=\"Hello\"");
    // With room, the long line is capped at 900 characters and comes first in document order.
    const auto roomy = semanticAccessibilityExcerpt(tree, 2400);
    EXPECT_EQ(roomy, "focused.0 role=\"AXTextArea\" value=\"" + repeated("长", 900 - 35) + "…\n" +
                         "focused.1 role=\"AXButton\" title=\"Send\"\nfocused.2 role=\"AXStaticText\" value=\"Hello\"");
}

TEST(EvidenceAccessibilityTest, ExcerptOfLargeTreeStaysWithinLimitAndSpreads) {
    std::string tree;
    for (int i = 0; i < 5000; ++i)
        tree += "focused.0." + std::to_string(i) + " role=\"AXStaticText\" value=\"row " + std::to_string(i) + " of the listing\"\n";
    const auto excerpt = semanticAccessibilityExcerpt(tree, 2400);
    EXPECT_LE(GraphemeIndex::countOf(excerpt), 2400u);
    EXPECT_EQ(excerpt.find("focused.0.0 "), 0u);
    EXPECT_NE(excerpt.find("focused.0.4999 "), std::string::npos);
    EXPECT_NE(excerpt.find("focused.0.2500 "), std::string::npos);
    // Document order.
    EXPECT_LT(excerpt.find("focused.0.2500 "), excerpt.find("focused.0.4999 "));
}

}  // namespace
}  // namespace quenby
