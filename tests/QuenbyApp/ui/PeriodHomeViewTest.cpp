// The day and week review page on Qt's offscreen platform over a generated
// month of saved work, driven through its real controls: tiles, footer and
// menu open their sheets, the yesterday button, the day/week control, the
// date arrows, the calendar popover, the clock on the manual scheduler, the
// refresh on appearance and activation, and the sheet presenter. Renders of
// today, a past week, the popover, a history begun this morning, a narrow
// page and the dark palette are written out as PNG files (also to
// $AMBREL_RENDER_DIR when set).

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include "QuenbyApp/AppModelTestSupport.h"
#include "QuenbyApp/home/AmbrelHomeController.h"
#include "QuenbyApp/home/AmbrelHomePresentation.h"
#include "QuenbyApp/home/views/AmbrelHomeView.h"
#include "QuenbyApp/period/AmbrelPeriodPresentation.h"
#include "QuenbyApp/period/PeriodDashboardContent.h"
#include "QuenbyApp/period/WorkHomeCalendar.h"
#include "QuenbyApp/period/views/AmbrelCanvasView.h"
#include "QuenbyApp/period/views/AmbrelPeriodHomeView.h"
#include "QuenbyApp/period/views/WorkPeriodCalendar.h"
#include "QuenbyApp/period/views/WorkPeriodDistributionView.h"
#include "QuenbyApp/period/views/WorkPeriodTrendView.h"
#include "QuenbyApp/ui/MainWindowFixture.h"
#include "QuenbyApp/ui/OffscreenApplication.h"
#include "QuenbyApp/window/kit/AmbrelSegmentedControl.h"
#include "QuenbyApp/window/views/AmbrelSidebar.h"
#include "QuenbyCore/foundation/LocalTimeZone.h"
#include "support/TempDir.h"
#include "support/period/PeriodPageRenders.h"

using namespace quenby;
using namespace quenby::app;
using quenby::testing::RealisticPeriodMonth;
using quenby::testing::TempDir;

namespace {

using Mode = AmbrelPeriodPresentation::Mode;
using Sheet = AmbrelPeriodPresentation::Sheet;

const std::string kZone = quenby::testing::kPeriodMonthZone;
const Timestamp kNow = quenby::testing::kPeriodMonthEnd;

class PeriodHomeViewTest : public ::testing::Test {
protected:
    // The month is written and read once for all the tests.
    static void SetUpTestSuite() {
        month = new RealisticPeriodMonth;
        state = &month->state();
        review = &month->month().review;
    }
    static void TearDownTestSuite() { delete month; }
    void SetUp() override {
        quenby::testing::offscreenApplication();
        ASSERT_TRUE(state->history);
        install(month->data());
        home.onRefresh = [this](AmbrelHomePresentation::RefreshDone done) {
            ++refreshes;
            if (done) done();
        };
        home.onAction = [this](WorkHomeAction action) { actions.push_back(action); };
    }
    void TearDown() override { page.reset(); }

    void install(WorkPeriodData input) { home.setPeriod(std::make_unique<AmbrelPeriodPresentation>(std::move(input))); }
    AmbrelPeriodPresentation& period() { return *home.period(); }

    AmbrelPeriodHomeView& show(QSize size = {860, 760}) {
        page = std::make_unique<AmbrelPeriodHomeView>(home, period(), scheduler);
        page->resize(size);
        page->show();
        QApplication::processEvents();
        return *page;
    }
    void click(QAbstractButton* button) {
        ASSERT_TRUE(button);
        ASSERT_TRUE(button->isVisible());
        ASSERT_TRUE(button->isEnabled());
        QTest::mouseClick(button, Qt::LeftButton);
        QApplication::processEvents();
    }
    // A sheet with a trail under it, as a drill-down leaves it.
    void openTrail() {
        period().show(Sheet::plain(Sheet::Kind::statistics), false);
        period().show(Sheet::metricSheet(WorkPeriodMetric::completed), true);
        ASSERT_EQ(period().sheetHistory().size(), 1u);
    }
    void render(const QString& name) {
        QApplication::processEvents();
        quenby::testing::saveRender(page->grab().toImage(), name, renders);
    }

    static inline RealisticPeriodMonth* month = nullptr;
    static inline const ActiveWorkHomeState* state = nullptr;
    static inline const WorkActivityReview* review = nullptr;
    TempDir renders;
    ManualClock clock{kNow};
    ManualScheduler scheduler{clock};
    AmbrelHomePresentation home;
    int refreshes = 0;
    std::vector<WorkHomeAction> actions;
    std::unique_ptr<AmbrelPeriodHomeView> page;
};

TEST_F(PeriodHomeViewTest, EveryElementOpensItsSheetWithoutATrail) {
    AmbrelPeriodHomeView& view = show();
    ASSERT_EQ(view.tileButtons().size(), 3u);
    struct Case {
        std::function<void()> act;
        Sheet expected;
    };
    const Case cases[] = {
        {[&] { click(view.tileButtons()[0]); }, Sheet::metricSheet(WorkPeriodMetric::progress)},
        {[&] { click(view.tileButtons()[1]); }, Sheet::metricSheet(WorkPeriodMetric::completed)},
        {[&] { click(view.tileButtons()[2]); }, Sheet::metricSheet(WorkPeriodMetric::created)},
        {[&] { click(view.footerButton(WorkDashboardAction::workReview)); }, Sheet::plain(Sheet::Kind::workReview)},
        {[&] { click(view.footerButton(WorkDashboardAction::statistics)); }, Sheet::plain(Sheet::Kind::statistics)},
        {[&] { view.moreMenu()->actions().at(1)->trigger(); }, Sheet::plain(Sheet::Kind::usage)},
        {[&] { view.moreMenu()->actions().at(2)->trigger(); }, Sheet::plain(Sheet::Kind::definitions)},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        openTrail();
        cases[i].act();
        EXPECT_EQ(period().sheet(), cases[i].expected);
        EXPECT_TRUE(period().sheetHistory().empty());
    }
    EXPECT_TRUE(actions.empty());
    ASSERT_EQ(view.moreMenu()->actions().size(), 3);
    EXPECT_EQ(view.moreMenu()->actions().at(0)->text(), "正在推进");
    EXPECT_EQ(view.moreMenu()->actions().at(1)->text(), "App 使用记录");
    EXPECT_EQ(view.moreMenu()->actions().at(2)->text(), "统计口径");
}

TEST_F(PeriodHomeViewTest, ShowCurrentGoesToTheHomeActionOnce) {
    AmbrelPeriodHomeView& view = show();
    view.moreMenu()->actions().at(0)->trigger();
    ASSERT_EQ(actions.size(), 1u);
    EXPECT_EQ(actions[0].kind, WorkHomeAction::Kind::showCurrent);
    EXPECT_FALSE(period().sheet());
}

TEST_F(PeriodHomeViewTest, TilesCarryTooltipAndNameOfTheirFigures) {
    AmbrelPeriodHomeView& view = show();
    const auto tiles = dashboardTiles(period());
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        QAbstractButton* tile = view.tileButtons()[i];
        EXPECT_EQ(tile->text().toStdString(), tiles[i].count);
        EXPECT_EQ(tile->accessibleName().toStdString(), tiles[i].accessibleName);
        const QString delta = QString::fromStdString(period().delta(tiles[i].metric, false)).toHtmlEscaped();
        EXPECT_EQ(tile->toolTip(), "<p>" + delta + "<br>" + workDashboardTiles()[i].definition + "</p>");
    }
}

TEST_F(PeriodHomeViewTest, YesterdayButtonInWeekModeOpensYesterdaysBrief) {
    AmbrelPeriodHomeView& view = show();
    click(view.modeControl()->segment(1));
    ASSERT_EQ(period().mode(), Mode::week);
    ASSERT_TRUE(period().yesterdayReady());
    QAbstractButton* yesterday = view.footerButton(WorkDashboardAction::yesterdayBrief);
    EXPECT_EQ(yesterday->text(), "昨日简报已就绪");
    click(yesterday);
    EXPECT_EQ(period().mode(), Mode::day);
    EXPECT_EQ(period().selectedDate(), "2025-03-30");
    EXPECT_EQ(period().sheet(), Sheet::plain(Sheet::Kind::brief));
    EXPECT_EQ(view.modeControl()->selectedIndex(), 0);
    EXPECT_EQ(yesterday->text(), "昨日简报");
}

TEST_F(PeriodHomeViewTest, ModeControlClosesTheSheetFirst) {
    AmbrelPeriodHomeView& view = show();
    for (int segment : {1, 0}) {
        SCOPED_TRACE(segment);
        openTrail();
        click(view.modeControl()->segment(segment));
        EXPECT_FALSE(period().sheet());
        EXPECT_TRUE(period().sheetHistory().empty());
        EXPECT_EQ(period().mode(), segment == 1 ? Mode::week : Mode::day);
        EXPECT_EQ(view.presentButton()->text(), segment == 1 ? "本周" : "今天");
    }
}

TEST_F(PeriodHomeViewTest, ArrowsStopAtTheEarliestDayAndToday) {
    for (Mode mode : {Mode::day, Mode::week}) {
        SCOPED_TRACE(mode == Mode::day ? "day" : "week");
        period().setMode(mode);
        period().select(period().todayKey());
        AmbrelPeriodHomeView& view = show();
        EXPECT_FALSE(view.nextButton()->isEnabled());
        EXPECT_TRUE(view.statusLine()->text().startsWith("截至 "));
        int steps = 0;
        while (view.previousButton()->isEnabled() && steps < 60) {
            click(view.previousButton());
            ++steps;
        }
        EXPECT_GT(steps, 3);
        EXPECT_LE(period().start(), period().data().minDate());
        EXPECT_TRUE(view.nextButton()->isEnabled());
        EXPECT_EQ(view.statusLine()->text(), "本期已结束 · 按保存记录回顾");
        while (view.nextButton()->isEnabled() && steps-- > -5) click(view.nextButton());
        EXPECT_EQ(period().cutoff(), period().todayKey());
        EXPECT_FALSE(view.nextButton()->isEnabled());
        // Back to the present from a past period.
        click(view.previousButton());
        click(view.presentButton());
        EXPECT_EQ(period().selectedDate(), period().todayKey());
    }
}

TEST_F(PeriodHomeViewTest, ClockTicksOnlyWhileShownAndEachAppearanceRefreshes) {
    page = std::make_unique<AmbrelPeriodHomeView>(home, period(), scheduler);
    page->resize(860, 760);
    scheduler.advance(120);
    EXPECT_EQ(period().data().now, kNow);
    EXPECT_EQ(refreshes, 0);

    // The platform may report the application active as a window shows,
    // which refreshes too: count from what the appearance left.
    page->show();
    QApplication::processEvents();
    EXPECT_GE(refreshes, 1);
    EXPECT_TRUE(page->clockRunning());
    scheduler.advance(59);
    EXPECT_EQ(period().data().now, kNow);
    scheduler.advance(1);
    EXPECT_EQ(period().data().now, kNow.addingSeconds(180));
    scheduler.advance(60);
    EXPECT_EQ(period().data().now, kNow.addingSeconds(240));

    page->hide();
    EXPECT_FALSE(page->clockRunning());
    scheduler.advance(600);
    EXPECT_EQ(period().data().now, kNow.addingSeconds(240));
    EXPECT_EQ(scheduler.pendingCount(), 0u);

    const int beforeSecondShow = refreshes;
    page->show();
    QApplication::processEvents();
    EXPECT_GE(refreshes, beforeSecondShow + 1);
    const int shown = refreshes;
    emit qGuiApp->applicationStateChanged(Qt::ApplicationInactive);
    EXPECT_EQ(refreshes, shown);
    emit qGuiApp->applicationStateChanged(Qt::ApplicationActive);
    EXPECT_EQ(refreshes, shown + 1);
    // Activation does not move the clock.
    EXPECT_EQ(period().data().now, kNow.addingSeconds(240));
    page.reset();
    EXPECT_EQ(scheduler.pendingCount(), 0u);
}

// The minute's tick reads today, the day keys and the 04:00 boundary in the
// zone the program follows at that moment, not in the one of the last load.
TEST_F(PeriodHomeViewTest, TheTickTakesTheZoneFollowedNow) {
    struct Restore {
        std::string zone = LocalTimeZone::current();
        ~Restore() { LocalTimeZone::follow(zone); }
    } restore;
    ASSERT_TRUE(LocalTimeZone::follow(kZone));
    AmbrelPeriodHomeView& view = show();
    EXPECT_EQ(period().todayKey(), "2025-03-31");  // 18:00 in Shanghai

    // 03:00 on 31 March in Los Angeles: still the logical day of the 30th.
    ASSERT_TRUE(LocalTimeZone::follow("America/Los_Angeles"));
    scheduler.advance(AmbrelPeriodHomeView::kClockSeconds);
    EXPECT_EQ(period().data().timeZoneID, "America/Los_Angeles");
    EXPECT_EQ(period().todayKey(), "2025-03-30");
    EXPECT_EQ(period().selectedDate(), "2025-03-30");
    EXPECT_EQ(WorkHomeCalendar::date(period().start(), 4, period().data().timeZoneID),
              WorkHomeCalendar::date("2025-03-30", 4, "America/Los_Angeles"));
    EXPECT_EQ(view.rangeButton()->accessibleName(), "选择日期，3月30日");
}

TEST_F(PeriodHomeViewTest, NoticesFollowTheRuntime) {
    AmbrelPeriodHomeView& view = show();
    EXPECT_TRUE(view.noticeTexts().empty());
    home.setRuntime(WorkHomeRuntime::paused);
    EXPECT_EQ(view.noticeTexts(), std::vector<QString>{"记录、自动整理和主动提醒已暂停。"});
    home.setRuntime(WorkHomeRuntime::running);
    EXPECT_TRUE(view.noticeTexts().empty());
}

TEST_F(PeriodHomeViewTest, CalendarOpensUnderTheRangeButtonAndCloses) {
    AmbrelPeriodHomeView& view = show();
    EXPECT_EQ(view.rangeButton()->accessibleName(), "选择日期，3月31日");
    click(view.rangeButton());
    ASSERT_TRUE(view.calendarPopup());
    EXPECT_TRUE(view.calendarPopup()->isVisible());
    EXPECT_EQ(view.calendarPopup()->width(), AmbrelPeriodHomeView::kCalendarWidth);
    ASSERT_TRUE(view.calendar());
    // One padding: the calendar fills the popup, its last column and forward arrow inside it.
    QWidget* popup = view.calendarPopup();
    EXPECT_EQ(view.calendar()->geometry(), QRect(0, 0, popup->width(), popup->height()));
    QAbstractButton* forward = view.calendar()->forwardButton();
    EXPECT_EQ(popup->width() - forward->mapTo(popup, QPoint(forward->width(), 0)).x(), WorkPeriodCalendar::kPadding);
    QAbstractButton* lastDay = view.calendar()->dayButton("2025-03-30");  // a Sunday
    ASSERT_TRUE(lastDay);
    EXPECT_LE(lastDay->mapTo(popup, QPoint(lastDay->width(), 0)).x(), popup->width() - WorkPeriodCalendar::kPadding + 1);
    EXPECT_GE(view.calendarPopup()->y(), view.rangeButton()->mapToGlobal(QPoint(0, view.rangeButton()->height())).y());
    view.calendarPopup()->close();
    QApplication::processEvents();
    EXPECT_FALSE(view.calendarPopup() && view.calendarPopup()->isVisible());
}

TEST_F(PeriodHomeViewTest, SheetsGoToThePresenterAndDismissalClearsThem) {
    AmbrelPeriodHomeView& view = show();
    int presented = 0;
    std::function<void()> dismiss;
    view.setSheetPresenter([&](QWidget* on, std::function<void()> dismissed) {
        EXPECT_EQ(on, &view);
        ++presented;
        dismiss = std::move(dismissed);
    });
    EXPECT_EQ(presented, 0);
    openTrail();
    EXPECT_EQ(presented, 1);
    ASSERT_TRUE(dismiss);
    dismiss();
    EXPECT_FALSE(period().sheet());
    EXPECT_TRUE(period().sheetHistory().empty());
    click(view.tileButtons()[0]);
    EXPECT_EQ(presented, 2);
}

TEST_F(PeriodHomeViewTest, HomeViewHoldsOnlyThePeriodPage) {
    AmbrelHomeView view(home, scheduler);
    ASSERT_TRUE(view.periodPage());
    EXPECT_FALSE(view.periodPage()->calendarPopup());
    EXPECT_EQ(view.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly),
              QList<QWidget*>{view.periodPage()});
    AmbrelHomePresentation empty;
    AmbrelHomeView none(empty, scheduler);
    EXPECT_FALSE(none.periodPage());
}

TEST_F(PeriodHomeViewTest, Renders) {
    show();
    EXPECT_EQ(page->cardArrangement(), WorkDashboardCardArrangement::sideBySide);
    render("period-home-today.png");

    click(page->modeControl()->segment(1));
    click(page->previousButton());
    EXPECT_EQ(page->statusLine()->text(), "本期已结束 · 按保存记录回顾");
    render("period-home-past-week.png");

    click(page->rangeButton());
    ASSERT_TRUE(page->calendarPopup());
    QApplication::processEvents();
    const QImage calendar = page->calendarPopup()->grab().toImage();
    quenby::testing::saveRender(calendar, "period-home-calendar.png", renders);
    // The calendar's right edge is the popup's, and its forward arrow is drawn inside it.
    ASSERT_TRUE(page->calendar());
    EXPECT_EQ(page->calendar()->geometry().right(), page->calendarPopup()->rect().right());
    const QRect arrow(page->calendar()->forwardButton()->mapTo(page->calendarPopup(), QPoint(0, 0)),
                      page->calendar()->forwardButton()->size());
    const qreal ratio = calendar.devicePixelRatio();
    const QColor ground = calendar.pixelColor(QPoint(arrow.left() - 20, arrow.center().y()) * ratio);
    bool drawn = false;
    for (int x = arrow.left(); x <= arrow.right() && !drawn; ++x)
        for (int y = arrow.top(); y <= arrow.bottom() && !drawn; ++y)
            drawn = calendar.pixelColor(QPoint(x, y) * ratio) != ground;
    EXPECT_TRUE(drawn) << "the forward arrow is cut";
    page->calendarPopup()->close();
    page.reset();

    // Cards at their minimum widths still stack when the page narrows.
    show();
    ASSERT_EQ(page->cardArrangement(), WorkDashboardCardArrangement::sideBySide);
    page->trendCard()->setMinimumWidth(310);
    page->distributionCard()->setMinimumWidth(310);
    QApplication::processEvents();
    page->resize(640, 900);
    QApplication::processEvents();
    EXPECT_EQ(page->cardArrangement(), WorkDashboardCardArrangement::stacked);
    render("period-home-narrow.png");
    page.reset();

    // Pages take the desktop's palette when they are built.
    period().setMode(Mode::day);
    period().select(period().todayKey());
    const QPalette light = QApplication::palette();
    QApplication::setPalette(model_testing::darkDesktopPalette());
    show();
    render("period-home-dark.png");
    page.reset();
    QApplication::setPalette(light);
}

// Items and memories with the longest texts they can carry, at the narrowest
// the page gets (the window at its minimum beside the widest sidebar): every
// part stays within the page, light and dark, at 1 and 2 device pixels per point.
TEST_F(PeriodHomeViewTest, LongestTextsStayWithinTheNarrowestPage) {
    const std::string title = "一个非常长的事项标题，说明这件事的来龙去脉" + std::string(480, 'T');
    const std::string progress =
        "已把修改写进 /home/user/projects/" + std::string(300, 'p') + "/一个很长的文件名.txt 等待评审";
    ActiveWorkHistory history = *state->history;
    for (ActiveWorkHistory::Event& event : history.events) {
        event.item.title = title;
        event.item.progress = progress;
    }
    std::vector<ActiveWorkHistory::Item> items = state->currentItems();
    for (ActiveWorkHistory::Item& item : items) {
        item.title = title;
        item.progress = progress;
    }
    install(WorkPeriodData(kNow, history, items, state->historyIssue, std::nullopt, kZone));
    WorkActivityReview longest = *review;
    for (WorkActivityReview::Row& row : longest.rows) {
        row.title = title;
        if (row.item) row.item->title = title;
        for (WorkActivityReview::Activity& activity : row.activities) {
            activity.title = title;
            activity.summary = progress;
        }
    }
    period().setStoredWorkReviewKey(period().usageKey());
    period().setStoredWorkReview(longest);

    const QSize narrowest(MainWindow::kMinimumWidth - AmbrelSidebar::kMaximumWidth, MainWindow::kMinimumHeight);
    const QPalette light = QApplication::palette();
    for (const bool dark : {false, true}) {
        QApplication::setPalette(dark ? model_testing::darkDesktopPalette() : light);
        AmbrelPeriodHomeView& view = show(narrowest);
        ASSERT_EQ(view.width(), narrowest.width());
        // The scrolling column may grow downwards, never sideways.
        for (QWidget* part : view.findChildren<QWidget*>()) {
            if (!part->isVisibleTo(&view) || part->window() != &view) continue;
            const int right = part->mapTo(&view, QPoint(0, 0)).x() + part->width();
            EXPECT_LE(right, view.width()) << part->metaObject()->className() << " "
                                           << part->objectName().toStdString();
        }
        for (const qreal scale : {1.0, 2.0}) {
            QImage image(view.size() * scale, QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(scale);
            image.fill(Qt::transparent);
            view.render(&image);
            quenby::testing::saveRender(image,
                                        QString("period-home-longest-%1-x%2.png").arg(dark ? "dark" : "light").arg(scale),
                                        renders);
        }
        // The whole column, for people to look at the timeline's wrapped cards.
        auto* scroll = view.findChild<QScrollArea*>("periodScroll");
        ASSERT_TRUE(scroll && scroll->widget());
        quenby::testing::saveRender(scroll->widget()->grab().toImage(),
                                    QString("period-home-longest-%1-column.png").arg(dark ? "dark" : "light"), renders);
        page.reset();
    }
    QApplication::setPalette(light);
}

// Reading further down the page survives the minute's tick, a reload of the
// stores and the review arriving: nothing scrolls back to the top.
TEST_F(PeriodHomeViewTest, TheScrollPositionSurvivesTicksAndReloads) {
    AmbrelPeriodHomeView& view = show();
    auto* scroll = view.findChild<QScrollArea*>("periodScroll");
    ASSERT_TRUE(scroll);
    QScrollBar* bar = scroll->verticalScrollBar();
    QApplication::processEvents();
    ASSERT_GT(bar->maximum(), 300);
    bar->setValue(bar->maximum());
    QApplication::processEvents();
    const int bottom = bar->value();
    ASSERT_EQ(bottom, bar->maximum());
    const ActiveWorkHomeState& s = *state;
    const std::function<void()> changes[] = {
        [&] { period().advanceClock(kNow.addingSeconds(60), period().data().timeZoneID); },
        [&] {
            period().update(
                WorkPeriodData(kNow.addingSeconds(120), s.history, s.currentItems(), s.historyIssue, std::nullopt, kZone));
        },
        [&] {
            period().setStoredWorkReviewKey(period().usageKey());
            period().setStoredWorkReview(*review);
        },
    };
    for (size_t i = 0; i < std::size(changes); ++i) {
        SCOPED_TRACE(i);
        changes[i]();
        QApplication::processEvents();
        EXPECT_EQ(bar->value(), bottom);
    }
}

// The minute's new time, as wide as the last, repaints the status line
// without laying out the page again; a longer status still widens it.
TEST_F(PeriodHomeViewTest, TheMinutesTimeDoesNotLayOutThePage) {
    AmbrelPeriodHomeView& view = show();
    QApplication::processEvents();
    QWidget* navigation = view.findChild<QWidget*>("dateNavigation");
    ASSERT_TRUE(navigation);
    struct LayoutRequests : QObject {
        int count = 0;
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::LayoutRequest) ++count;
            return false;
        }
    } requests;
    navigation->installEventFilter(&requests);
    QLabel* status = view.statusLine();
    const QString before = status->text();
    // 18:00 to 18:01: the digits keep their width.
    period().advanceClock(kNow.addingSeconds(60), kZone);
    QApplication::processEvents();
    EXPECT_NE(status->text(), before);
    EXPECT_TRUE(status->text().startsWith("截至 "));
    EXPECT_EQ(requests.count, 0);
    EXPECT_GE(status->width(), status->fontMetrics().horizontalAdvance(status->text()));

    click(view.previousButton());
    QApplication::processEvents();
    ASSERT_EQ(status->text(), "本期已结束 · 按保存记录回顾");
    EXPECT_GE(status->width(), status->fontMetrics().horizontalAdvance(status->text()));
    EXPECT_GT(status->height(), 0);
}

// The minute's tick on today changes nothing the cards and the timeline
// draw: their widgets stay, with the focused day column, and the
// continuation opens its item as of the new minute.
TEST_F(PeriodHomeViewTest, AMinuteTickKeepsTheCardsAndTheTimeline) {
    AmbrelPeriodHomeView& view = show();
    period().setStoredWorkReviewKey(period().usageKey());
    period().setStoredWorkReview(*review);
    QApplication::processEvents();
    // Not a QObject type of its own: found by its C++ type.
    AmbrelCanvasView* canvas = nullptr;
    for (QWidget* child : view.findChildren<QWidget*>())
        if ((canvas = dynamic_cast<AmbrelCanvasView*>(child))) break;
    ASSERT_TRUE(canvas);
    const QList<QWidget*> days = view.trendCard()->dayButtons();
    const QList<QWidget*> legend = view.distributionCard()->legendRows();
    const std::vector<QAbstractButton*> moments = canvas->momentButtons();
    const std::vector<QAbstractButton*> next = canvas->nextButtons();
    ASSERT_FALSE(days.isEmpty());
    ASSERT_FALSE(next.empty());
    QWidget* focused = days.back();
    focused->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(view.focusWidget(), focused);

    const Timestamp later = kNow.addingSeconds(60);
    period().advanceClock(later, kZone);
    QApplication::processEvents();
    EXPECT_EQ(view.trendCard()->dayButtons(), days);
    EXPECT_EQ(view.distributionCard()->legendRows(), legend);
    EXPECT_EQ(canvas->momentButtons(), moments);
    EXPECT_EQ(canvas->nextButtons(), next);
    EXPECT_EQ(view.focusWidget(), focused);

    click(next.front());
    ASSERT_TRUE(period().sheet());
    EXPECT_EQ(period().sheet()->kind, Sheet::Kind::item);
    EXPECT_EQ(period().sheet()->through, later);
}

TEST_F(PeriodHomeViewTest, AHistoryBegunThisMorningShowsDashesAndTheCoverageNotice) {
    // Only this morning's saving: the history starts at 09:00 today.
    ActiveWorkHistory history = *state->history;
    const Timestamp morning = kNow.addingSeconds(-9 * 3600);
    history.startedAt = morning;
    history.gaps.clear();
    std::erase_if(history.events, [&](const ActiveWorkHistory::Event& e) { return e.recordedAt < morning; });
    install(WorkPeriodData(kNow, history, state->currentItems(), std::nullopt, std::nullopt, kZone));
    AmbrelPeriodHomeView& view = show();
    ASSERT_TRUE(period().coverageNotice());
    EXPECT_EQ(view.noticeTexts(), std::vector<QString>{QString::fromStdString(*period().coverageNotice())});
    bool dash = false;
    for (QAbstractButton* tile : view.tileButtons()) {
        if (tile->text() != "—") continue;
        dash = true;
        EXPECT_TRUE(tile->accessibleName().endsWith("，—，查看明细")) << tile->accessibleName().toStdString();
    }
    EXPECT_TRUE(dash);
    render("period-home-begun-this-morning.png");
}

// The main window over a test model: it opens on 首页, and the 首页 row closes
// an open review sheet, also when the page is already shown.
class HomeWindowTest : public model_testing::MainWindowFixture<model_testing::AppModelFixture> {
protected:
    void SetUp() override {
        quenby::testing::offscreenApplication();
        build();
        run();
        showWindow({MainWindow::kWidth, MainWindow::kHeight}, true);
    }
    AmbrelPeriodPresentation& period() { return *model->homeController().presentation().period(); }
    void openTrail() {
        period().show(Sheet::plain(Sheet::Kind::statistics), false);
        period().show(Sheet::metricSheet(WorkPeriodMetric::completed), true);
    }
    void clickHome() {
        QTest::mouseClick(window->sidebar()->rowButton(AmbrelDestination::home), Qt::LeftButton);
        QTest::qWait(250);
        settle();
    }
};

TEST_F(HomeWindowTest, OpensOnHomeAndItsRowClosesAnOpenSheet) {
    EXPECT_EQ(window->selection(), AmbrelDestination::home);
    auto* shown = dynamic_cast<AmbrelHomeView*>(window->currentPage());
    ASSERT_TRUE(shown);
    ASSERT_TRUE(shown->periodPage());
    EXPECT_FALSE(shown->periodPage()->calendarPopup());
    QAbstractButton* homeRow = window->sidebar()->rowButton(AmbrelDestination::home);
    ASSERT_TRUE(homeRow);
    EXPECT_LT(homeRow->mapTo(window.get(), QPoint()).y(),
              window->sidebar()->rowButton(AmbrelDestination::memory)->mapTo(window.get(), QPoint()).y());

    openTrail();
    clickHome();
    EXPECT_FALSE(period().sheet());
    EXPECT_TRUE(period().sheetHistory().empty());
    EXPECT_EQ(window->currentPage(), shown) << "the shown page stays";

    open(AmbrelDestination::memory);
    openTrail();
    clickHome();
    EXPECT_EQ(window->selection(), AmbrelDestination::home);
    EXPECT_FALSE(period().sheet());
    EXPECT_TRUE(period().sheetHistory().empty());
    quenby::testing::saveRender(window->grab().toImage(), "main-window-home.png", renders);
}

}  // namespace

