// Every reply fixture parsed against the shared world, compared with the
// items, completions and bookkeeping that expected.json states for it.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>

#include "ReplyWorld.h"
#include "support/SourcePath.h"

namespace quenby::testing {
namespace {

std::string readFixture(const std::string& name) {
    std::ifstream file(fixture("activework-reply/" + name), std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

std::string describe(const ActiveWorkItem& item) {
    return item.stableKey + " " + rawValue(item.status);
}

Uuid memoryNamed(const std::string& name) {
    static const std::map<std::string, Uuid> names{{"M0", kM0}, {"M1", kM1}, {"M2", kM2}, {"M3", kM3}, {"M4", kM4}};
    return names.at(name);
}

const ActiveWorkItem* itemWithKey(const std::vector<ActiveWorkItem>& items, const std::string& key) {
    auto it = std::find_if(items.begin(), items.end(), [&](const ActiveWorkItem& i) { return i.stableKey == key; });
    return it == items.end() ? nullptr : &*it;
}

std::vector<std::string> strings(const Json& c, const char* key) {
    return c.contains(key) ? c[key].get<std::vector<std::string>>() : std::vector<std::string>{};
}

Json section(const Json& c, const char* key) { return c.contains(key) ? c[key] : Json::object(); }

class ReplyFixture : public ::testing::TestWithParam<size_t> {
public:
    static const Json& cases() {
        static const Json all = parseJSON(readFixture("expected.json"))["cases"];
        return all;
    }
};

TEST_P(ReplyFixture, MapsToExpectedSnapshotAndBookkeeping) {
    const Json& c = cases()[GetParam()];
    const std::string reply = c["reply"].get<std::string>();
    SCOPED_TRACE(reply + " " + c.dump());
    ActiveWorkResponseParser::Inputs in =
        worldInputs(c.value("context", false), c.value("previous", true), c.value("memories", true));
    if (c.contains("protectedUntil"))
        for (const auto& [key, time] : c["protectedUntil"].items())
            in.completionProtectionCutoffs[key] = utc(time.get<std::string>().c_str());
    const std::string text = readFixture(reply);
    ASSERT_FALSE(text.empty());

    if (c.contains("error")) {
        try {
            ActiveWorkResponseParser::parseResult(text, in);
            FAIL() << "parsed";
        } catch (const ActiveWorkInferenceError& e) {
            const std::string expected = c["error"].get<std::string>();
            EXPECT_EQ(e, expected == "invalidResponse" ? ActiveWorkInferenceError::invalidResponse()
                                                       : ActiveWorkInferenceError::noEvidenceBackedItems());
        }
        return;
    }

    const ActiveWorkInferenceResult result = ActiveWorkResponseParser::parseResult(text, in);
    std::vector<std::string> items;
    for (const ActiveWorkItem& item : result.snapshot.workItems) items.push_back(describe(item));
    EXPECT_EQ(items, strings(c, "items"));
    std::vector<std::string> completions;
    for (const ActiveWorkItem& item : result.inferredCompletions) completions.push_back(item.stableKey);
    EXPECT_EQ(completions, strings(c, "completions"));
    EXPECT_EQ(result.reconciledStableKeys, strings(c, "reconciled"));
    EXPECT_EQ(result.unreconciledStableKeys, strings(c, "unreconciled"));

    std::map<std::string, std::vector<Uuid>> unresolved;
    if (c.contains("unresolved"))
        for (const auto& [key, names] : c["unresolved"].items())
            for (const auto& name : names) unresolved[key].push_back(memoryNamed(name.get<std::string>()));
    const Json unresolvedSection = section(c, "unresolved");
    for (const auto& [key, names] : unresolvedSection.items()) unresolved.try_emplace(key);
    EXPECT_EQ(result.unresolvedEvidenceByKey, unresolved);

    const ActiveWorkSnapshot previous = worldPrevious();
    for (const auto& key : strings(c, "keepsPreviousID")) {
        const ActiveWorkItem* item = itemWithKey(result.snapshot.workItems, key);
        ASSERT_NE(item, nullptr) << key;
        EXPECT_EQ(item->id, itemWithKey(previous.workItems, key)->id) << key;
    }
    for (const auto& key : strings(c, "keepsPreviousProposal")) {
        const ActiveWorkItem* item = itemWithKey(result.snapshot.workItems, key);
        ASSERT_NE(item, nullptr) << key;
        EXPECT_EQ(item->organizationProposal, itemWithKey(previous.workItems, key)->organizationProposal) << key;
    }
    for (const auto& key : strings(c, "dropsProposal")) {
        const ActiveWorkItem* item = itemWithKey(result.snapshot.workItems, key);
        ASSERT_NE(item, nullptr) << key;
        EXPECT_FALSE(item->organizationProposal.has_value()) << key;
    }
    const Json milestonesSection = section(c, "milestones");
    for (const auto& [key, milestone] : milestonesSection.items()) {
        const ActiveWorkItem* item = itemWithKey(result.snapshot.workItems, key);
        ASSERT_NE(item, nullptr) << key;
        EXPECT_EQ(item->currentMilestone, milestone.get<std::string>()) << key;
    }
    const Json activitySection = section(c, "activity");
    for (const auto& [key, time] : activitySection.items()) {
        const ActiveWorkItem* item = itemWithKey(result.snapshot.workItems, key);
        ASSERT_NE(item, nullptr) << key;
        EXPECT_EQ(formatISO8601(item->lastMeaningfulActivityAt), time.get<std::string>()) << key;
    }
    const Json confidenceSection = section(c, "confidence");
    for (const auto& [key, confidence] : confidenceSection.items()) {
        const ActiveWorkItem* item = itemWithKey(result.snapshot.workItems, key);
        ASSERT_NE(item, nullptr) << key;
        EXPECT_DOUBLE_EQ(item->confidence, confidence.get<double>()) << key;
    }
    const Json latestEvidenceSection = section(c, "latestEvidence");
    for (const auto& [key, count] : latestEvidenceSection.items()) {
        const ActiveWorkItem* item = itemWithKey(result.snapshot.workItems, key);
        ASSERT_NE(item, nullptr) << key;
        ASSERT_TRUE(item->latestEvidence.has_value()) << key;
        EXPECT_EQ(item->latestEvidence->size(), count.get<size_t>()) << key;
    }

    // What every successful parse promises of its snapshot.
    EXPECT_EQ(result.snapshot.schemaVersion, 8);
    EXPECT_EQ(result.snapshot.providerID, "local-agent");
    EXPECT_FALSE(result.snapshot.inferenceCoverage.has_value());
    EXPECT_TRUE(result.markerReviews.empty());
    for (const ActiveWorkItem& item : result.snapshot.workItems) {
        EXPECT_NE(item.status, ActiveWorkItemStatus::toResume) << item.stableKey;
        EXPECT_NE(item.status, ActiveWorkItemStatus::paused) << item.stableKey;
        EXPECT_NE(item.status, ActiveWorkItemStatus::shelved) << item.stableKey;
    }
}

INSTANTIATE_TEST_SUITE_P(Replies, ReplyFixture, ::testing::Range<size_t>(0, ReplyFixture::cases().size()),
                         [](const ::testing::TestParamInfo<size_t>& info) {
                             std::string name = std::to_string(info.param) + "_" +
                                                ReplyFixture::cases()[info.param]["reply"].get<std::string>();
                             for (char& ch : name)
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return name;
                         });

}  // namespace
}  // namespace quenby::testing
