// The application usage sheet's content on Qt's offscreen platform: the
// show-all button and what collapses it, the counting-rules disclosure, long
// application names, and renders over a realistic month in light and dark
// (written as PNG files, also to $AMBREL_RENDER_DIR when set).

#include <QAbstractButton>
#include <QApplication>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

#include "QuenbyApp/period/AmbrelPeriodPresentation.h"
#include "QuenbyApp/period/PeriodHistoryFixture.h"
#include "QuenbyApp/period/PeriodSheetTexts.h"
#include "QuenbyApp/period/sheets/WorkPeriodUsageView.h"
#include "QuenbyApp/period/views/PeriodTextBlock.h"
#include "QuenbyApp/ui/OffscreenApplication.h"
#include "QuenbyCore/capture/ActivityUsageStore.h"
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

WorkPeriodData wednesday() {
    return HistoryBuilder(kZone, local("2025-02-01", 9, 0, 0, kZone)).data(local("2025-03-05", 15, 0, 0, kZone));
}

// One foreground interval per name on the selected day from 05:00, longest first; stored for the current key.
void storeApplications(Presentation& period, const std::vector<std::string>& names) {
    std::vector<ActivityUsageInterval> intervals;
    Timestamp at = local(period.selectedDate(), 5, 0, 0, kZone);
    for (size_t i = 0; i < names.size(); ++i) {
        const double seconds = 600.0 * static_cast<double>(names.size() - i);
        intervals.emplace_back(at, at.addingSeconds(seconds), ActivityUsageKind::foreground,
                               ActivityUsageApplication{"app." + std::to_string(i), names[i]});
        at = at.addingSeconds(seconds);
    }
    period.setStoredUsageKey(period.usageKey());
    period.setStoredUsage(ActivityUsageReport(local("2025-02-01", 0, 0, 0, kZone), period.data().now,
                                              std::move(intervals), std::nullopt));
}

std::vector<std::string> sixApplications() {
    return {"Editor", "Browser", "Terminal", "Mail", "Chat", "Notes"};
}

int applicationRows(const WorkPeriodUsageView& view) {
    int rows = 0;
    for (const QWidget* widget : view.findChildren<QWidget*>())
        if (widget->objectName().startsWith("usageApplication-") && widget->isVisible()) ++rows;
    return rows;
}

class PeriodUsageViewTest : public ::testing::Test {
protected:
    void SetUp() override { quenby::testing::offscreenApplication(); }
    void TearDown() override { QApplication::processEvents(); }

    // `width` wide and as high as the content asks at that width.
    static void fit(QWidget& view, int width) {
        view.resize(width, 400);
        QApplication::processEvents();
        view.resize(width, std::max(view.heightForWidth(width), view.minimumSizeHint().height()));
        QApplication::processEvents();
    }

    static std::unique_ptr<WorkPeriodUsageView> shown(Presentation& period, int width = 600) {
        auto view = std::make_unique<WorkPeriodUsageView>(period);
        view->show();
        fit(*view, width);
        return view;
    }
};

TEST_F(PeriodUsageViewTest, ShowAllCollapsesOnAnotherDayOnly) {
    Presentation period(wednesday());
    storeApplications(period, sixApplications());
    auto view = shown(period);
    EXPECT_FALSE(view->showsAllApplications());
    EXPECT_EQ(applicationRows(*view), 5);
    ASSERT_TRUE(view->applicationsToggle());
    EXPECT_EQ(view->applicationsToggle()->text(), "查看全部 6 个 App");

    QTest::mouseClick(view->applicationsToggle(), Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_TRUE(view->showsAllApplications());
    EXPECT_EQ(applicationRows(*view), 6);
    ASSERT_TRUE(view->applicationsToggle());
    EXPECT_EQ(view->applicationsToggle()->text(), "收起");

    // Changes that keep the usage key keep the list open.
    period.show(Sheet::plain(Sheet::Kind::usage), false);
    period.advanceClock(period.data().now.addingSeconds(60), period.data().timeZoneID);
    storeApplications(period, sixApplications());
    QApplication::processEvents();
    EXPECT_TRUE(view->showsAllApplications());
    EXPECT_EQ(applicationRows(*view), 6);

    // Another selected day collapses it, and so does the list found there.
    period.select("2025-03-04");
    QApplication::processEvents();
    EXPECT_FALSE(view->showsAllApplications());
    EXPECT_EQ(view->content().state, WorkPeriodUsageContent::State::loading);
    storeApplications(period, sixApplications());
    QApplication::processEvents();
    EXPECT_EQ(applicationRows(*view), 5);
    EXPECT_EQ(view->applicationsToggle()->text(), "查看全部 6 个 App");

    // "收起" folds it back by hand; five applications have no button.
    QTest::mouseClick(view->applicationsToggle(), Qt::LeftButton);
    QApplication::processEvents();
    QTest::mouseClick(view->applicationsToggle(), Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_FALSE(view->showsAllApplications());
    EXPECT_EQ(applicationRows(*view), 5);
    std::vector<std::string> five = sixApplications();
    five.pop_back();
    storeApplications(period, five);
    QApplication::processEvents();
    EXPECT_EQ(applicationRows(*view), 5);
    EXPECT_FALSE(view->applicationsToggle());
}

TEST_F(PeriodUsageViewTest, TheCountingRulesOpenAndStayOpenAcrossChanges) {
    Presentation period(wednesday());
    auto view = shown(period);
    // Nothing loaded: the loading text and the closed disclosure.
    EXPECT_EQ(view->content().state, WorkPeriodUsageContent::State::loading);
    ASSERT_TRUE(view->definitionsToggle());
    ASSERT_TRUE(view->definitions());
    EXPECT_FALSE(view->showsDefinitions());
    EXPECT_FALSE(view->definitions()->isVisible());
    EXPECT_FALSE(view->applicationsToggle());

    QTest::mouseClick(view->definitionsToggle(), Qt::LeftButton);
    EXPECT_TRUE(view->showsDefinitions());
    EXPECT_TRUE(view->definitions()->isVisible());
    EXPECT_TRUE(view->definitionsToggle()->isChecked());
    EXPECT_EQ(static_cast<PeriodTextBlock*>(view->definitions())->text(), QString(kPeriodUsageRules));

    storeApplications(period, sixApplications());
    period.select("2025-03-04");
    QApplication::processEvents();
    EXPECT_TRUE(view->showsDefinitions());
    EXPECT_TRUE(view->definitions()->isVisible());

    QTest::mouseClick(view->definitionsToggle(), Qt::LeftButton);
    EXPECT_FALSE(view->showsDefinitions());
    EXPECT_FALSE(view->definitions()->isVisible());
}

TEST_F(PeriodUsageViewTest, AnIssueWithoutIntervalsShowsTheIssueThenTheEmptyText) {
    Presentation period(wednesday());
    period.setStoredUsageKey(period.usageKey());
    period.setStoredUsage(ActivityUsageReport(period.data().now, period.data().now, {},
                                              std::string(ActivityUsageStore::unreadableIssue)));
    auto view = shown(period);
    const auto* issue = view->findChild<PeriodTextBlock*>("usageIssue");
    const auto* message = view->findChild<PeriodTextBlock*>("usageMessage");
    ASSERT_TRUE(issue);
    ASSERT_TRUE(message);
    EXPECT_EQ(issue->text(), QString(ActivityUsageStore::unreadableIssue));
    EXPECT_EQ(message->text(), QString(kUsageNoRecords));
    EXPECT_LT(issue->geometry().bottom(), message->geometry().top());
    EXPECT_FALSE(view->findChild<QWidget*>("usageLegend"));
    EXPECT_FALSE(view->findChild<PeriodTextBlock*>("usageHeadline"));
    quenby::testing::TempDir dir;
    quenby::testing::saveRender(view->grab().toImage(), "period-usage-issue-no-records.png", dir);
}

TEST_F(PeriodUsageViewTest, LongApplicationNamesWrapWithinTheSheet) {
    Presentation period(wednesday());
    storeApplications(period, {std::string(500, 'W'), std::string(200, 'x') + " " + std::string(300, 'y'), "Short"});
    auto view = shown(period, 600);
    EXPECT_LE(view->minimumSizeHint().width(), 600);
    EXPECT_LE(view->sizeHint().width(), 650);
    const QList<PeriodTextBlock*> names = view->findChildren<PeriodTextBlock*>("usageApplicationName");
    ASSERT_EQ(names.size(), 3);
    const int line = names[2]->height();
    for (const PeriodTextBlock* name : names) {
        EXPECT_LE(name->geometry().right(), view->width());
        EXPECT_LE(name->height(), 2 * line + 2);  // two lines at most
    }
    EXPECT_GT(names[0]->height(), line);

    // The legend is one row while it fits, a column of four when narrow.
    const QWidget* legend = view->findChild<QWidget*>("usageLegend");
    ASSERT_TRUE(legend);
    const int row = legend->height();
    EXPECT_LT(row, 2 * line);
    fit(*view, 330);
    EXPECT_GE(legend->height(), 4 * row);
    quenby::testing::TempDir dir;
    quenby::testing::saveRender(view->grab().toImage(), "period-usage-narrow-long-names.png", dir);
}

TEST_F(PeriodUsageViewTest, RendersOverARealisticMonth) {
    quenby::testing::TempDir dir;
    const quenby::testing::RealisticPeriodMonth month;
    Presentation period(month.data());
    ActivityUsageStore usage(month.month().usageRoot);
    const ActivityUsageReport report = usage.report(month.month().start, quenby::testing::kPeriodMonthEnd);
    ASSERT_TRUE(report.hasObservations());

    quenby::testing::forEachLook([&](const char* look, bool) {
        for (const Mode mode : {Mode::day, Mode::week}) {
            SCOPED_TRACE(std::string(look) + (mode == Mode::day ? " day" : " week"));
            period.setMode(mode);
            if (mode == Mode::week) period.select("2025-03-19");  // a past week
            period.setStoredUsageKey(period.usageKey());
            period.setStoredUsage(report);
            quenby::testing::PeriodPageBackdrop host({0, 18, 0, 18});
            auto* view = new WorkPeriodUsageView(period, host.window.get());
            host.column->addWidget(view);
            host.column->addStretch(1);
            host.window->resize(620, 2400);
            host.window->show();
            QApplication::processEvents();
            EXPECT_EQ(view->content().state, WorkPeriodUsageContent::State::recorded);
            EXPECT_EQ(view->content().bars.size(), mode == Mode::day ? 1u : 7u);
            EXPECT_EQ(applicationRows(*view), 5);
            QTest::mouseClick(view->definitionsToggle(), Qt::LeftButton);
            QApplication::processEvents();
            const QRect shot(0, 0, host.window->width(), view->geometry().bottom() + 18);
            quenby::testing::saveRender(
                host.window->grab(shot).toImage(),
                QString("period-usage-%1-%2.png").arg(look).arg(mode == Mode::day ? "today" : "past-week"), dir);
            period.setMode(Mode::day);
            period.select(period.todayKey());
        }
    });
}

}  // namespace
