#include "QuenbyCore/memory/prompts/MemoryResponseParser.h"

#include <gtest/gtest.h>

#include "support/DeepJSON.h"

namespace quenby {
namespace {

namespace P = MemoryResponseParser;

const std::vector<std::string> kFallback{"Fallback"};
const char* kEvent1 = "11111111-1111-4111-8111-111111111111";
const char* kEvent2 = "22222222-2222-4222-8222-222222222222";

Uuid uuid(const char* text) { return *Uuid::parse(text); }

const std::string kDeepReply =
    R"({"title":"T","description":"D","body":"B","detail":)" + testing::nestedArrays() + "}";

struct ShapeCase {
    const char* name;
    std::string reply;
    bool structured;
    std::string body;
};

class ReplyShapes : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(ReplyShapes, LocatesTheObjectOrFallsBackToText) {
    const auto& c = GetParam();
    const auto parsed = P::parse(c.reply, kFallback);
    EXPECT_EQ(parsed.isStructured, c.structured) << c.reply;
    EXPECT_EQ(parsed.body, c.body);
    if (c.structured) {
        EXPECT_EQ(parsed.title, "T");
        EXPECT_EQ(parsed.description, "D");
    } else {
        EXPECT_FALSE(parsed.title);
        EXPECT_FALSE(parsed.description);
        EXPECT_FALSE(parsed.suggestion);
        EXPECT_EQ(parsed.applications, kFallback);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Parser, ReplyShapes,
    ::testing::Values(
        ShapeCase{"plain", R"({"title":"T","description":"D","body":"B"})", true, "B"},
        ShapeCase{"fenceWithProse",
                  "Here is the summary:\n```json\n{\"title\":\" T \",\"description\":\"D\",\"body\":\"  B \\n\"}\n```\nDone.",
                  true, "B"},
        ShapeCase{"rawLineBreakAndQuoteInWord",
                  "{\"title\":\"T\",\"description\":\"D\",\"body\":\"line one\nsays \"hi\"there\"}", true,
                  "line one\nsays \"hi\"there"},
        ShapeCase{"quoteThenCommaThenLetterIsText",
                  "{\"title\":\"T\",\"description\":\"D\",\"body\":\"a \"b\", c\"}", true, "a \"b\", c"},
        ShapeCase{"backslashBeforeLetter",
                  "{\"title\":\"T\",\"description\":\"D\",\"body\":\"C:\\Users\\x\nnext\"}", true,
                  "C:\\Users\\x\nnext"},
        ShapeCase{"trailingCommas", "{\"title\":\"T\",\"description\":\"D\",\"applications\":[\"A\",],\"body\":\"B\" ,\n}",
                  true, "B"},
        ShapeCase{"commaInsideStringKept", "{\"title\":\"T\",\"description\":\"D\",\"body\":\"x,}\",}", true, "x,}"},
        ShapeCase{"wrappedAsJSONString", R"("{\"title\":\"T\",\"description\":\"D\",\"body\":\"B\"}")", true, "B"},
        ShapeCase{"wrappedTwice", R"("\"{\\\"title\\\":\\\"T\\\",\\\"description\\\":\\\"D\\\",\\\"body\\\":\\\"B\\\"}\"")",
                  true, "B"},
        ShapeCase{"crlfInsideString", "{\"title\":\"T\",\"description\":\"D\",\"body\":\"a\r\nb\"}", true, "a\r\nb"},
        ShapeCase{"titleNumber", R"({"title":5,"description":"D","body":"B"})", false,
                  R"({"title":5,"description":"D","body":"B"})"},
        ShapeCase{"bodyNull", R"({"title":"T","description":"D","body":null})", false,
                  R"({"title":"T","description":"D","body":null})"},
        ShapeCase{"suggestionWithoutName",
                  R"({"title":"T","description":"D","suggestion":{"type":"a","description":"c"},"body":"B"})", false,
                  R"({"title":"T","description":"D","suggestion":{"type":"a","description":"c"},"body":"B"})"},
        ShapeCase{"blankTitle", R"({"title":"  ","description":"D","body":"B"})", false,
                  R"({"title":"  ","description":"D","body":"B"})"},
        ShapeCase{"blankBody", R"({"title":"T","description":"D","body":" \n"})", false,
                  R"({"title":"T","description":"D","body":" \n"})"},
        ShapeCase{"arrayTopLevel", R"([{"title":"T"}])", false, R"([{"title":"T"}])"},
        // Nested too deep to copy, so malformed, however the reply is sliced or repaired.
        ShapeCase{"nestedTooDeep", kDeepReply, false, kDeepReply},
        ShapeCase{"empty", "  \n ", false, ""},
        ShapeCase{"onlyFence", "```", false, ""},
        ShapeCase{"proseInFence", "```markdown\n  Worked on the plan.\n\n- item\n```", false,
                  "Worked on the plan.\n\n- item"},
        ShapeCase{"proseInFenceCRLF", "```text\r\nHello\r\n```\r\n", false, "Hello"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MemoryResponseParser, ApplicationsAndSuggestion) {
    struct Case {
        const char* applications;  // JSON fragment or nullptr for absent
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {nullptr, kFallback},
        {"null", kFallback},
        {R"(["", ""])", kFallback},
        {R"(["Mail", "", " "])", {"Mail", " "}},
    };
    for (const auto& c : cases) {
        std::string reply = R"({"title":"T","description":"D","body":"B")";
        if (c.applications) reply += std::string(",\"applications\":") + c.applications;
        reply += R"(,"suggestion":{"type":"app","name":"N","description":"X","extra":1}})";
        const auto parsed = P::parse(reply, kFallback);
        ASSERT_TRUE(parsed.isStructured) << reply;
        EXPECT_EQ(parsed.applications, c.expected) << reply;
        EXPECT_EQ(parsed.suggestion, (MemorySuggestion{"app", "N", "X"}));
    }
    EXPECT_FALSE(P::parse(R"({"title":"T","description":"D","body":"B","suggestion":null})", {}).suggestion);
    EXPECT_FALSE(P::parse(R"({"title":"T","description":"D","body":"B","applications":"Mail"})", {}).isStructured);
}

std::string activity(const std::string& ids, const std::string& title = "Work") {
    return R"({"title":")" + title + R"(","summary":"S","source_event_ids":)" + ids + "}";
}

TEST(MemoryResponseParser, WorkActivitiesAreJudgedOneByOneAndLimited) {
    std::string list = "[";
    for (int i = 0; i < 30; ++i) {
        if (i > 0) list += ",";
        list += activity(std::string("[\"") + kEvent1 + "\"]", "A" + std::to_string(i));
    }
    list += "]";
    const auto parsed =
        P::parse(R"({"title":"T","description":"D","body":"B","work_activities":)" + list + "}", {});
    ASSERT_EQ(parsed.workActivities.size(), 24u);
    EXPECT_EQ(parsed.workActivities.front().title, "A0");
    EXPECT_EQ(parsed.workActivities.back().title, "A23");

    // Bad elements are dropped alone; a lower-case identifier is read.
    const std::string mixed = "[\"oops\"," + activity("[\"not-an-id\"]") + "," +
                              R"({"title":"T","source_event_ids":[]})" + "," +
                              activity(std::string("[\"") + "22222222-2222-4222-8222-222222222222" + "\",\"" +
                                       "11111111-1111-4111-8111-111111111111" + "\"]") +
                              "]";
    const auto second =
        P::parse(R"({"title":"T","description":"D","body":"B","work_activities":)" + mixed + "}", {});
    ASSERT_EQ(second.workActivities.size(), 1u);
    EXPECT_EQ(second.workActivities[0].sourceEventIDs, (std::vector<Uuid>{uuid(kEvent2), uuid(kEvent1)}));

    // A wrong container type only empties the list.
    const auto third = P::parse(R"({"title":"T","description":"D","body":"B","work_activities":{}})", {});
    EXPECT_TRUE(third.isStructured);
    EXPECT_TRUE(third.workActivities.empty());
}

TEST(MemoryResponseParser, ReferencesResolveThroughTheMap) {
    const std::map<std::string, Uuid> map{{"e1", uuid(kEvent1)}, {"e2", uuid(kEvent2)}};
    const std::string reply = R"({"title":"T","description":"D","body":"B","work_activities":[)" +
                              activity(R"(["e2","e1","e2"])", "Kept") + "," + activity(R"(["e1","e9"])", "Dropped") +
                              "," + activity("[]", "Empty") + "," + activity(std::string("[\"") + kEvent1 + "\"]", "Raw") +
                              R"(],"marker_contexts":[{"marker_id":"K1","observation":"  seen \n","source_event_ids":["e1"]},)"
                              R"({"marker_id":"K2","observation":"x","source_event_ids":["zz"]}]})";
    const auto parsed = P::parse(reply, {}, map);
    ASSERT_EQ(parsed.workActivities.size(), 2u);
    EXPECT_EQ(parsed.workActivities[0].title, "Kept");
    EXPECT_EQ(parsed.workActivities[0].sourceEventIDs, (std::vector<Uuid>{uuid(kEvent2), uuid(kEvent1), uuid(kEvent2)}));
    EXPECT_EQ(parsed.workActivities[1].title, "Empty");
    ASSERT_EQ(parsed.markerContexts.size(), 1u);
    EXPECT_EQ(parsed.markerContexts[0], (MemoryMarkerContextCandidate{"K1", "seen", {uuid(kEvent1)}}));
}

TEST(MemoryResponseParser, MarkerContextLimits) {
    auto refs = [](int n) {
        std::string s = "[";
        for (int i = 0; i < n; ++i) s += std::string(i ? "," : "") + "\"" + kEvent1 + "\"";
        return s + "]";
    };
    const std::string reply = R"({"title":"T","description":"D","body":"B","marker_contexts":[)"
                              R"({"marker_id":"K1","observation":"a","source_event_ids":)" +
                              refs(32) + R"(},{"marker_id":"K2","observation":"b","source_event_ids":)" + refs(33) +
                              R"(},{"marker_id":"K3","observation":"","source_event_ids":[]},)"
                              R"({"marker_id":4,"observation":"c","source_event_ids":[]}]})";
    const auto parsed = P::parse(reply, {});
    ASSERT_EQ(parsed.markerContexts.size(), 2u);
    EXPECT_EQ(parsed.markerContexts[0].reference, "K1");
    EXPECT_EQ(parsed.markerContexts[0].sourceEventIDs.size(), 32u);
    EXPECT_EQ(parsed.markerContexts[1], (MemoryMarkerContextCandidate{"K3", "", {}}));

    // One element that is not an object voids the whole marker list, while the
    // same fault in the activities loses one element only.
    const auto mixed = P::parse(
        R"({"title":"T","description":"D","body":"B","marker_contexts":["K1",{"marker_id":"K2","observation":"b","source_event_ids":[]}],)"
        R"("work_activities":["x",{"title":"W","summary":"S","source_event_ids":[]}]})",
        {});
    EXPECT_TRUE(mixed.markerContexts.empty());
    EXPECT_EQ(mixed.workActivities.size(), 1u);
}

TEST(MemoryResponseParser, Repairs) {
    EXPECT_EQ(P::escapingUnescapedStringQuotes("{\"a\":\"x\"y\"}"), "{\"a\":\"x\\\"y\"}");
    EXPECT_EQ(P::escapingUnescapedStringQuotes("{\"a\":\"1\t2\\q\"}"), "{\"a\":\"1\\t2\\\\q\"}");
    EXPECT_EQ(P::escapingUnescapedStringQuotes("{\"a\":\"x\\"), "{\"a\":\"x\\\\");
    EXPECT_EQ(P::removingTrailingCommas("[1, 2 ,\n ] {\"a\":\"b,}\",}"), "[1, 2 \n ] {\"a\":\"b,}\"}");
    EXPECT_EQ(P::removingTrailingCommas("[1,"), "[1,");
    EXPECT_EQ(P::strippedMarkdownFence("```\n```"), "");
}

TEST(MemoryResponseParser, InvalidUTF8NeverThrows) {
    const std::string reply = "{\"title\":\"T\xff\",\"description\":\"D\",\"body\":\"B\"}";
    const auto parsed = P::parse(reply, {});
    EXPECT_TRUE(parsed.isStructured);
    EXPECT_EQ(parsed.title, "T\xEF\xBF\xBD");
}

}  // namespace
}  // namespace quenby
