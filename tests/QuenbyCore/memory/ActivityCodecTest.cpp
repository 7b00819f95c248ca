#include <gtest/gtest.h>

#include "EvidenceTestSupport.h"
#include "QuenbyCore/memory/evidence/MemoryActivityCodec.h"

namespace quenby {
namespace {

using Reason = MemoryActivityCodec::DecodingError::Reason;

EvidenceFields rec(const std::string& id, const std::string& app = "Mail", const std::string& window = "Inbox") {
    return {{"id", id}, {"app", app}, {"bundle", "com.example.mail"}, {"window", window}, {"kind", "mouse.click"}};
}

TEST(ActivityCodecTest, DistinctPlacesStayPlain) {
    const std::vector<EvidenceFields> records{rec("1", "A"), rec("2", "B"), {{"id", "3"}}};
    std::string plain;
    for (const auto& r : records) plain += (plain.empty() ? "" : "\n") + MemoryActivityCodec::encode(r);
    EXPECT_EQ(MemoryActivityCodec::pack(records), plain);
}

TEST(ActivityCodecTest, RepeatedPlacesShareADefinitionWhenCheaper) {
    const std::vector<EvidenceFields> records{rec("1"), rec("2"), rec("3")};
    EXPECT_EQ(MemoryActivityCodec::pack(records),
              R"({"app":"Mail","bundle":"com.example.mail","context_definition":"c1","window":"Inbox"})"
              "\n"
              R"({"context_ref":"c1","id":"1","kind":"mouse.click"})"
              "\n"
              R"({"context_ref":"c1","id":"2","kind":"mouse.click"})"
              "\n"
              R"({"context_ref":"c1","id":"3","kind":"mouse.click"})");
    EXPECT_EQ(MemoryActivityCodec::decode(MemoryActivityCodec::pack(records)), records);
}

TEST(ActivityCodecTest, SmallContextIsNotWorthADefinitionUntilItRepeats) {
    const EvidenceFields small{{"app", "A"}, {"k", "v"}};
    EXPECT_EQ(MemoryActivityCodec::pack({small, small}), "{\"app\":\"A\",\"k\":\"v\"}\n{\"app\":\"A\",\"k\":\"v\"}");
    // 56 characters a line against a 74-character definition and 28-character references.
    const EvidenceFields wide{{"app", evidence_testing::repeated("n", 37)}, {"k", "v"}};
    EXPECT_EQ(MemoryActivityCodec::Encoder({wide, wide}).definitionLines().size(), 0u);
    EXPECT_EQ(MemoryActivityCodec::Encoder({wide, wide, wide}).definitionLines().size(), 1u);
}

TEST(ActivityCodecTest, LabelsCountOnlyAcceptedDefinitions) {
    // "A" sorts before "Mail": its group is visited first and rejected.
    const EvidenceFields tiny{{"app", "A"}};
    const std::vector<EvidenceFields> records{tiny, tiny, rec("1"), rec("2"), rec("3")};
    MemoryActivityCodec::Encoder encoder(records);
    ASSERT_EQ(encoder.definitionLines().size(), 1u);
    EXPECT_NE(encoder.definitionLines()[0].find("\"context_definition\":\"c1\""), std::string::npos);
    EXPECT_NE(encoder.definitionLines()[0].find("Mail"), std::string::npos);
    // Records outside the encoder's input may refer to its definitions.
    EXPECT_EQ(encoder.record(rec("9")), R"({"context_ref":"c1","id":"9","kind":"mouse.click"})");
    EXPECT_EQ(MemoryActivityCodec::decode(encoder.render(records)), records);
}

TEST(ActivityCodecTest, DecodingErrors) {
    struct Case {
        std::string text;
        Reason reason;
    };
    const std::string def = R"({"app":"A","context_definition":"c1"})";
    const Case cases[] = {
        {R"({"context_ref":"c2","id":"1"})" "\n" R"({"app":"B","context_definition":"c2"})", Reason::unknownContext},
        {def + "\n" + def, Reason::invalidContext},
        {R"({"app":"A","context_definition":"c1","id":"x"})", Reason::invalidContext},
        {R"({"context_definition":"c1"})", Reason::invalidContext},
        {R"({"app":"A","context_definition":""})", Reason::invalidContext},
        {def + "\n" + R"({"app":"B","context_ref":"c1"})", Reason::conflictingContext},
        {R"({"id":1})", Reason::malformedRecord},
        {R"(["a"])", Reason::malformedRecord},
    };
    for (const auto& c : cases) {
        try {
            MemoryActivityCodec::decode(c.text);
            ADD_FAILURE() << c.text;
        } catch (const MemoryActivityCodec::DecodingError& e) {
            EXPECT_EQ(e.reason(), c.reason) << c.text;
        }
    }
    EXPECT_THROW(MemoryActivityCodec::decode("\"just a string\""), quenby::DecodingError);
    EXPECT_THROW(MemoryActivityCodec::decode("{not json"), quenby::DecodingError);
    // Context fields the definition lacks may appear on the line; blank lines are ignored.
    EXPECT_EQ(MemoryActivityCodec::decode(def + "\n\n" + R"({"context_ref":"c1","url":"u"})" + "\n{}"),
              (std::vector<EvidenceFields>{{{"app", "A"}, {"url", "u"}}, {}}));
}

}  // namespace
}  // namespace quenby
