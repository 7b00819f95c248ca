// The review's detail sheet on Qt's offscreen platform, reached from the
// dashboard of a home page over a generated month: tiles and footer open it,
// rows drill down, the back button walks the trail in reverse, Escape, the
// close button and the window manager's close empty it, a sheet opened from
// outside drops the trail, a new sheet starts at the top, a trend day closes
// the statistics sheet, and an unrelated change keeps the hosted views.
// Renders of every kind the host draws itself and of the stale notices, light
// and dark, are written out as PNG files (also to $AMBREL_RENDER_DIR when set).

#include <QAbstractButton>
#include <QApplication>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include "QuenbyApp/AppModelTestSupport.h"
#include "QuenbyApp/home/AmbrelHomePresentation.h"
#include "QuenbyApp/home/views/AmbrelHomeView.h"
#include "QuenbyApp/period/AmbrelPeriodPresentation.h"
#include "QuenbyApp/period/PeriodDashboardContent.h"
#include "QuenbyApp/period/sheets/AmbrelPeriodSheet.h"
#include "QuenbyApp/period/sheets/PeriodSheetParts.h"
#include "QuenbyApp/period/views/AmbrelPeriodHomeView.h"
#include "QuenbyApp/period/views/WorkPeriodAnalysisView.h"
#include "QuenbyApp/period/views/WorkPeriodTrendView.h"
#include "QuenbyApp/ui/MainWindowFixture.h"
#include "QuenbyApp/ui/OffscreenApplication.h"
#include "support/TempDir.h"
#include "support/period/PeriodPageRenders.h"

using namespace quenby;
using namespace quenby::app;
using quenby::testing::RealisticPeriodMonth;
using quenby::testing::TempDir;

namespace {

using Mode = AmbrelPeriodPresentation::Mode;
using Sheet = AmbrelPeriodPresentation::Sheet;
using SheetKind = Sheet::Kind;
using BlockKind = PeriodSheetBlock::Kind;

const std::string kZone = quenby::testing::kPeriodMonthZone;
const Timestamp kNow = quenby::testing::kPeriodMonthEnd;

class PeriodSheetTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        month = new RealisticPeriodMonth;
        state = &month->state();
    }
    static void TearDownTestSuite() { delete month; }
    void SetUp() override {
        quenby::testing::offscreenApplication();
        ASSERT_TRUE(state->history);
        install(state->history);
        home.onRefresh = [](AmbrelHomePresentation::RefreshDone done) {
            if (done) done();
        };
    }
    void TearDown() override {
        view.reset();
        // Sheets closed during the test go before the presentation they observe.
        settle();
    }

    void install(std::optional<ActiveWorkHistory> history,
                 std::optional<std::vector<ActiveWorkHistory::Item>> items = std::nullopt) {
        home.setPeriod(std::make_unique<AmbrelPeriodPresentation>(
            WorkPeriodData(kNow, std::move(history), items ? std::move(*items) : state->currentItems(),
                           state->historyIssue, std::nullopt, kZone)));
    }
    AmbrelPeriodPresentation& period() { return *home.period(); }

    AmbrelPeriodHomeView& show() {
        view = std::make_unique<AmbrelHomeView>(home, scheduler);
        view->resize(900, 800);
        view->show();
        QApplication::processEvents();
        return *view->periodPage();
    }
    AmbrelPeriodSheet* sheet() { return view ? view->periodSheet() : nullptr; }
    void click(QAbstractButton* button) {
        ASSERT_TRUE(button);
        ASSERT_TRUE(button->isVisible());
        QTest::mouseClick(button, Qt::LeftButton);
        QApplication::processEvents();
    }
    void click(QWidget* widget) { click(qobject_cast<QAbstractButton*>(widget)); }
    // The sheet's buttons of one kind of row, in column order.
    std::vector<QAbstractButton*> rows(const char* name) {
        std::vector<QAbstractButton*> out;
        for (QWidget* widget : sheet()->blockWidgets())
            if (widget->objectName() == name) out.push_back(qobject_cast<QAbstractButton*>(widget));
        return out;
    }
    void expectShown(const Sheet& expected, size_t trail) {
        ASSERT_TRUE(sheet());
        EXPECT_TRUE(sheet()->isVisible());
        EXPECT_EQ(period().sheet(), expected);
        EXPECT_EQ(period().sheetHistory().size(), trail);
        EXPECT_EQ(sheet()->backButton()->isVisible(), trail > 0);
        EXPECT_EQ(sheet()->content(), periodSheetContent(period()));
    }
    void expectClosed() {
        EXPECT_FALSE(period().sheet());
        EXPECT_TRUE(period().sheetHistory().empty());
        if (sheet()) {
            EXPECT_FALSE(sheet()->isVisible());
        }
        settle();
        EXPECT_FALSE(sheet());
    }
    // Runs the deletions a rebuild or a close left for the next turn of the loop.
    static void settle() {
        QApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    void render(const QString& name) {
        QApplication::processEvents();
        ASSERT_TRUE(sheet());
        quenby::testing::saveRender(sheet()->grab().toImage(), name, renders);
    }

    static inline RealisticPeriodMonth* month = nullptr;
    static inline const ActiveWorkHomeState* state = nullptr;
    TempDir renders;
    ManualClock clock{kNow};
    ManualScheduler scheduler{clock};
    AmbrelHomePresentation home;
    std::unique_ptr<AmbrelHomeView> view;
};

TEST_F(PeriodSheetTest, ATileOpensItsMetricSheetOverTheWindow) {
    AmbrelPeriodHomeView& page = show();
    click(page.tileButtons()[1]);
    expectShown(Sheet::metricSheet(WorkPeriodMetric::completed), 0);
    EXPECT_EQ(sheet()->parentWidget(), view->window());
    EXPECT_EQ(sheet()->windowModality(), Qt::WindowModal);
    EXPECT_EQ(sheet()->size(), QSize(650, 640));
    EXPECT_EQ(sheet()->closeButton()->accessibleName(), "关闭详情");
    EXPECT_EQ(sheet()->backButton()->text(), "返回");
    const auto& blocks = sheet()->content().blocks;
    ASSERT_FALSE(blocks.empty());
    EXPECT_EQ(blocks[0].title, "已完成");
    const auto items = rows("periodSheetItemRow");
    ASSERT_FALSE(items.empty());
    // Rows are reached by Tab and named by their title and state.
    EXPECT_EQ(items[0]->focusPolicy(), Qt::TabFocus);
    EXPECT_EQ(items[0]->accessibleName().toStdString(), blocks[1].title + "，" + blocks[1].state);
    EXPECT_EQ(sheet()->closeButton()->focusPolicy(), Qt::TabFocus);
    // Nothing in it is wider than the sheet.
    EXPECT_LE(sheet()->scrollArea()->widget()->width(), 650);
}

TEST_F(PeriodSheetTest, ThreeLevelsDeepWalkBackInReverse) {
    AmbrelPeriodHomeView& page = show();
    click(page.tileButtons()[0]);
    const Sheet metric = Sheet::metricSheet(WorkPeriodMetric::progress);
    expectShown(metric, 0);
    AmbrelPeriodSheet* first = sheet();
    const auto items = rows("periodSheetItemRow");
    ASSERT_FALSE(items.empty());
    click(items[0]);
    ASSERT_EQ(period().sheet()->kind, SheetKind::item);
    expectShown(*period().sheet(), 1);
    const Sheet itemSheet = *period().sheet();
    EXPECT_EQ(itemSheet.through, period().current().through);
    // Hosted views drill the same way.
    period().show(Sheet::plain(SheetKind::definitions), true);
    period().show(Sheet::plain(SheetKind::usage), true);
    QApplication::processEvents();
    expectShown(Sheet::plain(SheetKind::usage), 3);
    EXPECT_EQ(sheet(), first);  // one dialog all the way down

    const Sheet expected[] = {Sheet::plain(SheetKind::definitions), itemSheet, metric};
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        click(sheet()->backButton());
        expectShown(expected[i], 2 - i);
    }
    EXPECT_FALSE(sheet()->backButton()->isVisible());
}

TEST_F(PeriodSheetTest, EscapeCloseAndTheWindowManagerEmptyTheTrailAtAnyDepth) {
    AmbrelPeriodHomeView& page = show();
    const std::function<void()> dismissals[] = {
        [&] { QTest::keyClick(sheet(), Qt::Key_Escape); },
        [&] { click(sheet()->closeButton()); },
        [&] { sheet()->close(); },
    };
    for (size_t way = 0; way < std::size(dismissals); ++way) {
        for (size_t depth = 0; depth < 3; ++depth) {
            SCOPED_TRACE(::testing::Message() << "way " << way << ", depth " << depth);
            click(page.footerButton(WorkDashboardAction::statistics));
            for (size_t i = 0; i < depth; ++i) period().show(Sheet::plain(SheetKind::definitions), true);
            QApplication::processEvents();
            expectShown(*period().sheet(), depth);
            dismissals[way]();
            QApplication::processEvents();
            expectClosed();
        }
    }
    // The page opens the next sheet as before.
    click(page.tileButtons()[2]);
    expectShown(Sheet::metricSheet(WorkPeriodMetric::created), 0);
}

TEST_F(PeriodSheetTest, ASheetFromOutsideReplacesTheShownOneAndDropsTheTrail) {
    AmbrelPeriodHomeView& page = show();
    click(page.tileButtons()[0]);
    click(rows("periodSheetItemRow")[0]);
    ASSERT_EQ(period().sheetHistory().size(), 1u);
    AmbrelPeriodSheet* shown = sheet();
    period().show(Sheet::plain(SheetKind::definitions), false);
    QApplication::processEvents();
    expectShown(Sheet::plain(SheetKind::definitions), 0);
    EXPECT_EQ(sheet(), shown);
    EXPECT_EQ(sheet()->content().blocks[0].title, "这些数字分别在说什么");
}

TEST_F(PeriodSheetTest, StatisticsToUsageAndBackStartsAtTheTop) {
    AmbrelPeriodHomeView& page = show();
    click(page.footerButton(WorkDashboardAction::statistics));
    expectShown(Sheet::plain(SheetKind::statistics), 0);
    QScrollBar* bar = sheet()->scrollArea()->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    bar->setValue(bar->maximum());
    QApplication::processEvents();
    QAbstractButton* link = nullptr;
    for (QWidget* widget : sheet()->blockWidgets())
        if (widget->objectName() == "periodSheetLink") link = qobject_cast<QAbstractButton*>(widget);
    ASSERT_TRUE(link);
    EXPECT_EQ(link->text(), "App 使用记录");
    click(link);
    expectShown(Sheet::plain(SheetKind::usage), 1);
    EXPECT_EQ(sheet()->scrollArea()->verticalScrollBar()->value(), 0);
    bar = sheet()->scrollArea()->verticalScrollBar();
    click(sheet()->backButton());
    expectShown(Sheet::plain(SheetKind::statistics), 0);
    EXPECT_EQ(sheet()->scrollArea()->verticalScrollBar()->value(), 0);
}

TEST_F(PeriodSheetTest, ATimelineRowOpensTheItemAtItsMomentAndBackReturns) {
    show();
    std::vector<Uuid> ids;
    for (const auto* event : period().current().events) ids.push_back(event->id);
    ASSERT_FALSE(ids.empty());
    const Sheet moment = Sheet::timelineEventsSheet(ids);
    period().show(moment, false);
    QApplication::processEvents();
    expectShown(moment, 0);
    const auto timeline = rows("periodSheetTimelineRow");
    ASSERT_EQ(timeline.size(), ids.size());
    const ActiveWorkHistory::Event* first = period().current().events.front();
    click(timeline[0]);
    expectShown(Sheet::itemSheet(first->item.id, first->recordedAt), 1);
    click(sheet()->backButton());
    expectShown(moment, 0);
}

TEST_F(PeriodSheetTest, ATrendDayInTheStatisticsSheetClosesIt) {
    AmbrelPeriodHomeView& page = show();
    period().setMode(Mode::week);
    click(page.footerButton(WorkDashboardAction::statistics));
    auto* trend = static_cast<WorkPeriodTrendView*>(sheet()->hostedView(PeriodSheetHosted::trend));
    ASSERT_TRUE(trend);
    const QList<QWidget*> days = trend->dayButtons();
    ASSERT_GE(days.size(), 2);
    // The week's Monday is today, a day that opens.
    const QString key = days[0]->objectName().mid(QString("trendDay-").size());
    EXPECT_EQ(key.toStdString(), period().todayKey());
    click(days[0]);
    expectClosed();
    EXPECT_EQ(period().mode(), Mode::day);
    EXPECT_EQ(QString::fromStdString(period().selectedDate()), key);
}

TEST_F(PeriodSheetTest, AnUnrelatedChangeKeepsTheColumnAndItsViews) {
    AmbrelPeriodHomeView& page = show();
    click(page.footerButton(WorkDashboardAction::statistics));
    QPointer<QWidget> analysis = sheet()->hostedView(PeriodSheetHosted::analysis);
    QPointer<QWidget> column = sheet()->scrollArea()->widget();
    ASSERT_TRUE(analysis);
    // The usage report and the read briefs change; the statistics column does not.
    period().setStoredUsageKey(period().usageKey());
    period().setStoredUsage(std::nullopt);
    period().advanceClock(kNow, period().data().timeZoneID);
    settle();
    EXPECT_TRUE(analysis);
    EXPECT_EQ(sheet()->hostedView(PeriodSheetHosted::analysis), analysis.data());
    EXPECT_EQ(sheet()->scrollArea()->widget(), column.data());

    // A change of what the column shows rebuilds it.
    period().show(Sheet::plain(SheetKind::brief), false);
    settle();
    EXPECT_FALSE(analysis);
    EXPECT_TRUE(sheet()->hostedView(PeriodSheetHosted::analysis));
}

// The minute's tick on a live week changes no row the metric sheet draws:
// the column, its scroll position, the focused row and a press in progress
// stay, and a row opens the item as of the new minute. The statistics
// sheet's analysis card keeps its rows too.
TEST_F(PeriodSheetTest, AMinuteTickKeepsAScrolledSheetAndItsFocus) {
    show();
    period().setMode(Mode::week);
    ASSERT_TRUE(period().isLive());
    // The metric with the most rows, so the column scrolls.
    WorkPeriodMetric most = WorkPeriodMetric::progress;
    size_t count = 0;
    const auto snapshot = period().snapshot(period().start(), period().cutoff(), period().through(period().cutoff()));
    for (size_t m = 0; m < snapshot.groups.size(); ++m) {
        if (snapshot.groups[m].size() > count) {
            most = static_cast<WorkPeriodMetric>(m);
            count = snapshot.groups[m].size();
        }
    }
    period().show(Sheet::metricSheet(most), false);
    settle();
    std::vector<QAbstractButton*> items = rows("periodSheetItemRow");
    ASSERT_GE(items.size(), 4u);
    QScrollBar* bar = sheet()->scrollArea()->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    bar->setValue(bar->maximum() / 2);
    QAbstractButton* focused = items[items.size() / 2];
    focused->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(sheet()->focusWidget(), focused);
    const int scrolled = bar->value();
    const std::vector<QWidget*> before = sheet()->blockWidgets();
    QWidget* column = sheet()->scrollArea()->widget();

    QAbstractButton* pressed = items.back();
    QTest::mousePress(pressed, Qt::LeftButton);
    const Timestamp later = kNow.addingSeconds(60);
    period().advanceClock(later, kZone);
    settle();
    EXPECT_EQ(sheet()->scrollArea()->widget(), column);
    EXPECT_EQ(sheet()->blockWidgets(), before);
    EXPECT_EQ(bar->value(), scrolled);
    EXPECT_EQ(sheet()->focusWidget(), focused);
    EXPECT_EQ(sheet()->content(), periodSheetContent(period()));

    // The press ends on the same row, which opens its item as of the new minute.
    const std::string id = sheet()->content().blocks[std::find(before.begin(), before.end(), pressed) -
                                                     before.begin()].id;
    QTest::mouseRelease(pressed, Qt::LeftButton);
    settle();
    expectShown(Sheet::itemSheet(id, later), 1);

    // The statistics sheet: its analysis card keeps its rows over a tick.
    period().show(Sheet::plain(SheetKind::statistics), false);
    settle();
    auto* analysis = dynamic_cast<WorkPeriodAnalysisView*>(sheet()->hostedView(PeriodSheetHosted::analysis));
    ASSERT_TRUE(analysis);
    const QList<QWidget*> findings = analysis->findingRows();
    period().advanceClock(later.addingSeconds(60), kZone);
    settle();
    EXPECT_EQ(sheet()->hostedView(PeriodSheetHosted::analysis), analysis);
    EXPECT_EQ(analysis->findingRows(), findings);
}

TEST_F(PeriodSheetTest, Renders) {
    // A long title must wrap inside the sheet.
    const std::string longTitle = std::string(100, 'W') + " " + std::string(40, 'x') + "。" + std::string(120, 'y') +
                                  "/very/long/path/" + std::string(200, 'p');
    ActiveWorkHistory history = *state->history;
    std::vector<ActiveWorkHistory::Item> items = state->currentItems();
    for (auto event = history.events.rbegin(); event != history.events.rend(); ++event) {
        if (event->kind != ActiveWorkHistory::Event::Kind::completed) continue;
        const std::string id = event->item.id;
        for (auto& e : history.events)
            if (e.item.id == id) e.item.title = longTitle;
        for (auto& item : items)
            if (item.id == id) item.title = longTitle;
        break;
    }
    install(history, items);
    WorkActivityReview review = month->month().review;
    period().setStoredWorkReviewKey("another");
    period().setStoredWorkReview(review);

    std::vector<Uuid> ids;
    for (const auto* event : period().current().events) ids.push_back(event->id);
    ASSERT_FALSE(period().current().events.empty());
    const auto* lastEvent = period().current().events.back();
    std::string finding = "gone";
    if (auto found = period().analysis().findings; !found.empty()) finding = found.front().id;
    struct Case {
        const char* name;
        Sheet sheet;
        bool drill = false;  // over the statistics sheet, with the back button
        bool end = false;    // scrolled to the end
    };
    const Case cases[] = {
        {"metric", Sheet::metricSheet(WorkPeriodMetric::completed), true},
        {"distribution", Sheet::distributionSheet("progressing")},
        {"finding", Sheet::findingSheet(finding)},
        {"timeline", Sheet::timelineEventsSheet(ids)},
        {"brief", Sheet::plain(SheetKind::brief)},
        {"definitions", Sheet::plain(SheetKind::definitions)},
        {"definitions-end", Sheet::plain(SheetKind::definitions), false, true},
        {"statistics", Sheet::plain(SheetKind::statistics)},
        {"item", Sheet::itemSheet(lastEvent->item.id, lastEvent->recordedAt)},
        {"usage", Sheet::plain(SheetKind::usage)},
        {"work-review", Sheet::plain(SheetKind::workReview)},
        {"stale-distribution", Sheet::distributionSheet("no-such-status")},
        {"stale-finding", Sheet::findingSheet("no-such-finding")},
        {"stale-activity", Sheet::activitySheet(review.rows.empty() ? "none" : review.rows.front().id)},
    };
    const QPalette light = QApplication::palette();
    for (const bool dark : {false, true}) {
        QApplication::setPalette(dark ? model_testing::darkDesktopPalette() : light);
        show();
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            if (c.drill) period().show(Sheet::plain(SheetKind::statistics), false);
            period().show(c.sheet, c.drill);
            QApplication::processEvents();
            ASSERT_TRUE(sheet());
            if (c.end) {
                QScrollBar* bar = sheet()->scrollArea()->verticalScrollBar();
                bar->setValue(bar->maximum());
            }
            // Nothing makes the column wider than the sheet's viewport.
            EXPECT_LE(sheet()->scrollArea()->widget()->width(), sheet()->scrollArea()->viewport()->width());
            render(QString("period-sheet-%1-%2.png").arg(c.name, dark ? "dark" : "light"));
        }
        period().closeSheets();
        QApplication::processEvents();
        view.reset();
    }
    QApplication::setPalette(light);
}

}  // namespace
