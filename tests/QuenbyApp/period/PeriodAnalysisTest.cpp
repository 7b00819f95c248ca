// The readable conclusions of the shown period: headline, findings,
// distribution over statuses, the coverage notice and the work-review texts.

#include <gtest/gtest.h>

#include "PeriodHistoryFixture.h"
#include "QuenbyApp/period/AmbrelPeriodPresentation.h"
#include "QuenbyApp/window/LocalTimeText.h"

using namespace quenby;
using namespace quenby::app;
using namespace quenby::app::periodtest;

namespace {

using Presentation = AmbrelPeriodPresentation;

struct Change {
    Kind kind;
    const char* id;
    const char* status;
};

// Today is Wednesday 5 March, 15:00. `today` are saved a minute apart from
// 09:00 on (the last is the most recent); yesterday holds `before` progressed
// items before 15:00.
WorkPeriodData scenario(const std::string& zone, const std::vector<Change>& today, int before, bool lateStart) {
    HistoryBuilder builder(zone, lateStart ? local("2025-03-05", 8, 0, 0, zone) : local("2025-02-01", 9, 0, 0, zone));
    for (int i = 0; i < before; ++i) builder.at("2025-03-04", 9, i, Kind::progress, "y" + std::to_string(i));
    int minute = 0;
    for (const Change& c : today) {
        builder.at("2025-03-05", 9, minute++, c.kind, c.id, c.status, std::string(c.id) + " 的进展");
    }
    return builder.data(local("2025-03-05", 15, 0, 0, zone));
}

TEST(PeriodAnalysisTest, Findings) {
    struct Expected {
        const char* id;
        const char* title;
        const char* text;
    };
    struct Case {
        const char* name;
        std::vector<Change> today;
        int before;
        bool lateStart;
        const char* title;
        std::vector<Expected> findings;
    };
    const std::vector<Change> fiveProgressed = {{Kind::progress, "p1", "progressing"},
                                                {Kind::progress, "p2", "progressing"},
                                                {Kind::progress, "p3", "progressing"},
                                                {Kind::progress, "p4", "progressing"},
                                                {Kind::progress, "p5", "progressing"}};
    std::vector<Change> sixProgressed = fiveProgressed;
    sixProgressed.push_back({Kind::progress, "p6", "progressing"});
    const std::vector<Change> threeProgressed(fiveProgressed.begin(), fiveProgressed.begin() + 3);
    const Case cases[] = {
        {"nothing, complete", {}, 0, false, "这段时间没有新的推进记录", {}},
        {"nothing, incomplete", {{Kind::baseline, "a", "progressing"}}, 0, true, "已有记录先留住，完整回顾还需积累", {}},
        {"four completions",
         {{Kind::completed, "D", "completed"},
          {Kind::completed, "C", "completed"},
          {Kind::completed, "B", "completed"},
          {Kind::completed, "A", "completed"}},
         4,
         false,
         "4 件事项有进展，4 件已完成",
         {{"results", "4 件事项已有完成记录", "A、B、C，截至本期末仍为完成。"}}},
        {"5 against 5: the latest progress",
         fiveProgressed,
         5,
         false,
         "已记录 5 件事项的新进展",
         {{"progress", "这些事项留下了具体进展", "p5：p5 的进展\np4：p4 的进展"}}},
        {"3 against 5",
         threeProgressed,
         5,
         false,
         "已记录 3 件事项的新进展",
         {{"comparison", "推进事项数减少了", "昨日同期 5 件，本期 3 件。可以查看两期分别发生了什么。"}}},
        {"6 against 5",
         sixProgressed,
         5,
         false,
         "已记录 6 件事项的新进展",
         {{"comparison", "推进事项数增加了", "昨日同期 5 件，本期 6 件。可以查看两期分别发生了什么。"}}},
        {"results, comparison and resumes",
         {{Kind::completed, "A", "completed"},
          {Kind::resumed, "R1", "progressing"},
          {Kind::resumed, "R2", "progressing"},
          {Kind::progress, "P", "progressing"}},
         1,
         false,
         "4 件事项有进展，1 件已完成",
         {{"results", "1 件事项已有完成记录", "A，截至本期末仍为完成。"},
          {"comparison", "推进事项数增加了", "昨日同期 1 件，本期 4 件。可以查看两期分别发生了什么。"},
          {"resumed", "2 件等待中的工作重新接上了", "R2、R1，期间保存了恢复推进的状态。"}}},
        {"a resume alone",
         {{Kind::resumed, "R", "progressing"}},
         1,
         false,
         "已记录 1 件事项的新进展",
         {{"resumed", "1 件等待中的工作重新接上了", "R，期间保存了恢复推进的状态。"}}},
        {"incomplete: no comparison",
         threeProgressed,
         5,
         true,
         "已记录 3 件事项的新进展",
         {{"progress", "这些事项留下了具体进展", "p3：p3 的进展\np2：p2 的进展"}}},
    };
    for (const std::string zone : kZones) {
        for (const Case& c : cases) {
            SCOPED_TRACE(zone + " " + c.name);
            Presentation period(scenario(zone, c.today, c.before, c.lateStart));
            const Presentation::Analysis analysis = period.analysis();
            EXPECT_EQ(analysis.title, c.title);
            EXPECT_EQ(analysis.summary, c.today.empty() || c.today[0].kind == Kind::baseline
                                            ? "没有记录不代表没有工作。当前事项保留在「正在推进」中。"
                                            : "从具体变化看进展，每条发现都可以查看对应事项。");
            ASSERT_EQ(analysis.findings.size(), c.findings.size());
            for (size_t i = 0; i < c.findings.size(); ++i) {
                const Presentation::Finding& finding = analysis.findings[i];
                EXPECT_EQ(finding.id, c.findings[i].id);
                EXPECT_EQ(finding.title, c.findings[i].title);
                EXPECT_EQ(finding.text, c.findings[i].text);
                EXPECT_EQ(finding.previousItems.has_value(), finding.id == "comparison");
            }
        }
    }
}

TEST(PeriodAnalysisTest, AFindingCarriesItsItems) {
    const std::string zone = "Asia/Shanghai";
    Presentation period(scenario(zone,
                                 {{Kind::completed, "A", "completed"},
                                  {Kind::resumed, "R", "progressing"},
                                  {Kind::progress, "P", "progressing"}},
                                 5, false));
    const Presentation::Analysis analysis = period.analysis();
    ASSERT_EQ(analysis.findings.size(), 3u);
    const Presentation::Finding& results = analysis.findings[0];
    EXPECT_EQ(results.metric, WorkPeriodMetric::completed);
    EXPECT_EQ(results.symbol, "checkmark.circle");
    ASSERT_EQ(results.items.size(), 1u);
    EXPECT_EQ(results.items[0].id, "A");
    EXPECT_EQ(results.note, "完成时间指状态保存时间。撤销、重开或移出当前清单会相应更新期末统计。");
    const Presentation::Finding& comparison = analysis.findings[1];
    EXPECT_EQ(comparison.metric, WorkPeriodMetric::progress);
    EXPECT_EQ(comparison.symbol, "chart.bar");
    EXPECT_EQ(comparison.items.size(), 3u);
    ASSERT_TRUE(comparison.previousItems);
    EXPECT_EQ(comparison.previousItems->size(), 5u);
    const Presentation::Finding& resumed = analysis.findings[2];
    EXPECT_EQ(resumed.metric, WorkPeriodMetric::resumed);
    EXPECT_EQ(resumed.symbol, "arrow.triangle.branch");
    EXPECT_EQ(resumed.note, "这里描述期间变化；后来可能再次进入等待，查看明细可核对期末状态。");
}

TEST(PeriodAnalysisTest, DistributionByStatusAtTheCutoff) {
    const std::string zone = "Europe/Berlin";
    Presentation period(scenario(zone,
                                 {{Kind::progress, "risky", "at_risk"},
                                  {Kind::progress, "shelved", "shelved"},
                                  {Kind::progress, "paused", "paused"},
                                  {Kind::waiting, "waits", "waiting"},  // not a progress: in no entry
                                  {Kind::progress, "waiting", "waiting"},
                                  {Kind::progress, "old", "to_resume"},
                                  {Kind::progress, "p1", "progressing"},
                                  {Kind::progress, "p2", "progressing"},
                                  {Kind::completed, "done", "completed"}},
                                 0, false));
    const std::vector<Presentation::Distribution> entries = period.distribution();
    std::vector<std::string> seen;
    for (const auto& entry : entries) {
        std::string line = entry.id + " " + entry.title + ":";
        for (const auto& item : entry.items) line += " " + item.id;
        seen.push_back(line);
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"completed 已完成: done", "progressing 推进中: p2 p1",
                                              "waiting 等待外部: waiting", "to_resume 旧版待继续: old",
                                              "shelved 已搁置: shelved", "at_risk 有风险: risky"}));
    EXPECT_EQ(period.current().group(WorkPeriodMetric::progress).size(), 8u);  // the paused item counts

    Presentation quiet(scenario(zone, {}, 0, false));
    EXPECT_TRUE(quiet.distribution().empty());
}

TEST(PeriodAnalysisTest, CoverageNotice) {
    for (const std::string zone : kZones) {
        SCOPED_TRACE(zone);
        const Timestamp now = local("2025-03-05", 15, 0, 0, zone);
        const Timestamp morning = local("2025-03-05", 9, 0, 0, zone);
        const std::string lateStart = "本期记录不完整。回顾从 " + LocalTimeText(zone, "").monthDayTime(morning) +
                                      " 开始留存；仅显示已记录的变化，暂不比较。";
        HistoryBuilder early(zone, local("2025-02-01", 9, 0, 0, zone));
        HistoryBuilder late(zone, morning);
        HistoryBuilder gap(zone, local("2025-02-01", 9, 0, 0, zone));
        gap.gap(local("2025-03-05", 10, 0, 0, zone), local("2025-03-05", 10, 30, 0, zone));
        struct Case {
            const char* name;
            WorkPeriodData data;
            std::optional<std::string> expected;
        };
        const Case cases[] = {
            {"covered", early.data(now), std::nullopt},
            {"a read problem", early.data(now, {}, "事项记录暂时无法读取"), "事项记录暂时无法读取"},
            {"no history", emptyData(now, zone), "逐日回顾尚未积累。当前事项可以查看；后续保存的变化会留在这里，不倒推更早的历史。"},
            {"begun this morning", late.data(now), lateStart},
            {"a gap", gap.data(now),
             "本期记录不完整。回顾从 " + LocalTimeText(zone, "").monthDayTime(local("2025-02-01", 9, 0, 0, zone)) +
                 " 开始留存；仅显示已记录的变化，暂不比较。"},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            EXPECT_EQ(Presentation(c.data).coverageNotice(), c.expected);
        }
    }
}

WorkActivityReview review(double observed, double historical, bool withActivity) {
    WorkActivityReview out;
    WorkActivityReview::Row row;
    row.id = "item/a";
    row.title = "季度报告";
    row.observedSeconds = observed;
    row.historicalSeconds = historical;
    if (withActivity) {
        WorkActivityReview::Activity first;
        first.summary = "列了提纲";
        WorkActivityReview::Activity last;
        last.summary = "写完**第二节**";
        row.activities = {first, last};
    }
    WorkActivityReview::Row other;
    other.id = "item/b";
    other.title = "别的";
    out.rows = {row, other};
    return out;
}

TEST(PeriodAnalysisTest, WorkReviewTexts) {
    const std::string zone = "Asia/Shanghai";
    struct Case {
        const char* name;
        WorkActivityReview stored;
        std::optional<std::string> headline;
        std::optional<std::string> insight;
    };
    const Case cases[] = {
        {"59 s: the short form", review(59, 0, true), "这段时间的工作与进展", "「季度报告」\n写完**第二节**"},
        {"60 s: with the duration", review(30, 30, true), "这段时间的工作与进展",
         "可归属的记录中，「季度报告」约 1 分钟。\n写完**第二节**"},
        {"no activities", review(3900, 0, false), "这段时间的工作与进展", "可归属的记录中，「季度报告」约 1 小时 5 分钟。\n"},
        {"no rows", WorkActivityReview{}, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Presentation period(scenario(zone, {}, 0, false));
        period.setStoredWorkReview(c.stored);
        EXPECT_FALSE(period.workHeadline());  // no key yet
        period.setStoredWorkReviewKey(period.usageKey());
        EXPECT_EQ(period.workHeadline(), c.headline);
        EXPECT_EQ(period.workInsight(), c.insight);
        // Another period: the stored review is stale.
        period.setMode(Presentation::Mode::week);
        EXPECT_FALSE(period.workHeadline());
        EXPECT_FALSE(period.workInsight());
    }
    Presentation period(scenario(zone, {}, 0, false));
    period.setStoredWorkReviewKey(period.usageKey());
    EXPECT_FALSE(period.workInsight());  // a key without a review
}

}  // namespace
