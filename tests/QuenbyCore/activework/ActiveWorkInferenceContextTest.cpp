#include <gtest/gtest.h>

#include "QuenbyCore/activework/model/inference/ActiveWorkInferenceContext.h"
#include "QuenbyCore/foundation/Uuid.h"

using namespace quenby;

namespace {

const Timestamp kCutoff = Timestamp::fromWholeUnixSeconds(1'800'000'000);
const std::string kA = "0a1b2c3d-0000-4000-8000-00000000000a";
const std::string kB = "0a1b2c3d-0000-4000-8000-00000000000b";
const std::string kC = "0a1b2c3d-0000-4000-8000-00000000000c";

std::string upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

LatestObservationRecord record(std::vector<std::string> ids, double secondsBeforeCutoff) {
    return {std::move(ids),
            "legacy_event_excerpt",
            {{"time", formatISO8601(kCutoff.addingSeconds(-secondsBeforeCutoff))}, {"typed_text", "提交报销单到财务"}}};
}

}  // namespace

TEST(ActiveWorkInferenceContextTest, ResolvesOnlyExactlyOneCarriedRecordInsideTheWindow) {
    ActiveWorkInferenceContext context;
    context.cutoff = kCutoff;
    context.observations = {record({kA, kB, kC}, 10), record({kB}, 180), record({kC}, 0)};
    LatestObservationRecord fractional = record({"0a1b2c3d-0000-4000-8000-0000000000f1"}, 5);
    fractional.fields["time"] = "2027-01-15T08:00:02.5Z";
    context.observations.push_back(fractional);
    LatestObservationRecord untimed = record({"0a1b2c3d-0000-4000-8000-0000000000f2"}, 5);
    untimed.fields.erase("time");
    context.observations.push_back(untimed);

    struct Case {
        const char* name;
        std::vector<std::string> ids;
        std::string field;
        bool resolves;
    };
    const Case cases[] = {
        {"all three identifiers, upper case, other order", {upper(kC), kA, upper(kB)}, "typed_text", true},
        {"only some of an aggregate's identifiers", {kA, kB}, "typed_text", false},
        {"more identifiers than the record", {kA, kB, kC, "0a1b2c3d-0000-4000-8000-0000000000ff"}, "typed_text", false},
        {"empty identifier list", {}, "typed_text", false},
        {"an identifier that is not a UUID", {kB, "e1"}, "typed_text", false},
        {"the same identifier twice", {kB, upper(kB)}, "typed_text", false},
        {"time exactly 180 s before the cutoff", {kB}, "typed_text", true},
        {"time equal to the cutoff", {kC}, "typed_text", false},
        {"field differing in letter case", {kB}, "Typed_Text", false},
        {"the time field itself", {kB}, "time", true},
        {"missing field", {kB}, "window", false},
        {"time with a fraction of a second", {"0a1b2c3d-0000-4000-8000-0000000000f1"}, "typed_text", false},
        {"record without a time", {"0a1b2c3d-0000-4000-8000-0000000000f2"}, "typed_text", false},
    };
    for (const Case& c : cases) {
        const ActiveWorkObservationReference reference{c.ids, c.field};
        const auto evidence = context.resolve(reference);
        EXPECT_EQ(evidence.has_value(), c.resolves) << c.name;
        if (!evidence) continue;
        EXPECT_EQ(evidence->reference, reference) << c.name;  // as the agent gave it
        EXPECT_EQ(evidence->fieldSHA256, sha256Hex(evidence->quote)) << c.name;
    }

    const auto time = context.resolve({{kB}, "time"});
    ASSERT_TRUE(time);
    EXPECT_EQ(time->quote, formatISO8601(kCutoff.addingSeconds(-180)));
    EXPECT_EQ(static_cast<Timestamp>(time->observedAt), kCutoff.addingSeconds(-180));
}

TEST(ActiveWorkInferenceContextTest, TwoRecordsWithOneIdentifierSetOrNoRecordsResolveNothing) {
    ActiveWorkInferenceContext context;
    context.cutoff = kCutoff;
    EXPECT_FALSE(context.resolve({{kA}, "typed_text"}));
    context.observations = {record({kA}, 10), record({kA}, 20)};
    EXPECT_FALSE(context.resolve({{kA}, "typed_text"}));
}

TEST(ActiveWorkInferenceContextTest, EvidenceEncodesWithItsMixedKeyStyle) {
    ActiveWorkInferenceContext context;
    context.cutoff = kCutoff;
    context.observations = {record({kA}, 10)};
    const auto evidence = context.resolve({{kA}, "typed_text"});
    ASSERT_TRUE(evidence);
    const Json encoded = *evidence;
    EXPECT_EQ(encoded.size(), 4u);
    for (const char* key : {"fieldSHA256", "observedAt", "quote", "reference"}) EXPECT_TRUE(encoded.contains(key)) << key;
    EXPECT_TRUE(encoded["reference"].contains("source_event_ids"));
    EXPECT_TRUE(encoded["reference"].contains("field"));
    EXPECT_EQ(encoded.get<ActiveWorkObservationEvidence>(), *evidence);
}
