#include <gtest/gtest.h>

#include "EvidenceTestSupport.h"
#include "QuenbyCore/memory/evidence/MemoryActivityTextSharing.h"

namespace quenby {
namespace {

using evidence_testing::repeated;
using Reason = MemoryActivityTextSharing::DecodingError::Reason;

std::string lines(const std::vector<EvidenceFields>& records) {
    std::string out;
    for (const auto& r : records) out += (out.empty() ? "" : "\n") + MemoryPromptBuilder::evidenceRecordLine(r);
    return out;
}

TEST(ActivityTextSharingTest, ExplanationIsFixed) {
    EXPECT_EQ(MemoryActivityTextSharing::formatExplanation().size(), 621u);
    EXPECT_EQ(std::count(MemoryActivityTextSharing::formatExplanation().begin(),
                         MemoryActivityTextSharing::formatExplanation().end(), '\n'),
              6);
    EXPECT_EQ((MemoryActivityTextSharing::Representation{"x", 1, 2}.formatPrefix().size()), 623u);
    EXPECT_EQ(MemoryActivityTextSharing::Representation::literal("x").formatPrefix(), "");
}

TEST(ActivityTextSharingTest, NothingRepeatedStaysLiteral) {
    const std::string text = lines({{{"id", "1"}, {"typed_text", repeated("a", 200)}}, {{"id", "2"}}});
    EXPECT_EQ(MemoryActivityTextSharing::encode(text), MemoryActivityTextSharing::Representation::literal(text));
    // 79 scalars repeated ten times are never shared.
    std::vector<EvidenceFields> short79(10, EvidenceFields{{"typed_text", repeated("b", 79)}});
    EXPECT_EQ(MemoryActivityTextSharing::encode(lines(short79)).referenceCount, 0);
}

TEST(ActivityTextSharingTest, SharesLaterOccurrencesAndRoundTrips) {
    const std::string big = repeated("共享文本/", 200);  // 1,000 scalars
    std::vector<EvidenceFields> records;
    for (int i = 1; i <= 9; ++i) records.push_back({{"id", std::to_string(i)}});
    records[2]["editor_value"] = big;
    records[2]["typed_text"] = big;
    records[8]["typed_text"] = big;
    const std::string text = lines(records);
    const auto shared = MemoryActivityTextSharing::encode(text);
    EXPECT_EQ(shared.sharedStringCount, 1);
    EXPECT_EQ(shared.referenceCount, 2);
    const auto out = MemoryActivityTextSharing::decode(shared.activity);
    EXPECT_EQ(out, records);
    EXPECT_NE(shared.activity.find(R"("_record":"e3")"), std::string::npos);
    EXPECT_NE(shared.activity.find(R"({"id":"9","typed_text":{"_text_ref":"e3.editor_value"}})"), std::string::npos);
    EXPECT_NE(shared.activity.find(R"("typed_text":{"_text_ref":"e3.editor_value"})"), std::string::npos);
}

TEST(ActivityTextSharingTest, SharingMustPayForTheExplanation) {
    // Two copies of 100 scalars save less than the 623-character explanation.
    const std::string text = lines({{{"typed_text", repeated("x", 100)}}, {{"typed_text", repeated("x", 100)}}});
    EXPECT_EQ(MemoryActivityTextSharing::encode(text).referenceCount, 0);
}

TEST(ActivityTextSharingTest, IrregularTextStaysLiteral) {
    const std::string big = repeated("y", 1000);
    const std::string good = lines({{{"typed_text", big}}, {{"typed_text", big}}});
    ASSERT_GT(MemoryActivityTextSharing::encode(good).referenceCount, 0);
    for (const std::string& text : {good + "\n", good + "\n\n", "\n" + good,
                                    good + "\n" + R"({"_record":"e3"})", good + "\n" + R"({"n":1})",
                                    good + "\n" + R"({"typed_text":"a/b"})"})
        EXPECT_EQ(MemoryActivityTextSharing::encode(text).referenceCount, 0) << text.substr(text.size() - 20);
    EXPECT_EQ(MemoryActivityTextSharing::encode("").activity, "");
}

TEST(ActivityTextSharingTest, DecodingErrors) {
    struct Case {
        std::string text;
        Reason reason;
    };
    const std::string value = repeated("v", 90);
    const Case cases[] = {
        {R"({"_record":"e2","typed_text":"a"})", Reason::invalidLabel},
        {R"({"_record":3})", Reason::invalidLabel},
        {R"({"a":"1"})" "\n" R"({"b":"2"})" "\n" R"({"typed_text":{"_text_ref":"e5.typed_text"}})",
         Reason::invalidReference},
        {R"({"_record":"e1","typed_text":"a"})" "\n" R"({"window":{"_text_ref":"e1.typed_text"}})",
         Reason::invalidReference},
        {R"({"_record":"e1","typed_text":"a","editor_value":{"_text_ref":"e1.typed_text"}})" "\n"
         R"({"selected_text":{"_text_ref":"e1.editor_value"}})",
         Reason::invalidReference},
        {R"({"_record":"e1","typed_text":"a"})" "\n" R"({"typed_text":{"_text_ref":"e1.typed.text"}})",
         Reason::invalidReference},
        {R"({"_record":"e1","typed_text":"a"})" "\n" R"({"typed_text":{"_text_ref":"e1.window"}})",
         Reason::invalidReference},
        {R"({"typed_text":5})", Reason::invalidReference},
        {R"({"_text_ref":"e1.typed_text"})", Reason::malformedRecord},
        {R"([1])", Reason::malformedRecord},
    };
    for (const auto& c : cases) {
        try {
            MemoryActivityTextSharing::decode(c.text);
            ADD_FAILURE() << c.text;
        } catch (const MemoryActivityTextSharing::DecodingError& e) {
            EXPECT_EQ(e.reason(), c.reason) << c.text;
        }
    }
    EXPECT_THROW(MemoryActivityTextSharing::decode("7"), quenby::DecodingError);
    // A record may refer to itself.
    EXPECT_EQ(MemoryActivityTextSharing::decode(
                  R"({"_record":"e1","editor_value":"t","typed_text":{"_text_ref":"e1.editor_value"}})"),
              (std::vector<EvidenceFields>{{{"editor_value", "t"}, {"typed_text", "t"}}}));
}

}  // namespace
}  // namespace quenby
