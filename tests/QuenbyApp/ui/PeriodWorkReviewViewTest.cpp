// The work review card on Qt's offscreen platform, clicked through its real
// buttons over the period state: paging through 23 rows and folding back,
// the first page again on another period, rows and links opening their
// sheets (drilling only from inside a sheet), and renders over a realistic
// month in light and dark (written as PNG files, also to $AMBREL_RENDER_DIR
// when set, for people to look at).

#include <QAbstractButton>
#include <QApplication>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

#include "QuenbyApp/period/AmbrelPeriodPresentation.h"
#include "QuenbyApp/period/PeriodHistoryFixture.h"
#include "QuenbyApp/period/sheets/WorkPeriodWorkReviewView.h"
#include "QuenbyApp/period/views/PeriodTextBlock.h"
#include "QuenbyApp/ui/OffscreenApplication.h"
#include "support/TempDir.h"
#include "support/period/PeriodPageRenders.h"

using namespace quenby;
using namespace quenby::app;
using namespace quenby::app::periodtest;

namespace {

using Presentation = AmbrelPeriodPresentation;
using Mode = Presentation::Mode;
using Sheet = Presentation::Sheet;

const std::string kZone = "Asia/Shanghai";

// Wednesday 5 March 2025, 15:00.
WorkPeriodData wednesday() {
    HistoryBuilder builder(kZone, local("2025-02-01", 9, 0, 0, kZone));
    builder.at("2025-03-05", 9, 0, Kind::progress, "a");
    return builder.data(local("2025-03-05", 15, 0, 0, kZone));
}

WorkActivityReview reviewOf(size_t rows) {
    WorkActivityReview review;
    for (size_t i = 0; i < rows; ++i) {
        WorkActivityReview::Row row;
        row.id = "row-" + std::to_string(i);
        row.title = "事项 " + std::to_string(i);
        row.observedSeconds = 600.0 * static_cast<double>(rows - i);
        review.rows.push_back(row);
    }
    review.end = local("2025-03-05", 14, 30, 0, kZone);
    return review;
}

void store(Presentation& period, WorkActivityReview review) {
    period.setStoredWorkReviewKey(period.usageKey());
    period.setStoredWorkReview(std::move(review));
}

class PeriodWorkReviewViewTest : public ::testing::Test {
protected:
    void SetUp() override { quenby::testing::offscreenApplication(); }
    void TearDown() override { QApplication::processEvents(); }

    std::unique_ptr<WorkPeriodWorkReviewView> shown(Presentation& period, int width = 590) {
        auto view = std::make_unique<WorkPeriodWorkReviewView>(period);
        view->resize(width, view->heightForWidth(width) > 0 ? view->heightForWidth(width) : 900);
        view->show();
        QApplication::processEvents();
        return view;
    }
};

TEST_F(PeriodWorkReviewViewTest, PagingUnfoldsEightAtATimeAndFoldsBack) {
    Presentation period(wednesday());
    store(period, reviewOf(23));
    auto view = shown(period);

    const struct {
        size_t rows;
        const char* label;
    } steps[] = {
        {4, "再看 8 条 · 共 23 条"}, {12, "再看 8 条 · 共 23 条"}, {20, "再看 3 条 · 共 23 条"}, {23, "收起"}, {4, nullptr},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.rows);
        ASSERT_EQ(view->rowButtons().size(), step.rows);
        EXPECT_EQ(view->rowButtons().front()->objectName(), "workReviewRow-row-0");
        EXPECT_EQ(view->rowButtons().back()->objectName(),
                  QString("workReviewRow-row-%1").arg(step.rows - 1));
        if (!step.label) break;
        QAbstractButton* paging = view->pagingButton();
        ASSERT_TRUE(paging);
        EXPECT_EQ(paging->text(), step.label);
        QTest::mouseClick(paging, Qt::LeftButton);
        QApplication::processEvents();
    }
    EXPECT_EQ(view->visibleCount(), 4u);
    EXPECT_EQ(view->pagingButton()->text(), "再看 8 条 · 共 23 条");

    // From the keyboard: the paging control keeps the focus after each press.
    view->pagingButton()->setFocus(Qt::TabFocusReason);
    for (const char* label : {"再看 8 条 · 共 23 条", "再看 3 条 · 共 23 条", "收起"}) {
        QTest::keyClick(view->pagingButton(), Qt::Key_Space);
        QApplication::processEvents();
        ASSERT_TRUE(view->pagingButton());
        EXPECT_TRUE(view->pagingButton()->hasFocus()) << label;
        EXPECT_EQ(view->pagingButton()->text(), label);
    }
    QTest::keyClick(view->pagingButton(), Qt::Key_Space);
    EXPECT_EQ(view->rowButtons().size(), 4u);

    // Four rows: no paging control at all.
    store(period, reviewOf(4));
    EXPECT_EQ(view->rowButtons().size(), 4u);
    EXPECT_FALSE(view->pagingButton());
}

TEST_F(PeriodWorkReviewViewTest, AnotherPeriodStartsAgainFromTheFirstPage) {
    Presentation period(wednesday());
    store(period, reviewOf(23));
    auto view = shown(period);
    QTest::mouseClick(view->pagingButton(), Qt::LeftButton);
    ASSERT_EQ(view->visibleCount(), 12u);

    // Changes that keep the period keep the unfolded rows; a clock tick that
    // changes nothing shown keeps the very buttons (and focus and hover with them).
    const std::vector<QAbstractButton*> before = view->rowButtons();
    period.advanceClock(local("2025-03-05", 15, 1, 0, kZone), kZone);
    EXPECT_EQ(view->rowButtons(), before);
    period.show(Sheet::plain(Sheet::Kind::workReview), false);
    store(period, reviewOf(23));
    EXPECT_EQ(view->visibleCount(), 12u);
    EXPECT_EQ(view->rowButtons().size(), 12u);

    // The week: its review is not loaded yet, and the count is back to 4.
    period.setMode(Mode::week);
    EXPECT_EQ(view->visibleCount(), 4u);
    EXPECT_TRUE(view->content().loading);
    EXPECT_TRUE(view->rowButtons().empty());
    ASSERT_TRUE(view->busyIndicator());
    EXPECT_FALSE(view->pagingButton());
    auto* loading = view->findChild<PeriodTextBlock*>("workReviewLoading");
    ASSERT_TRUE(loading);
    EXPECT_EQ(loading->text(), "正在读取已有工作记忆…");
    EXPECT_FALSE(view->findChild<PeriodTextBlock*>("workReviewAsOf"));

    store(period, reviewOf(23));
    EXPECT_FALSE(view->busyIndicator());
    EXPECT_EQ(view->rowButtons().size(), 4u);
    auto* asOf = view->findChild<PeriodTextBlock*>("workReviewAsOf");
    ASSERT_TRUE(asOf);
    EXPECT_EQ(asOf->text().toStdString(), "截至 " + period.timestamp(local("2025-03-05", 14, 30, 0, kZone)));
}

TEST_F(PeriodWorkReviewViewTest, RowsAndLinksOpenTheirSheetsDrillingOnlyFromASheet) {
    Presentation period(wednesday());
    store(period, reviewOf(3));
    auto view = shown(period);
    for (QAbstractButton* row : view->rowButtons()) EXPECT_TRUE(row->focusPolicy() & Qt::TabFocus);
    ASSERT_EQ(view->linkButtons().size(), 2u);
    EXPECT_EQ(view->linkButtons()[0]->text(), "App 使用记录");
    EXPECT_EQ(view->linkButtons()[1]->text(), "统计说明");

    // Outside a sheet a row starts a fresh stack.
    QTest::mouseClick(view->rowButtons()[1], Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(period.sheet(), Sheet::activitySheet("row-1"));
    EXPECT_TRUE(period.sheetHistory().empty());

    // Inside the work review sheet it pushes the sheet, so back returns to it.
    period.show(Sheet::plain(Sheet::Kind::workReview), false);
    QApplication::processEvents();
    QTest::mouseClick(view->rowButtons()[2], Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(period.sheet(), Sheet::activitySheet("row-2"));
    EXPECT_EQ(period.sheetHistory(), (std::vector<Sheet>{Sheet::plain(Sheet::Kind::workReview)}));

    const struct {
        size_t link;
        Sheet::Kind kind;
    } links[] = {{0, Sheet::Kind::usage}, {1, Sheet::Kind::definitions}};
    for (const auto& link : links) {
        for (const bool sheetUp : {false, true}) {
            SCOPED_TRACE(std::to_string(link.link) + (sheetUp ? " in a sheet" : " outside"));
            period.closeSheets();
            if (sheetUp) period.show(Sheet::plain(Sheet::Kind::workReview), false);
            QApplication::processEvents();
            QTest::mouseClick(view->linkButtons()[link.link], Qt::LeftButton);
            QApplication::processEvents();
            EXPECT_EQ(period.sheet(), Sheet::plain(link.kind));
            EXPECT_EQ(period.sheetHistory().size(), sheetUp ? 1u : 0u);
        }
    }
}

TEST_F(PeriodWorkReviewViewTest, LongTextsWrapInsideTheSheetsWidth) {
    Presentation period(wednesday());
    WorkActivityReview review = reviewOf(2);
    review.rows[0].title = std::string(500, 'W');
    WorkActivityReview::Activity activity;
    activity.id = "m/a";
    for (int i = 0; i < 60; ++i) activity.summary += "整理材料并核对数据，";
    review.rows[0].activities = {activity};
    review.rows[0].item = item("x", "progressing", std::string(300, 'p'));
    review.issues = {std::string(400, 'i')};
    // Work seen only in older memories, without attributed time.
    review.rows[1].observedSeconds = 0;
    WorkActivityReview::Activity legacy;
    legacy.id = "m/legacy-1";
    legacy.summary = "回顾了**上周**的会议纪要";
    legacy.isLegacy = true;
    review.rows[1].activities = {legacy};
    store(period, review);
    auto view = shown(period);
    quenby::testing::TempDir dir;
    quenby::testing::saveRender(view->grab().toImage(), "period-work-review-long-texts.png", dir);
    EXPECT_LE(view->minimumSizeHint().width(), 590);
    for (QAbstractButton* row : view->rowButtons()) EXPECT_LE(row->width(), 590);
    // The title keeps its two lines and the time text its place beside it.
    auto* time = view->rowButtons()[0]->findChild<PeriodTextBlock*>("workReviewTime");
    ASSERT_TRUE(time);
    EXPECT_EQ(time->text(), "约 20 分钟");
    EXPECT_LE(time->geometry().right(), view->rowButtons()[0]->width());
    auto* undetermined = view->rowButtons()[1]->findChild<PeriodTextBlock*>("workReviewTime");
    ASSERT_TRUE(undetermined);
    EXPECT_EQ(undetermined->text(), "用时未确定");
}

TEST_F(PeriodWorkReviewViewTest, RendersOverARealisticMonth) {
    quenby::testing::TempDir dir;
    const quenby::testing::RealisticPeriodMonth month;
    Presentation period(month.data());
    WorkActivityReview review = month.month().review;
    review.issues = {"部分活动来源暂时无法读取；保留可读记忆，相关用时暂不估算。",
                     "部分原始活动已缺失；记忆仍可回顾，只估算可核对的用时。",
                     "部分活动来源暂时无法读取；保留可读记忆，相关用时暂不估算。"};
    review.unassignedObservedSeconds = 3'900;
    ASSERT_GT(review.rows.size(), 12u);

    quenby::testing::forEachLook([&](const char* look, bool) {
        const struct {
            const char* name;
            bool loaded;
            int pages;  // paging presses
        } states[] = {{"loading", false, 0}, {"first", true, 0}, {"unfolded", true, 1}};
        for (const auto& s : states) {
            SCOPED_TRACE(std::string(look) + " " + s.name);
            period.setStoredWorkReviewKey(std::nullopt);
            period.setStoredWorkReview(std::nullopt);
            if (s.loaded) {
                period.setStoredWorkReviewKey(period.usageKey());
                period.setStoredWorkReview(review);
            }
            quenby::testing::PeriodPageBackdrop host({30, 24, 30, 30});
            QVBoxLayout* column = host.column;
            auto* view = new WorkPeriodWorkReviewView(period, host.window.get());
            column->addWidget(view);
            column->addStretch(1);
            host.window->resize(650, 1400);
            host.window->show();
            QApplication::processEvents();
            for (int i = 0; i < s.pages; ++i) {
                QTest::mouseClick(view->pagingButton(), Qt::LeftButton);
                QApplication::processEvents();
            }
            host.window->resize(650, column->totalHeightForWidth(650) > 0 ? column->totalHeightForWidth(650)
                                                                           : column->totalSizeHint().height());
            QApplication::processEvents();
            EXPECT_EQ(view->busyIndicator() != nullptr, !s.loaded);
            if (s.loaded) {
                EXPECT_EQ(view->rowButtons().size(), s.pages ? 12u : 4u);
                EXPECT_EQ(view->content().issues.size(), 2u);
                EXPECT_TRUE(view->content().unassignedNotice);
            }
            EXPECT_LE(view->width(), 590);
            quenby::testing::saveRender(host.window->grab().toImage(),
                                        QString("period-work-review-%1-%2.png").arg(look, s.name), dir);
        }
    });
}

}  // namespace
