// Finding the reply's JSON, the strict record decoding and the field
// operations the item rules share.

#include <gtest/gtest.h>

#include "ReplyWorld.h"

namespace quenby::testing {
namespace {

using Parser = ActiveWorkResponseParser;

TEST(ReplyJSON, FindsOneObjectInsideFencesAndProseButRepairsNothing) {
    struct Case {
        const char* reply;
        std::optional<std::string> json;
    };
    const Case cases[] = {
        {"  {\"items\":[]}\n", "{\"items\":[]}"},
        {"```json\n{\"items\":[]}\n```", "{\"items\":[]}"},
        {"结果：{\"items\":[{\"a\":\"}\"}]} 完毕", "{\"items\":[{\"a\":\"}\"}]}"},
        {"[1, 2]", "[1, 2]"},  // an array is found; decoding refuses it
        {"{\"items\":[]} and {\"items\":[]}", std::nullopt},
        {"{\"items\":[],}", std::nullopt},
        {"no json here", std::nullopt},
        {"} reversed {", std::nullopt},
        {"\"just a string\"", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(Parser::jsonData(c.reply), c.json) << c.reply;
}

// One item entry with `extra` spliced in and `drop` taken out.
std::string entry(const std::string& extra = "", const std::string& drop = "") {
    Json item = parseJSON(R"({"stable_key":"k","title":"t","status":"progressing","current_milestone":"m",
                              "confidence":0.85,"evidence_memory_ids":[]})");
    if (!drop.empty()) item.erase(drop);
    if (!extra.empty()) {
        const Json added = parseJSON("{" + extra + "}");
        for (const auto& [k, v] : added.items()) item[k] = v;
    }
    return R"({"items":[)" + item.dump() + "]}";
}

TEST(ReplyDecoding, AcceptsExactlyTheContract) {
    struct Case {
        std::string json;
        bool decodes;
    };
    const std::string scope = R"("answer_scope":{"request_memory_id":"a","request_quote":"b","requested_outcome":"c","answered_outcome":"d"})";
    const Case cases[] = {
        {R"({"items":[]})", true},
        {R"({"suggestion":{"kind":"next_step","title":"t","message":"m","reason":"r","related_stable_keys":[],"evidence_memory_ids":[]}})", false},
        {entry(R"("confidence":1)"), true},
        {entry(R"("confidence":"0.85")"), false},
        {entry("", "confidence"), false},
        {entry(R"("confidence":null)"), false},
        {entry(R"("status":"Progressing")"), false},
        {entry(R"("status":"shelved")"), false},
        {entry(R"("status":"paused")"), true},
        {entry(R"("due_at":null)"), true},
        {entry(R"("due_at":20260302)"), false},
        {entry(R"("activity_ids_by_memory":"none")"), true},
        {entry(R"("activity_ids_by_memory":{"x":[1]})"), true},
        {entry(R"("state_evidence":{"kind":"done","quote":"q","memory_id":"m"})"), false},
        {entry(R"("state_evidence":{"kind":"completed","quote":"q"})"), false},
        {entry(R"("state_evidence":{"kind":"reopened","quote":"q","memory_id":"m"})"), true},
        {entry(R"("state_evidence":{"kind":"completed","quote":"q","memory_id":"m",)" + scope + "}"), true},
        {entry(R"("state_evidence":{"kind":"completed","quote":"q","memory_id":"m","answer_scope":{"request_memory_id":"a"}})"), false},
        {entry(R"("latest_evidence":[{"source_event_ids":["e"]}])"), false},
        {entry(R"("latest_evidence":[{"source_event_ids":["e"],"field":"f"}])"), true},
        {entry(R"("goal_review":"kept","goal_unknown_reason":7,"extra":{"deep":[]})"), true},
        {entry(R"("evidence_memory_ids":"m1")"), false},
        {entry(R"("title":null)"), false},
        {entry(R"("list_content":17)"), true},  // list content is read leniently
        {entry(R"("goal":{"action":"establish"})"), false},
        {R"({"items":[],"suggestion":null,"organization_changes":null})", true},
        {R"({"items":[],"organization_changes":[{"source_key":"a"}]})", false},
        {R"({"items":[],"suggestion":{"kind":"next_step","title":"t","message":"m","reason":"r","evidence_memory_ids":[]}})", false},
        {R"({"items":[],"suggestion":{"kind":"anything","title":"t","message":"m","reason":"r","related_stable_keys":[],"evidence_memory_ids":[]}})", true},
        {R"({"items":{}})", false},
        {R"([{"items":[]}])", false},
    };
    for (const Case& c : cases) {
        bool decoded = true;
        try {
            Parser::decodeEnvelope(c.json);
        } catch (const DecodingError&) {
            decoded = false;
        }
        EXPECT_EQ(decoded, c.decodes) << c.json;
    }
}

TEST(ReplyDecoding, KeepsTextsAsWrittenAndReadsActivityLeniently) {
    const auto envelope = Parser::decodeEnvelope(entry(R"("title":"  标题 ","activity_ids_by_memory":"none")"));
    ASSERT_EQ(envelope.items.size(), 1u);
    EXPECT_EQ(envelope.items[0].title, "  标题 ");
    ASSERT_TRUE(envelope.items[0].activitySelection.has_value());
    EXPECT_TRUE(envelope.items[0].activitySelection->values.empty());
    EXPECT_EQ(envelope.items[0].status, ActiveWorkReplyStatus::progressing);
}

TEST(ReplyFields, NormalizeKey) {
    EXPECT_EQ(Parser::normalizeKey("  ", "Weekly Report_2"), "weekly-report-2");
    EXPECT_EQ(Parser::normalizeKey("--", "!!"), "work-item");
    EXPECT_EQ(Parser::normalizeKey("Q3 周报 / 图表", "x"), "q3-周报-图表");
    EXPECT_EQ(Parser::normalizeKey(std::string(100, 'a'), "x"), std::string(80, 'a'));
}

TEST(ReplyFields, CleanedOptionalAndParseDate) {
    EXPECT_EQ(Parser::cleanedOptional(std::nullopt, 5), std::nullopt);
    EXPECT_EQ(Parser::cleanedOptional(std::string(" \n "), 5), std::nullopt);
    EXPECT_EQ(Parser::cleanedOptional(std::string(" 王经理的周报 "), 3), "王经理");

    struct Case {
        const char* text;
        std::optional<Timestamp> date;
    };
    const Case dates[] = {
        {"2026-03-02T10:00:00Z", utc("2026-03-02T10:00:00Z")},
        {"2026-03-02T18:00:00+08:00", utc("2026-03-02T10:00:00Z")},
        {"2026-03-02", std::nullopt},
        {"2026-03-02T10:00:00.5Z", std::nullopt},
        {"明天", std::nullopt},
    };
    for (const Case& c : dates) EXPECT_EQ(Parser::parseDate(std::string(c.text)), c.date) << c.text;
    EXPECT_EQ(Parser::parseDate(std::nullopt), std::nullopt);
}

TEST(ReplyFields, NormalizedStatusBelievesRiskOnlyOnEvidence) {
    using S = ActiveWorkItemStatus;
    const Timestamp now = generatedAt();
    struct Case {
        S status;
        const char* milestone;
        std::optional<Timestamp> due;
        std::optional<std::string> blocker;
        S expected;
    };
    const Case cases[] = {
        {S::progressing, "Report is OVERDUE", std::nullopt, std::nullopt, S::atRisk},
        {S::waiting, "整理", std::nullopt, std::string("可能延期"), S::atRisk},
        {S::progressing, "整理", now, std::nullopt, S::atRisk},
        {S::waiting, "整理", now.addingSeconds(1), std::nullopt, S::waiting},
        {S::atRisk, "整理", std::nullopt, std::nullopt, S::progressing},
        {S::toResume, "整理", std::nullopt, std::nullopt, S::progressing},
        {S::paused, "整理", std::nullopt, std::nullopt, S::progressing},
        {S::shelved, "整理", std::nullopt, std::nullopt, S::shelved},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Parser::normalizedStatus(c.status, c.milestone, c.due, c.blocker, std::nullopt, now, now),
                  c.expected)
            << c.milestone;
    EXPECT_EQ(Parser::normalizedStatus(S::progressing, "整理", std::nullopt, std::nullopt,
                                       std::string("Delivery at risk"), now, now),
              S::atRisk);
}

TEST(ReplyFields, BestPreviousMatchTakesTheEarlierOfEqualScores) {
    std::vector<ActiveWorkItem> previous(3);
    previous[0].title = "alpha beta gamma delta";
    previous[1].title = "alpha beta gamma delta epsilon";
    previous[2].title = "alpha beta gamma delta zeta";
    // Reply tokens {alpha beta gamma delta eta}: [0] scores 4/5, [1] and [2] 4/6 each.
    EXPECT_EQ(Parser::bestPreviousMatch("Alpha beta gamma delta eta", previous), &previous[0]);
    previous[0].title = "unrelated";
    EXPECT_EQ(Parser::bestPreviousMatch("Alpha beta gamma delta eta", previous), &previous[1]);
    EXPECT_EQ(Parser::bestPreviousMatch("alpha", previous), nullptr);
    EXPECT_EQ(Parser::bestPreviousMatch("!!", previous), nullptr);
}

}  // namespace
}  // namespace quenby::testing
