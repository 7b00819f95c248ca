#include <gtest/gtest.h>

#include "PromptFixtures.h"
#include "QuenbyCore/activework/prompt/ActiveWorkContextRecall.h"
#include "QuenbyCore/activework/prompt/ActiveWorkEvidenceSelector.h"

using namespace quenby;
using namespace quenby::testing;
using Recall = ActiveWorkContextRecall;
using Selector = ActiveWorkEvidenceSelector;

namespace {

const Timestamp now = day(100000);

std::vector<Uuid> ids(const std::vector<MemoryResource>& memories) {
    std::vector<Uuid> out;
    for (const MemoryResource& m : memories) out.push_back(m.id());
    return out;
}

// A ten-minute memory ending `minutes` after the reference day start.
MemoryResource endingAt(int n, int64_t minutes, std::string title, std::string markdown = "") {
    return memory(n, day(minutes * 60 - 600), MemoryGranularity::tenMinutes, std::move(title), std::move(markdown));
}

Recall::Selection recall(const MemoryResource& pending, const std::vector<MemoryResource>& catalog,
                         const std::optional<ActiveWorkSnapshot>& previous = std::nullopt) {
    return Recall::select({pending}, previous, catalog, now);
}

ActiveWorkSnapshot rotatingItems(size_t count, std::optional<int64_t> generation) {
    std::vector<ActiveWorkItem> items;
    for (size_t i = 0; i < count; ++i) {
        char n[24];
        std::snprintf(n, sizeof n, "%02zu", i);
        items.push_back(item(std::string("k") + n, std::string("Item ") + n));
    }
    std::reverse(items.begin(), items.end());  // searched in key order whatever the stored order
    std::optional<ActiveWorkInferenceCoverage> coverage;
    if (generation) coverage.emplace().generation = *generation;
    return snapshot(std::move(items), coverage);
}

}  // namespace

TEST(ActiveWorkContextRecall, Terms) {
    EXPECT_EQ(Recall::terms("OpenAPI id build_id 2024 数据迁移 12 x"),
              (std::set<std::string>{"word:openapi", "word:build_id", "word:2024", "han:数据", "han:据迁", "han:迁移"}));
    EXPECT_EQ(Recall::terms("路 径 v1.2/api-docs"), (std::set<std::string>{"word:v1.2/api-docs"}));
    EXPECT_TRUE(Recall::terms("单 字 ab 12").empty());
}

// What the expression [a-z_][a-z0-9_./-]{2,}|[0-9]{3,}|\p{Han}{2,} finds over
// the lower-cased text: leftmost, each as long as it goes, a failed start
// retried one character on.
TEST(ActiveWorkContextRecall, TermsAsTheExpressionFindsThem) {
    struct Case {
        std::string text;
        std::set<std::string> terms;
    } cases[] = {
        {"12abc a1 _x9 ab-", {"word:abc", "word:_x9", "word:ab-"}},     // a short run, then a word
        {"9ab 12 1234x", {"word:1234"}},                                  // digits end at a letter
        {"x1234 x.y", {"word:x1234", "word:x.y"}},                        // digits go on a word
        {"İstanbul", {"word:stanbul"}},                                   // "i" and a combining dot
        {"\u212Aelvin KM", {"word:kelvin"}},                             // the Kelvin sign lower-cases to "k"
        {"数\U00020000\U00020001x", {"han:数\U00020000", "han:\U00020000\U00020001"}},  // outside the basic plane
        {"单。字 数据", {"han:数据"}},
        {"ab\xFF" "cd 数\xFF据", {}},                                    // an invalid byte breaks a run
        {"", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(Recall::terms(c.text), c.terms) << c.text;
}

TEST(ActiveWorkContextRecall, Interleave) {
    using Lists = std::vector<std::vector<std::string>>;
    EXPECT_EQ(Recall::interleave(Lists{{"a", "b", "c"}, {"x"}}, 3), (std::vector<std::string>{"a", "x", "b"}));
    EXPECT_EQ(Recall::interleave(Lists{{"a", "b", "c"}, {}, {"x", "y"}}),
              (std::vector<std::string>{"a", "x", "b", "y", "c"}));
    EXPECT_TRUE(Recall::interleave(Lists{}).empty());
    EXPECT_TRUE(Recall::interleave(Lists{{}, {}}).empty());
    EXPECT_TRUE(Recall::interleave(Lists{{"a"}}, 0).empty());
}

TEST(ActiveWorkContextRecall, CuesAreTitleThenHeadingsAndSentencesAlternately) {
    const MemoryResource m = endingAt(1, 10, "标题",
                                "## Recording summary\n### 发布准备\n核对了发布清单。短句。确认了回滚方案和负责人！\n"
                                "## Recording notes should not be a cue\n### 第二节\n"
                                "## Citations\n- 这一行来自引用部分不应成为线索");
    EXPECT_EQ(Recall::cues(m), (std::vector<std::string>{"标题", "### 发布准备", "核对了发布清单", "### 第二节",
                                                         "确认了回滚方案和负责人"}));
    EXPECT_EQ(Recall::cues(endingAt(2, 10, "只有标题", "短。也短。")), std::vector<std::string>{"只有标题"});

    std::string many = "## Recording summary\n";
    for (int i = 0; i < 10; ++i) many += "### 小节" + std::to_string(i) + "\n";
    many += std::string(600, 'w') + "\n";
    const auto cues = Recall::cues(endingAt(3, 10, "t", many));
    EXPECT_EQ(cues.size(), 1 + Recall::maximumCuesPerMemory);
    EXPECT_EQ(cues[2], std::string(480, 'w'));
}

TEST(ActiveWorkContextRecall, RotationStartsEightItemsFurtherEachGeneration) {
    const MemoryResource pending = endingAt(1, 10, "x");  // no terms of its own: items fill in rotated order
    struct Case {
        std::optional<int64_t> generation;
        int first;
    } cases[] = {{std::nullopt, 0}, {0, 0}, {1, 8}, {3, 4}, {-2, 0}};
    for (const Case& c : cases) {
        const auto selection = recall(pending, {}, rotatingItems(20, c.generation));
        ASSERT_EQ(selection.contextTitles.size(), 1 + Recall::maximumItems);
        for (size_t i = 0; i < Recall::maximumItems; ++i) {
            char expected[9];
            std::snprintf(expected, sizeof expected, "Item %02zu", (c.first + i) % 20);
            EXPECT_EQ(selection.contextTitles[1 + i], expected) << c.first;
        }
    }
}

TEST(ActiveWorkContextRecall, ItemsByOverlapComeFirstAndCarryTheirGoal) {
    const MemoryResource pending = endingAt(1, 10, "report export billing");
    ActiveWorkItem single = item("a", "export only");  // one shared term: a filler, not chosen by overlap
    ActiveWorkItem shared = item("b", "billing report");
    ActiveWorkGoal goal;
    goal.definition.object = "对象";
    goal.definition.outcome = "结果";
    shared.goal = goal;
    const auto selection = recall(pending, {}, snapshot({single, shared}));
    EXPECT_EQ(selection.contextTitles,
              (std::vector<std::string>{"report export billing", "billing report 对象 结果", "export only"}));
}

TEST(ActiveWorkContextRecall, MatchingNeedsAWordTermOrThreeTerms) {
    const MemoryResource twoHan = endingAt(2, 20, "部署和流水");  // 部署, 流水: two Han terms only
    const MemoryResource threeHan = endingAt(3, 30, "部署流水");
    EXPECT_EQ(ids(recall(endingAt(1, 500, "部署流水"), {twoHan, threeHan}).memories), std::vector<Uuid>{threeHan.id()});

    const MemoryResource wordAndHan = endingAt(4, 40, "deploy 部署");
    const MemoryResource hanOnly = endingAt(5, 50, "部署");
    EXPECT_EQ(ids(recall(endingAt(1, 500, "deploy 部署"), {wordAndHan, hanOnly}).memories),
              std::vector<Uuid>{wordAndHan.id()});
}

TEST(ActiveWorkContextRecall, BestMatchWithTheOldestNearBest) {
    const std::string cue = "alpha bravo charlie delta echo foxtrot golf hotel india juliet kilo";
    const std::string tenOfEleven = "alpha bravo charlie delta echo foxtrot golf hotel india juliet";
    const MemoryResource filler = endingAt(9, 5, "kilo");  // evens the weight of "kilo"
    const MemoryResource older = endingAt(2, 20, tenOfEleven);
    const MemoryResource best = endingAt(3, 30, cue);
    EXPECT_EQ(ids(recall(endingAt(1, 500, cue), {filler, best, older}).memories),
              (std::vector<Uuid>{older.id(), best.id()}));

    // The best is itself the oldest near-best: only it.
    const MemoryResource oldBest = endingAt(4, 10, cue);
    EXPECT_EQ(ids(recall(endingAt(1, 500, cue), {filler, oldBest, older}).memories), std::vector<Uuid>{oldBest.id()});
}

TEST(ActiveWorkContextRecall, PendingMemoriesAndFutureMemoriesAreNeverRecalled) {
    const MemoryResource pending = endingAt(1, 500, "quarterly budget review");
    const MemoryResource twin = endingAt(2, 20, "quarterly budget review");
    MemoryResource::Fields late = endingAt(3, 30, "quarterly budget review").fields();
    late.createdAt = now.addingSeconds(1);  // made after the request
    EXPECT_EQ(ids(recall(pending, {pending, twin, MemoryResource(late)}).memories), std::vector<Uuid>{twin.id()});
}

TEST(ActiveWorkContextRecall, NoTermsNoRecall) {
    const auto selection = recall(endingAt(1, 500, "x"), {endingAt(2, 20, "x")});
    EXPECT_TRUE(selection.memories.empty());
    EXPECT_TRUE(selection.contextTitles.empty());
}

TEST(ActiveWorkContextRecall, RolledUpAndCitedMemoriesLeadAtMostTwentyFour) {
    std::vector<MemoryResource> catalog;
    MemoryResource::Fields summary = memory(1, day(0), MemoryGranularity::sixHours, "summary of the day").fields();
    for (int i = 0; i < 29; ++i) {
        catalog.push_back(endingAt(100 + i, 10 + i, "unrelated"));
        summary.sourceMemoryIDs.push_back(catalog.back().id());
    }
    const MemoryResource byPath = endingAt(200, 5, "unrelated");
    summary.sourceMemoryPaths = {"/somewhere/resources/" + byPath.resourceFilename()};
    catalog.push_back(byPath);
    const MemoryResource cited = endingAt(300, 1, "unrelated");
    catalog.push_back(cited);
    const MemoryResource pending(std::move(summary));

    const auto selection = recall(pending, catalog, snapshot({item("k", "title", {cited.id()})}));
    ASSERT_EQ(selection.memories.size(), Recall::maximumMemories);
    // Rolled-up memories in pool order, the item's cited memory beside them.
    EXPECT_EQ(selection.memories[0].id(), byPath.id());
    EXPECT_EQ(selection.memories[1].id(), cited.id());
    EXPECT_EQ(selection.memories[2].id(), catalog[0].id());
}

TEST(ActiveWorkContextRecall, OverFortyEightPendingTheNewestTitlesAreTheCues) {
    std::vector<MemoryResource> pending;
    for (int i = 0; i < 60; ++i)
        pending.push_back(endingAt(i + 1, 100 + i, "report " + std::to_string(i), "### 发布准备\n核对了发布清单。"));
    const auto selection = Recall::select(pending, std::nullopt, pending, now);
    std::vector<std::string> newestTitles;
    for (int i = 59; i >= 60 - static_cast<int>(Recall::maximumCues); --i) newestTitles.push_back("report " + std::to_string(i));
    EXPECT_EQ(selection.contextTitles, newestTitles);
}

TEST(ActiveWorkEvidenceSelector, RecentMemoriesNewestFirstCappedThenRelated) {
    EXPECT_TRUE(Selector::select({}, {"x"}).empty());

    std::vector<MemoryResource> memories;
    for (int i = 0; i < 15; ++i)
        memories.push_back(memory(100 + i, day(i * 21600), MemoryGranularity::sixHours, "summary"));
    for (int i = 0; i < 40; ++i) memories.push_back(endingAt(200 + i, 10000 - i * 10, i == 0 || i == 38 ? "数据库迁移方案" : "其他"));
    const MemoryResource stale = memory(300, day(-8 * 86400), MemoryGranularity::tenMinutes, "数据库迁移方案");
    memories.push_back(stale);

    const auto selected = Selector::select(memories, {"数据库迁移方案"});
    std::set<Uuid> chosen;
    for (const MemoryResource& m : selected) chosen.insert(m.id());
    EXPECT_EQ(selected.size(), 12u + 36u + 1u);
    EXPECT_EQ(chosen.size(), selected.size());
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(chosen.contains(uuid(100 + i))) << i;  // the three oldest summaries
    EXPECT_TRUE(chosen.contains(uuid(238)));   // related, beyond the 36 newest
    EXPECT_FALSE(chosen.contains(uuid(239)));  // neither newest nor related
    EXPECT_FALSE(chosen.contains(stale.id()));
    for (size_t i = 1; i < selected.size(); ++i)
        EXPECT_LE(selected[i - 1].windowStartedAt(), selected[i].windowStartedAt());
}

TEST(ActiveWorkEvidenceSelector, SixHourFirstOnEqualStarts) {
    const MemoryResource tenMinute = memory(1, day(0), MemoryGranularity::tenMinutes);
    const MemoryResource sixHour = memory(2, day(0), MemoryGranularity::sixHours);
    EXPECT_EQ(ids(Selector::select({tenMinute, sixHour}, {})), (std::vector<Uuid>{sixHour.id(), tenMinute.id()}));
}
