// The detail of one reviewed piece of work on Qt's offscreen platform, clicked
// through its real buttons over fake opening services: which failure text
// stays, answers after the view has gone, the drill to the item's history,
// the fold-out, long texts within the sheet's width, and renders over a
// realistic month in light and dark.

#include <QAbstractButton>
#include <QApplication>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTextEdit>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "QuenbyApp/period/ActivityReviewFixture.h"
#include "QuenbyApp/period/AmbrelPeriodPresentation.h"
#include "QuenbyApp/period/PeriodActivityContent.h"
#include "QuenbyApp/period/PeriodSheetTexts.h"
#include "QuenbyApp/period/sheets/WorkPeriodActivityDetail.h"
#include "QuenbyApp/period/views/PeriodTextBlock.h"
#include "QuenbyApp/ui/OffscreenApplication.h"
#include "support/TempDir.h"
#include "support/period/PeriodPageRenders.h"

using namespace quenby;
using namespace quenby::app;
using namespace quenby::app::periodtest;

namespace {

using Presentation = AmbrelPeriodPresentation;
using Sheet = Presentation::Sheet;

const std::string& kZone = kReviewZone;

WorkPeriodData friday() {
    return fridayWork(local("2025-03-07", 15, 0, 0, kZone));
}

WorkContextTarget pageTarget(const std::string& title) {
    return contextTarget(WorkContextTargetKind::webPage, title, "https://example.com/notes");
}

WorkActivityReview::Row linkedRow(std::optional<std::vector<WorkContextTarget>> targets) {
    WorkActivityReview::Row row;
    row.id = "item/a";
    row.title = "发布清单";
    row.item = item("a", "paused", "已核对三项");
    row.item->contextTargets = std::move(targets);
    row.observedSeconds = 1800;
    row.activities = {reviewActivity("m1/activity-1", {"Firefox", "Terminal"}, false), reviewActivity("m0/legacy-1", {}, true)};
    return row;
}

// Services that keep each request until the test answers it.
struct PendingServices {
    std::vector<std::string> memoryPaths;
    std::vector<std::function<void(bool)>> memoryAnswers;
    std::vector<WorkContextTarget> targets;
    std::vector<std::function<void(bool)>> contextAnswers;

    PeriodSheetServices services() {
        return {
            .openMemoryFile =
                [this](const std::string& path, std::function<void(bool)> done) {
                    memoryPaths.push_back(path);
                    memoryAnswers.push_back(std::move(done));
                },
            .restoreContext =
                [this](const WorkContextTarget& target, std::function<void(bool)> done) {
                    targets.push_back(target);
                    contextAnswers.push_back(std::move(done));
                },
        };
    }
};

template <class T = QAbstractButton>
QList<T*> named(const QWidget& view, const char* name) {
    return view.findChildren<T*>(QString::fromUtf8(name));
}

// The text blocks of that name (they are no meta-object type of their own).
QList<PeriodTextBlock*> blocks(const QWidget& view, const char* name) {
    QList<PeriodTextBlock*> out;
    for (QWidget* widget : view.findChildren<QWidget*>(QString::fromUtf8(name)))
        if (auto* block = dynamic_cast<PeriodTextBlock*>(widget)) out.push_back(block);
    return out;
}

// The block's text with its line breaks.
QString plain(const PeriodTextBlock* block) {
    return block ? block->text().replace(QChar::LineSeparator, QChar('\n')) : QString();
}

QString issueShown(const WorkPeriodActivityDetail& view) {
    const auto labels = blocks(view, "activityOpenIssue");
    if (labels.size() != 1 || !labels.front()->isVisible()) return {};
    return labels.front()->text();
}

void click(QAbstractButton* button) {
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(4, button->height() / 2));
    QApplication::processEvents();
}

// A sheet-like host: the window's backdrop, 30 pixels of padding, a scrolling column.
std::unique_ptr<QScrollArea> sheetHost(QWidget* detail) {
    auto area = std::make_unique<QScrollArea>();
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    quenby::testing::PeriodPageBackdrop column({30, 30, 30, 30});
    column.column->addWidget(detail);
    column.column->addStretch(1);
    area->setWidget(column.window.release());
    return area;
}

class PeriodActivityDetailTest : public ::testing::Test {
protected:
    void SetUp() override { quenby::testing::offscreenApplication(); }
    void TearDown() override { QApplication::processEvents(); }

    std::unique_ptr<WorkPeriodActivityDetail> shown(Presentation& period, WorkActivityReview::Row row,
                                                    PeriodSheetServices services) {
        auto view = std::make_unique<WorkPeriodActivityDetail>(period, std::move(row), std::move(services));
        view->resize(590, view->heightForWidth(590));
        view->show();
        QApplication::processEvents();
        return view;
    }
};

TEST_F(PeriodActivityDetailTest, EachFailureShowsItsTextAndALaterSuccessLeavesIt) {
    Presentation period(friday());
    PendingServices fake;
    auto view = shown(period, linkedRow(std::vector{pageTarget("发布说明"), pageTarget("另一页")}), fake.services());
    EXPECT_EQ(view->openIssue(), std::nullopt);
    EXPECT_EQ(issueShown(*view), "");

    // The memory file of the first card; nothing shows until the answer.
    click(named(*view, "activityMemory").value(0));
    ASSERT_EQ(fake.memoryPaths, std::vector<std::string>{"/data/memories/resources/m1/activity-1-10min-memory-summary.md"});
    EXPECT_EQ(issueShown(*view), "");
    fake.memoryAnswers.back()(false);
    QApplication::processEvents();
    EXPECT_EQ(view->openIssue(), kActivityMemoryUnavailable);
    EXPECT_EQ(issueShown(*view), kActivityMemoryUnavailable);

    // The context fails afterwards: its text replaces the memory's. Only the first target is asked for.
    const auto context = named(*view, "activityContext");
    ASSERT_EQ(context.size(), 1);
    EXPECT_EQ(context.front()->text(), "回到网页 · 发布说明");
    click(context.front());
    ASSERT_EQ(fake.targets.size(), 1u);
    EXPECT_EQ(fake.targets.front(), pageTarget("发布说明"));
    fake.contextAnswers.back()(false);
    QApplication::processEvents();
    EXPECT_EQ(issueShown(*view), kActivityContextUnavailable);

    // A success of either kind leaves the earlier text in place.
    click(named(*view, "activityMemory").value(1));
    fake.memoryAnswers.back()(true);
    click(context.front());
    fake.contextAnswers.back()(true);
    QApplication::processEvents();
    EXPECT_EQ(view->openIssue(), kActivityContextUnavailable);
    EXPECT_EQ(issueShown(*view), kActivityContextUnavailable);

    // Then a memory failure again.
    click(named(*view, "activityMemory").value(1));
    fake.memoryAnswers.back()(false);
    EXPECT_EQ(issueShown(*view), kActivityMemoryUnavailable);
}

TEST_F(PeriodActivityDetailTest, AbsentServicesFailAtOnceAndLateAnswersAreDropped) {
    Presentation period(friday());
    auto bare = shown(period, linkedRow(std::vector{pageTarget("发布说明")}), {});
    click(named(*bare, "activityContext").value(0));
    EXPECT_EQ(issueShown(*bare), kActivityContextUnavailable);
    click(named(*bare, "activityMemory").value(0));
    EXPECT_EQ(issueShown(*bare), kActivityMemoryUnavailable);

    // The view goes before its answers arrive: they change nothing and touch nothing.
    PendingServices fake;
    auto view = shown(period, linkedRow(std::vector{pageTarget("发布说明")}), fake.services());
    click(named(*view, "activityMemory").value(0));
    click(named(*view, "activityContext").value(0));
    view.reset();
    fake.memoryAnswers.back()(false);
    fake.contextAnswers.back()(false);
    QApplication::processEvents();
}

TEST_F(PeriodActivityDetailTest, ItemBlockOffersWhatTheRowHas) {
    Presentation period(friday());
    const struct {
        const char* name;
        std::optional<WorkActivityReview::Row> row;
        int histories;
        std::optional<QString> context;
    } cases[] = {
        {"no linked item", std::nullopt, 0, std::nullopt},
        {"no targets", linkedRow(std::nullopt), 1, std::nullopt},
        {"an empty list", linkedRow(std::vector<WorkContextTarget>{}), 1, std::nullopt},
        {"several targets", linkedRow(std::vector{pageTarget("第一页"), pageTarget("第二页")}), 1, "回到网页 · 第一页"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WorkActivityReview::Row row = c.row.value_or(WorkActivityReview::Row{});
        if (!c.row) {
            row.id = "activity/m1/activity-1";
            row.title = "浏览资料";
            row.activities = {reviewActivity("m1/activity-1", {}, false)};
        }
        auto view = shown(period, row, {});
        EXPECT_EQ(named(*view, "activityItemHistory").size(), c.histories);
        EXPECT_EQ(blocks(*view, "activityItemStatus").size(), c.histories);
        const auto context = named(*view, "activityContext");
        EXPECT_EQ(context.size(), c.context ? 1 : 0);
        if (c.context && !context.isEmpty()) {
            EXPECT_EQ(context.front()->text(), *c.context);
        }
        if (c.row) {
            EXPECT_EQ(blocks(*view, "activityItemStatus").value(0)->text(), "截至本期 · 推进中");
        }
        // No time attributed without an item here; the closing sentence is always there.
        EXPECT_EQ(blocks(*view, "activityTotal").value(0)->text(), c.row ? "约 30 分钟" : "用时未确定");
        EXPECT_EQ(blocks(*view, "activityClosing").size(), 1);
    }
}

TEST_F(PeriodActivityDetailTest, CardsShowApplicationsLegacyNoticeAndSelectablePlainSummaries) {
    Presentation period(friday());
    auto view = shown(period, linkedRow(std::nullopt), {});
    const auto applications = blocks(*view, "activityApplications");
    ASSERT_EQ(applications.size(), 1);  // the legacy card lists none
    EXPECT_EQ(applications.front()->text(), "Firefox · Terminal");
    const auto legacy = blocks(*view, "activityLegacy");
    ASSERT_EQ(legacy.size(), 1);
    EXPECT_EQ(legacy.front()->text(), kActivityLegacyNotice);
    const auto summaries = named<QTextEdit>(*view, "activitySummary");
    ASSERT_EQ(summaries.size(), 2);
    for (const QTextEdit* summary : summaries) {
        EXPECT_EQ(summary->toPlainText(), "**核对**发布清单\n<b>不是标记</b> `code`");
        EXPECT_TRUE(summary->isReadOnly());
        EXPECT_TRUE(summary->textInteractionFlags() & Qt::TextSelectableByMouse);
        // All of it shows: the text is not cut by its own height.
        EXPECT_GE(summary->height(), static_cast<int>(summary->document()->size().height()));
    }
}

TEST_F(PeriodActivityDetailTest, ItemHistoryDrillsAndBackReturns) {
    Presentation period(friday());
    period.show(Sheet::activitySheet("item/a"), false);
    auto view = shown(period, linkedRow(std::nullopt), {});
    // The running day's clock moves: the summaries stay (a selection in them survives) ...
    const QPointer<QTextEdit> summary = named<QTextEdit>(*view, "activitySummary").value(0);
    ASSERT_TRUE(summary);
    const Timestamp later = local("2025-03-07", 15, 5, 0, kZone);
    period.advanceClock(later, kZone);
    QApplication::processEvents();
    EXPECT_EQ(named<QTextEdit>(*view, "activitySummary").value(0), summary.data());
    // ... and the history opens as of the moved clock, drilling from the detail.
    click(named(*view, "activityItemHistory").value(0));
    EXPECT_EQ(period.sheet(), Sheet::itemSheet("a", later));
    ASSERT_EQ(period.sheetHistory().size(), 1u);
    period.back();
    EXPECT_EQ(period.sheet(), Sheet::activitySheet("item/a"));
}

TEST_F(PeriodActivityDetailTest, RulesFoldOutStartsClosedAndKeepsItsStateOverChanges) {
    Presentation period(friday());
    auto view = shown(period, linkedRow(std::nullopt), {});
    const auto text = [&] { return blocks(*view, "activityRulesText").value(0); };
    EXPECT_FALSE(view->showsRules());
    EXPECT_FALSE(text()->isVisible());
    EXPECT_EQ(plain(text()), kPeriodAttributionRules);
    click(named(*view, "activityRules").value(0));
    EXPECT_TRUE(view->showsRules());
    EXPECT_TRUE(text()->isVisible());
    // A failure text and a new day of the clock keep it open.
    click(named(*view, "activityMemory").value(0));
    period.advanceClock(local("2025-03-08", 9, 0, 0, kZone), kZone);
    QApplication::processEvents();
    EXPECT_TRUE(text()->isVisible());
    EXPECT_EQ(issueShown(*view), kActivityMemoryUnavailable);
    click(named(*view, "activityRules").value(0));
    EXPECT_FALSE(text()->isVisible());
}

TEST_F(PeriodActivityDetailTest, LongTitlesAndPathsWrapWithinTheSheet) {
    Presentation period(friday());
    WorkActivityReview::Row row = linkedRow(std::vector{pageTarget(std::string(80, 'W'))});
    row.title.clear();
    for (int i = 0; i < 50; ++i) row.title += "很长的事项标题ABCDE";
    row.item->progress = "/home/user/" + std::string(300, 'p') + "/report.pdf";
    row.activities.front().title = std::string(200, 'T');
    row.activities.front().summary = "见 /home/user/projects/" + std::string(400, 'x') + "/memory-summary.md";
    row.activities.front().applications = {std::string(150, 'A')};
    auto view = shown(period, row, {});
    EXPECT_LE(view->minimumSizeHint().width(), 400);
    // Laid out at the sheet's column width, nothing reaches past it.
    QScrollArea area;
    area.setWidgetResizable(true);
    area.setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    area.resize(590, 640);
    auto* detail = new WorkPeriodActivityDetail(period, row, {});
    area.setWidget(detail);
    area.show();
    QApplication::processEvents();
    EXPECT_EQ(area.horizontalScrollBar()->maximum(), 0);
    for (const QWidget* child : detail->findChildren<QWidget*>()) {
        if (!child->isVisible()) continue;
        EXPECT_LE(child->mapTo(detail, QPoint(child->width(), 0)).x(), detail->width())
            << child->objectName().toStdString();
    }
    // In the sheet's frame, for people to look at.
    quenby::testing::TempDir dir;
    auto host = sheetHost(new WorkPeriodActivityDetail(period, row, {}));
    host->resize(650, 640);
    host->show();
    QApplication::processEvents();
    host->resize(650, std::clamp(host->widget()->heightForWidth(650) + 10, 640, 2400));
    QApplication::processEvents();
    EXPECT_EQ(host->horizontalScrollBar()->maximum(), 0);
    quenby::testing::saveRender(host->grab().toImage(), "period-activity-light-long.png", dir);
}

TEST_F(PeriodActivityDetailTest, RendersOverARealisticMonth) {
    quenby::testing::TempDir dir;
    const quenby::testing::RealisticPeriodMonth month;
    Presentation period(month.data());
    period.setMode(Presentation::Mode::week);
    // The linked row with the most activities, and one seen only in memories.
    const WorkActivityReview::Row* linked = nullptr;
    const WorkActivityReview::Row* unlinked = nullptr;
    for (const auto& row : month.month().review.rows) {
        if (row.item && (!linked || row.activities.size() > linked->activities.size())) linked = &row;
        if (!row.item && !unlinked) unlinked = &row;
    }
    ASSERT_NE(linked, nullptr);
    ASSERT_NE(unlinked, nullptr);
    WorkActivityReview::Row shortRow = *linked;
    shortRow.activities.resize(std::min<size_t>(3, shortRow.activities.size()));
    shortRow.activities.back().isLegacy = true;
    shortRow.historicalSeconds = 1260;

    quenby::testing::forEachLook([&](const char* look, bool) {
        const struct {
            const char* name;
            const WorkActivityReview::Row* row;
            bool failed, rules;
        } views[] = {{"linked", &shortRow, true, false}, {"memories-only", unlinked, false, true}};
        for (const auto& v : views) {
            SCOPED_TRACE(std::string(look) + " " + v.name);
            auto* detail = new WorkPeriodActivityDetail(period, *v.row, {});
            auto host = sheetHost(detail);
            host->resize(650, 900);
            host->show();
            QApplication::processEvents();
            if (v.failed) click(named(*detail, "activityMemory").value(0));
            if (v.rules) click(named(*detail, "activityRules").value(0));
            QApplication::processEvents();
            EXPECT_EQ(host->horizontalScrollBar()->maximum(), 0);
            host->resize(650, std::clamp(host->widget()->heightForWidth(650) + 10, 640, 2400));
            QApplication::processEvents();
            quenby::testing::saveRender(host->grab().toImage(),
                                        QString("period-activity-%1-%2.png").arg(look, v.name), dir);
        }
    });
}

}  // namespace
