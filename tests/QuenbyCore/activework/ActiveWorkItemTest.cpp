#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "QuenbyCore/activework/model/ActiveWorkItem.h"

using namespace quenby;

namespace {

ActiveWorkEvidence evidence(const Uuid& memory, std::string path, std::vector<std::string> segments,
                            std::optional<std::vector<std::string>> activities = std::nullopt) {
    return ActiveWorkEvidence::make(memory, std::move(path), Timestamp::fromWholeUnixSeconds(100),
                                    Timestamp::fromWholeUnixSeconds(700), "t", "d", std::move(segments), 3,
                                    std::move(activities));
}

WorkContextTarget target(std::string destination, std::string title) {
    return WorkContextTarget::make(WorkContextTargetKind::webPage, title, std::move(destination), std::nullopt,
                                   std::nullopt, std::nullopt, Timestamp::fromWholeUnixSeconds(5));
}

ActiveWorkItem fields() {
    ActiveWorkItem item;
    item.id = Uuid::random();
    item.title = "Release";
    item.currentMilestone = "m";
    item.lastMeaningfulActivityAt = Timestamp::fromUnixSeconds(1000.9);
    item.confidence = 0.5;
    return item;
}

}  // namespace

TEST(StableKey, NormalisationTable) {
    const std::string hundred(100, 'A');
    const std::string seventyNine(79, 'b');
    struct Case {
        std::string key;
        std::string title;
        std::string expected;
    } cases[] = {
        {"", "  Fix Login: API two ", "fix-login-api-two"},
        {"   ", "Fix Login: API two", "fix-login-api-two"},
        {"Alpha_Beta", "x", "alpha-beta"},
        {"项目 发布", "x", "项目-发布"},
        {"!!!", "Release", "work-item"},
        {"", "###", "work-item"},
        {hundred, "x", std::string(80, 'a')},
        {seventyNine + " more", "x", seventyNine + "-"},
        {"--Déjà vu--", "x", "déjà-vu"},
        {"Ⅻ and ½", "x", "ⅻ-and-½"},  // letter-like and other numbers are numbers
        {"e\u0301t\u00e9", "x", "e-t\u00e9"},  // a combining mark is neither letter nor number
    };
    for (const auto& c : cases) EXPECT_EQ(ActiveWorkItem::normalizedStableKey(c.key, c.title), c.expected) << c.key;

    ActiveWorkItem item = fields();
    item.stableKey = "项目 发布";
    EXPECT_EQ(ActiveWorkItem::normalized(item).stableKey, "项目-发布");
}

TEST(ActiveWorkItemInit, ClampsConfidence) {
    struct Case {
        double given, stored;
    } cases[] = {{1.7, 1}, {-0.2, 0}, {0.45, 0.45}, {0, 0}, {1, 1}, {std::numeric_limits<double>::quiet_NaN(), 0}};
    for (const auto& c : cases) {
        ActiveWorkItem item = fields();
        item.confidence = c.given;
        EXPECT_EQ(ActiveWorkItem::normalized(item).confidence, c.stored) << c.given;
    }
}

TEST(ActiveWorkItemInit, MergesEvidencePerMemoryAndKeepsFirstContextTargets) {
    const Uuid m = Uuid::random(), n = Uuid::random();
    ActiveWorkItem item = fields();
    item.evidence = {evidence(m, "M", {"S"}, std::vector<std::string>{"b"}), evidence(n, "N", {}),
                     evidence(m, "M", {"S", "T"}, std::vector<std::string>{"a", "b"})};
    const auto a = target("https://a", "A"), b = target("https://b", "B");
    auto aAgain = target("https://a", "A later");  // same place, other title
    item.contextTargets = std::vector<WorkContextTarget>{a, b, aAgain};
    const ActiveWorkItem made = ActiveWorkItem::normalized(item);
    ASSERT_EQ(made.evidence.size(), 2u);
    EXPECT_EQ(made.evidence[0].memoryID, m);
    EXPECT_EQ(made.evidence[0].activityIDs, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(made.evidence[0].sourceSegmentPaths, std::vector<std::string>{"S"}) << "the first citation stays";
    EXPECT_EQ(made.evidence[1].memoryID, n);
    EXPECT_EQ(made.contextTargets, (std::vector<WorkContextTarget>{a, b}));
    EXPECT_EQ(made.primaryContextTarget()->displayTitle, "A");

    item.contextTargets = std::vector<WorkContextTarget>{};
    const ActiveWorkItem empty = ActiveWorkItem::normalized(item);
    EXPECT_TRUE(empty.contextTargets && empty.contextTargets->empty()) << "an empty list stays empty";
    EXPECT_EQ(empty.primaryContextTarget(), nullptr);
    item.contextTargets.reset();
    EXPECT_FALSE(ActiveWorkItem::normalized(item).contextTargets);
}

TEST(ActiveWorkItemInit, BindsListContentToMilestoneAndBlocker) {
    ActiveWorkItem item = fields();
    item.currentMilestone = "测试通过";
    item.blocker = "等回复";
    item.listContent = ActiveWorkListContent::make("测试通过", "waiting", "等回复");
    const ActiveWorkItem kept = ActiveWorkItem::normalized(item);
    ASSERT_TRUE(kept.listContent);
    EXPECT_EQ(kept.listContent->sourceMilestone, "测试通过");
    EXPECT_EQ(kept.listContent->sourceBlocker, "等回复");

    item.listContent = ActiveWorkListContent::make("测试通过", std::nullopt, std::nullopt);
    EXPECT_FALSE(ActiveWorkItem::normalized(item).listContent) << "a blocker without a focus does not fit";
}

TEST(ActiveWorkItemInit, DatesAreWholeSecondsAndOtherFieldsStayAsGiven) {
    ActiveWorkItem item = fields();
    item.dueAt = Timestamp::fromUnixSeconds(2000.5);
    item.blocker = " as given ";
    const ActiveWorkItem made = ActiveWorkItem::normalized(item);
    EXPECT_EQ(made.lastMeaningfulActivityAt, Timestamp::fromWholeUnixSeconds(1000));
    EXPECT_EQ(made.dueAt, Timestamp::fromWholeUnixSeconds(2000));
    EXPECT_EQ(made.blocker, " as given ");
    EXPECT_EQ(decodeJSON<ActiveWorkItem>(encodeJSON(made)), made);
}

TEST(ActiveWorkItem, EncodingOmitsAbsentOptionals) {
    const ActiveWorkItem item = ActiveWorkItem::normalized(fields());
    const Json j = json::encodeValue(item);
    for (const char* key : {"dueAt", "blocker", "goal", "listContent", "contextTargets", "attention"})
        EXPECT_FALSE(j.contains(key)) << key;
    EXPECT_EQ(j.size(), 8u);
    const ActiveWorkItem back = decodeJSON<ActiveWorkItem>(encodeJSON(item));
    EXPECT_EQ(back, item);
    ActiveWorkItem other = item;
    other.confidence = 0.51;
    EXPECT_NE(other, item) << "confidence alone makes items differ";
}

TEST(ActiveWorkItem, CitationPathsInOrderOfFirstAppearance) {
    const Uuid m = Uuid::random(), n = Uuid::random();
    EXPECT_EQ(evidence(m, "M", {"S", "M", "S"}).citationPaths(), (std::vector<std::string>{"M", "S"}));
    const ActiveWorkEvidence raw = decodeJSON<ActiveWorkEvidence>(
        encodeJSON(ActiveWorkEvidence{m, "M", {}, {}, "t", "d", {"S", "S"}, 1, std::nullopt}));
    EXPECT_EQ(raw.sourceSegmentPaths.size(), 2u) << "decoding keeps repeated segments";
    ActiveWorkItem item = fields();
    item.evidence = {evidence(m, "M", {"S", "T"}), evidence(n, "N", {"T", "M", "U"})};
    EXPECT_EQ(item.citationPaths(), (std::vector<std::string>{"M", "S", "T", "N", "U"}));
}

TEST(ActiveWorkItemStatus, RawValuesCanonicalAndNames) {
    struct Case {
        const char* raw;
        ActiveWorkItemStatus canonical;
        const char* name;
    } cases[] = {{"progressing", ActiveWorkItemStatus::progressing, "推进中"},
                 {"waiting", ActiveWorkItemStatus::waiting, "等待外部"},
                 {"at_risk", ActiveWorkItemStatus::atRisk, "有风险"},
                 {"to_resume", ActiveWorkItemStatus::progressing, "推进中"},
                 {"paused", ActiveWorkItemStatus::progressing, "推进中"},
                 {"shelved", ActiveWorkItemStatus::shelved, "已搁置"}};
    for (const auto& c : cases) {
        const auto status = ActiveWorkItemStatusFromRaw(c.raw);
        ASSERT_TRUE(status) << c.raw;
        EXPECT_EQ(rawValue(*status), std::string(c.raw));
        EXPECT_EQ(canonical(*status), c.canonical) << c.raw;
        EXPECT_EQ(displayName(*status), c.name) << c.raw;
    }
    EXPECT_FALSE(ActiveWorkItemStatusFromRaw("Waiting"));
    EXPECT_FALSE(ActiveWorkItemStatusFromRaw("completed"));
    EXPECT_EQ(selectableActiveWorkItemStatuses,
              (std::array{ActiveWorkItemStatus::progressing, ActiveWorkItemStatus::waiting,
                          ActiveWorkItemStatus::shelved, ActiveWorkItemStatus::atRisk}));

    ActiveWorkItem item = fields();
    item.status = ActiveWorkItemStatus::atRisk;
    item.attention = ActiveWorkAttention{true, ActiveWorkAttentionOrigin::user, "r", Timestamp{}, {}, {}};
    EXPECT_EQ(item.displayStatus(), ActiveWorkItemStatus::shelved);
}
