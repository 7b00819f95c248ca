#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "QuenbyCore/activework/policies/PolicyFixtures.h"
#include "QuenbyCore/activework/inference/ActiveWorkIncrementalPolicy.h"

using namespace quenby;
using namespace quenby::testing;
using Policy = ActiveWorkIncrementalPolicy;

namespace {

constexpr int64_t kNow = 1'800'000'000;

MemoryResource window(int64_t end, MemoryGranularity granularity = MemoryGranularity::tenMinutes,
                      std::string markdown = "正文", int64_t created = -1) {
    MemoryResource::Fields f;
    f.id = Uuid::random();
    f.windowEndedAt = at(end);
    f.windowStartedAt = at(end - (granularity == MemoryGranularity::tenMinutes ? 600 : 21600));
    f.createdAt = at(created < 0 ? end : created);
    f.granularity = granularity;
    f.providerID = "local";
    f.title = "窗口";
    f.description = "描述";
    f.markdown = std::move(markdown);
    return MemoryResource(std::move(f));
}

MemoryResource changed(const MemoryResource& m, std::string markdown, int64_t created, std::string provider) {
    MemoryResource::Fields f = m.fields();
    f.markdown = std::move(markdown);
    f.createdAt = at(created);
    f.providerID = std::move(provider);
    return MemoryResource(std::move(f));
}

std::set<std::string> ids(const std::vector<MemoryResource>& memories) {
    std::set<std::string> out;
    for (const auto& m : memories) out.insert(m.id().string());
    return out;
}

std::set<std::string> keys(const std::map<std::string, std::string>& map) {
    std::set<std::string> out;
    for (const auto& [k, v] : map) out.insert(k);
    return out;
}

ActiveWorkSnapshot covered(std::vector<ActiveWorkItem> items, ActiveWorkInferenceCoverage coverage) {
    ActiveWorkSnapshot s = snapshot(std::move(items));
    s.inferenceCoverage = std::move(coverage);
    return s;
}

}  // namespace

TEST(ActiveWorkIncrementalPolicyTest, CatalogFaultsAndCoverageVersionAreRefused) {
    const AmbrelPresentationState presentation;
    const MemoryResource a = window(kNow - 600);
    MemoryResource::Fields empty = window(kNow).fields();
    empty.windowStartedAt = empty.windowEndedAt;
    MemoryResource future = window(kNow + 6000);  // neither eligible nor allowed to repeat

    auto caseOf = [&](const std::vector<MemoryResource>& catalog, const std::optional<ActiveWorkSnapshot>& previous) {
        try {
            Policy::plan(catalog, previous, presentation, at(kNow));
        } catch (const ActiveWorkIncrementalError& e) {
            return std::optional(e.errorCase());
        }
        return std::optional<ActiveWorkIncrementalError::Case>();
    };
    using Case = ActiveWorkIncrementalError::Case;
    EXPECT_EQ(caseOf({a, a}, std::nullopt), Case::invalidCatalog);
    EXPECT_EQ(caseOf({future, future}, std::nullopt), Case::invalidCatalog);
    EXPECT_EQ(caseOf({a, MemoryResource(empty)}, std::nullopt), Case::invalidCatalog);
    ActiveWorkInferenceCoverage v2;
    v2.policyVersion = 2;
    EXPECT_EQ(caseOf({a}, covered({}, v2)), Case::unsupportedCoverageVersion);
    EXPECT_EQ(caseOf({a}, covered({}, {})), std::nullopt);
    EXPECT_EQ(std::string(ActiveWorkIncrementalError::incompleteDelta(160001, 160000).what()),
              "本次事项输入为 160001 字符，超过 160000 字符保护上限；已保留全部待处理内容，未拆批调用。");
}

TEST(ActiveWorkIncrementalPolicyTest, BootstrapSendsOrArchivesEveryEligibleMemoryOnce) {
    const AmbrelPresentationState presentation;
    const auto empty = Policy::plan({}, std::nullopt, presentation, at(kNow));
    EXPECT_TRUE(empty.bootstrap);
    EXPECT_FALSE(empty.hasNewMemories);
    EXPECT_TRUE(empty.versions.empty());
    EXPECT_TRUE(empty.archiveVersions.empty());

    std::vector<MemoryResource> catalog;
    for (int i = 0; i < 50; ++i) catalog.push_back(window(kNow - 600 * (i + 1)));
    catalog.push_back(window(kNow - 10 * 86400));            // older than the look-back
    catalog.push_back(window(kNow - 600, MemoryGranularity::tenMinutes, "正文", kNow + 1));  // made in the future
    const auto plan = Policy::plan(catalog, snapshot({item("a")}), presentation, at(kNow));
    EXPECT_TRUE(plan.bootstrap);
    EXPECT_TRUE(plan.hasNewMemories);
    EXPECT_EQ(plan.versions.size(), catalog.size() - 1);
    EXPECT_FALSE(plan.versions.contains(catalog.back().id().string()));
    std::set<std::string> sent = ids(plan.memories);
    std::set<std::string> archived = keys(plan.archiveVersions);
    std::set<std::string> both;
    std::ranges::set_intersection(sent, archived, std::inserter(both, both.begin()));
    EXPECT_TRUE(both.empty());
    sent.insert(archived.begin(), archived.end());
    EXPECT_EQ(sent, keys(plan.versions));
    EXPECT_TRUE(std::ranges::is_sorted(plan.memories, Policy::chronological));
    EXPECT_FALSE(ids(plan.memories).contains(catalog[50].id().string()));  // archived, not sent
}

TEST(ActiveWorkIncrementalPolicyTest, BootstrapTakesTheVisibleItemsEvidenceButNotDismissedOnes) {
    std::vector<MemoryResource> catalog;
    for (int i = 0; i < 40; ++i) catalog.push_back(window(kNow - 6000 - 600 * i));
    const MemoryResource oldCited = window(kNow - 20 * 86400);
    const MemoryResource oldDismissed = window(kNow - 21 * 86400);
    catalog.push_back(oldCited);
    catalog.push_back(oldDismissed);
    ActiveWorkItem kept = item("kept", 5000, {cites(oldCited.id())});
    ActiveWorkItem dismissed = item("dismissed", 5000, {cites(oldDismissed.id())});
    AmbrelPresentationState presentation;
    presentation.itemDispositionsByStableKey["dismissed"] =
        disposition(dismissed, ActiveWorkItemDispositionKind::notAnItem, 100, 100);
    const auto plan = Policy::plan(catalog, snapshot({kept, dismissed}), presentation, at(kNow));
    EXPECT_TRUE(ids(plan.memories).contains(oldCited.id().string()));
    EXPECT_TRUE(plan.archiveVersions.contains(oldDismissed.id().string()));
}

TEST(ActiveWorkIncrementalPolicyTest, IncrementalPlanSendsOnlyNewAndRevisedContent) {
    const AmbrelPresentationState presentation;
    const MemoryResource reviewed = window(kNow - 3000);
    const MemoryResource archived = window(kNow - 2400);
    const MemoryResource both = window(kNow - 1800);
    const MemoryResource fresh = window(kNow - 1200);
    ActiveWorkInferenceCoverage coverage;
    coverage.reviewedVersions[reviewed.id().string()] = Policy::revision(reviewed);
    coverage.archiveVersions[archived.id().string()] = Policy::revision(archived);
    coverage.reviewedVersions[both.id().string()] = Policy::revision(both);
    coverage.archiveVersions[both.id().string()] = "stale";
    const auto previous = covered({}, coverage);

    const auto plan = Policy::plan({reviewed, archived, both, fresh}, previous, presentation, at(kNow));
    EXPECT_FALSE(plan.bootstrap);
    EXPECT_EQ(ids(plan.memories), std::set<std::string>{fresh.id().string()});
    EXPECT_EQ(plan.archiveVersions, coverage.archiveVersions);

    // Summarised again with the same content: not planned; a changed body: planned.
    const auto again = Policy::plan({changed(reviewed, reviewed.markdown(), kNow - 5, "cloud"), archived, both},
                                    previous, presentation, at(kNow));
    EXPECT_TRUE(again.memories.empty());
    const auto revised = Policy::plan({reviewed, changed(archived, "新的正文", kNow - 5, "local"), both}, previous,
                                      presentation, at(kNow));
    EXPECT_EQ(ids(revised.memories), std::set<std::string>{archived.id().string()});
}

TEST(ActiveWorkIncrementalPolicyTest, FeedbackFingerprintFollowsDecisionsAndRatingsOnly) {
    AmbrelPresentationState state;
    const std::string base = Policy::feedbackFingerprint(state);
    EXPECT_EQ(base.size(), 64u);
    AmbrelPresentationState traced = state;
    traced.presentedSuggestionIDs.push_back(Uuid::random());
    EXPECT_EQ(Policy::feedbackFingerprint(traced), base);
    AmbrelPresentationState decided = state;
    decided.itemDispositionsByStableKey["a"] =
        disposition(item("a"), ActiveWorkItemDispositionKind::completed, 100, 100);
    EXPECT_NE(Policy::feedbackFingerprint(decided), base);
    EXPECT_EQ(Policy::digest("").size(), 64u);
}

TEST(ActiveWorkIncrementalPolicyTest, ContextMemoriesRankOwedNewestAndAdjacentWindows) {
    const MemoryResource sixHour = window(kNow - 86400, MemoryGranularity::sixHours);
    const MemoryResource owed = window(kNow - 7200);
    const MemoryResource cited = window(kNow - 6000);
    const MemoryResource before = window(kNow - 3000);
    const MemoryResource first = window(kNow - 2400);
    const MemoryResource newest = window(kNow - 600);
    const MemoryResource second = window(kNow - 1200);
    const MemoryResource unrelated = window(kNow - 5000);
    const std::vector<MemoryResource> catalog{sixHour, owed, cited, before, first, newest, second, unrelated};

    ActiveWorkInferenceCoverage coverage;
    coverage.unresolvedByKey["x"] = {owed.id(), sixHour.id()};
    ActiveWorkIncrementalPlan plan;
    plan.previous = covered({item("c", 5000, {cites(cited.id())})}, coverage);
    plan.memories = {first};
    auto context = Policy::contextMemories(plan, catalog, at(kNow));
    std::vector<std::string> order;
    for (const auto& m : context) order.push_back(m.id().string());
    EXPECT_EQ(order, (std::vector<std::string>{sixHour.id().string(), owed.id().string(), before.id().string(),
                                               second.id().string(), newest.id().string()}));

    plan.memories.clear();  // nothing new: the cited memories come as context too
    context = Policy::contextMemories(plan, catalog, at(kNow));
    EXPECT_TRUE(ids(context).contains(cited.id().string()));
    EXPECT_FALSE(ids(context).contains(unrelated.id().string()));
}

TEST(ActiveWorkIncrementalPolicyTest, CommittedCoverageMovesArchiveToReviewedAndKeepsWhatIsOwed) {
    const MemoryResource archived = window(kNow - 1200);
    const MemoryResource unplanned = window(kNow - 600);
    ActiveWorkInferenceCoverage previousCoverage;
    previousCoverage.generation = 4;
    previousCoverage.unresolvedByKey["settled"] = {Uuid::random()};
    previousCoverage.unresolvedByKey["merged"] = {archived.id()};
    previousCoverage.unresolvedByKey["dismissed"] = {archived.id()};
    previousCoverage.unresolvedByKey["done-gone"] = {archived.id()};
    previousCoverage.unresolvedByKey["done-kept"] = {archived.id()};

    ActiveWorkIncrementalPlan plan;
    plan.previous = covered({}, previousCoverage);
    plan.versions[archived.id().string()] = "r1";
    plan.archiveVersions[archived.id().string()] = "r1";
    plan.feedbackFingerprint = "fp";

    ActiveWorkInferenceResult result;
    result.reconciledStableKeys = {"settled", "merged"};
    const Uuid extra = Uuid::random();
    result.unresolvedEvidenceByKey["merged"] = {extra, archived.id(), archived.id()};
    ActiveWorkItem stillOpen = item("completed-open", 5000, {cites(unplanned.id())});
    result.inferredCompletions = {stillOpen, item("completed-closed", 5000, {cites(archived.id())})};

    ActiveWorkSnapshot committed = snapshot({stillOpen, item("done-kept")}, 9100);
    AmbrelPresentationState presentation;
    presentation.itemDispositionsByStableKey["dismissed"] =
        disposition(item("dismissed"), ActiveWorkItemDispositionKind::notAnItem, 1, 1);
    presentation.itemDispositionsByStableKey["done-gone"] =
        disposition(item("done-gone"), ActiveWorkItemDispositionKind::completed, 1, 1);
    presentation.itemDispositionsByStableKey["done-kept"] =
        disposition(item("done-kept"), ActiveWorkItemDispositionKind::completed, 1, 1);

    const std::string prompt = "提示👍🏽";
    const auto coverage = Policy::committedCoverage(plan, {archived, unplanned}, result, committed, presentation,
                                                    prompt, "latest", {{"A", "digest"}});
    EXPECT_EQ(coverage.generation, 5);
    EXPECT_EQ(coverage.feedbackFingerprint, "fp");
    EXPECT_EQ(coverage.latestObservationFingerprint, "latest");
    EXPECT_TRUE(coverage.archiveVersions.empty());
    EXPECT_EQ(coverage.reviewedVersions, (std::map<std::string, std::string>{{archived.id().string(), "r1"}}));
    EXPECT_FALSE(coverage.unresolvedByKey.contains("settled"));
    EXPECT_FALSE(coverage.unresolvedByKey.contains("dismissed"));
    EXPECT_FALSE(coverage.unresolvedByKey.contains("done-gone"));
    EXPECT_TRUE(coverage.unresolvedByKey.contains("done-kept"));
    std::vector<Uuid> merged{archived.id(), extra};
    std::ranges::sort(merged, [](const Uuid& a, const Uuid& b) { return a.string() < b.string(); });
    EXPECT_EQ(coverage.unresolvedByKey.at("merged"), merged);
    EXPECT_EQ(coverage.unresolvedByKey.at("completed-open"), std::vector<Uuid>{unplanned.id()});
    EXPECT_FALSE(coverage.unresolvedByKey.contains("completed-closed"));
    ASSERT_TRUE(coverage.receipt);
    EXPECT_EQ(coverage.receipt->promptCharacters, 3);
    EXPECT_EQ(coverage.receipt->promptSHA256, Policy::digest(prompt));
    EXPECT_EQ(coverage.receipt->suppliedVersions, coverage.reviewedVersions);
    EXPECT_EQ(static_cast<Timestamp>(coverage.receipt->committedAt), at(9100));
    EXPECT_FALSE(coverage.receipt->bootstrap);

    ActiveWorkIncrementalPlan first = plan;
    first.previous.reset();
    first.bootstrap = true;
    const auto bootstrap = Policy::committedCoverage(first, {archived}, {}, committed, {}, prompt, "", {});
    EXPECT_EQ(bootstrap.generation, 1);
    EXPECT_TRUE(bootstrap.receipt->bootstrap);
}
