// The month calendar and the timeline canvas offscreen: clicks select days,
// move months within the range with data, open each moment's and item's sheet
// and page through the moments; renders over a realistic month.

#include <QApplication>
#include <QPainter>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "QuenbyApp/period/AmbrelPeriodPresentation.h"
#include "QuenbyApp/period/WorkHomeCalendar.h"
#include "QuenbyApp/period/WorkPeriodTimeline.h"
#include "QuenbyApp/period/views/AmbrelCanvasView.h"
#include "QuenbyApp/period/views/PeriodTextBlock.h"
#include "QuenbyApp/period/views/WorkPeriodCalendar.h"
#include "QuenbyApp/ui/OffscreenApplication.h"
#include "QuenbyCore/activework/store/ActiveWorkStore.h"
#include "support/TempDir.h"
#include "support/period/PeriodPageRenders.h"

using namespace quenby;
using namespace quenby::app;

namespace {

using Kind = ActiveWorkHistory::Event::Kind;
using Sheet = AmbrelPeriodPresentation::Sheet;
const std::string kZone = "Asia/Shanghai";

Timestamp local(const std::string& key, int hour, int minute) {
    return WorkHomeCalendar::date(key, hour, kZone).addingSeconds(minute * 60.0);
}

ActiveWorkHistory::Event event(size_t sequence, Timestamp at, Kind kind, const std::string& id,
                               const std::string& status) {
    ActiveWorkHistory::Event e;
    e.id = Uuid::random();
    e.sequence = static_cast<int64_t>(sequence);
    e.recordedAt = at;
    e.kind = kind;
    e.item.id = id;
    e.item.stableKey = id;
    e.item.title = "事项 " + id;
    e.item.status = status;
    e.item.progress = "进展 " + id;
    e.item.sourceAt = at;
    return e;
}

// A history from `started` with `changes` items progressed ten minutes apart from 09:00 on 7 March,
// one of them waiting; the clock at 18:00 that day.
WorkPeriodData data(const std::string& started, int changes) {
    ActiveWorkHistory history;
    history.startedAt = local(started, 9, 0);
    history.lastRecordedAt = local("2025-03-07", 18, 0);
    for (int i = 0; i < changes; ++i) {
        const std::string id = "i" + std::to_string(i);
        history.events.push_back(
            event(history.events.size(), local("2025-03-05", 9, 0), Kind::created, id, "progressing"));
        const bool waits = i == 1;
        history.events.push_back(event(history.events.size(), local("2025-03-07", 9, 10 * i),
                                       waits ? Kind::waiting : Kind::progress, id, waits ? "waiting" : "progressing"));
    }
    return WorkPeriodData(local("2025-03-07", 18, 0), history, {}, std::nullopt, std::nullopt, kZone);
}

// One work memory of item i0 from 08:00 to 08:40 on 7 March, stored as the shown period's.
void storeReview(AmbrelPeriodPresentation& period) {
    WorkActivityReview review;
    WorkActivityReview::Row row;
    row.id = "row/i0";
    row.item = ActiveWorkHistory::Item{};
    row.item->id = "i0";
    row.item->title = "事项 i0";
    WorkActivityReview::Activity activity;
    activity.id = "a1";
    activity.title = "整理接口";
    activity.summary = "补齐 **鉴权** 一节\n\n并核对示例";
    activity.start = local("2025-03-07", 8, 0);
    activity.end = local("2025-03-07", 8, 40);
    activity.applications = {"Code", "Firefox"};
    row.activities.push_back(activity);
    review.rows.push_back(row);
    period.setStoredWorkReviewKey(period.usageKey());
    period.setStoredWorkReview(review);
}

void click(QAbstractButton* button) {
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(button->width() / 2, button->height() / 2));
    QApplication::processEvents();
}

// The view laid out at `width` in a window of its own, shown offscreen.
template <class View>
std::unique_ptr<QWidget> host(View*& view, int width, std::function<View*(QWidget*)> make) {
    auto window = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    view = make(window.get());
    layout->addWidget(view);
    window->resize(width, window->heightForWidth(width) > 0 ? window->heightForWidth(width) : 600);
    window->show();
    QApplication::processEvents();
    return window;
}

TEST(PeriodCalendarTimelineTest, ACalendarDaySelectsAndCallsOnSelect) {
    quenby::testing::offscreenApplication();
    AmbrelPeriodPresentation period(data("2025-02-20", 3));
    int selected = 0;
    WorkPeriodCalendar* calendar = nullptr;
    const auto window = host<WorkPeriodCalendar>(calendar, WorkPeriodCalendar::kWidth, [&](QWidget* parent) {
        return new WorkPeriodCalendar(
            period, [&] { ++selected; }, parent);
    });
    EXPECT_EQ(calendar->width(), 316);
    EXPECT_EQ(calendar->displayedMonth(), "2025-03-01");
    EXPECT_EQ(calendar->dayButton("2025-03-07")->accessibleName(), "选择 3月7日");

    click(calendar->dayButton("2025-03-05"));
    EXPECT_EQ(period.selectedDate(), "2025-03-05");
    EXPECT_EQ(selected, 1);

    // A day after today is shown but cannot be chosen.
    EXPECT_FALSE(calendar->dayButton("2025-03-08")->isEnabled());
    click(calendar->dayButton("2025-03-08"));
    EXPECT_EQ(period.selectedDate(), "2025-03-05");
    EXPECT_EQ(selected, 1);

    // In week mode the whole week of the chosen day is highlighted on the next draw, days after today too.
    period.setMode(AmbrelPeriodPresentation::Mode::week);
    click(calendar->dayButton("2025-03-04"));
    std::vector<std::string> highlighted;
    for (const WorkCalendarDay& day : calendar->shownMonth().days)
        if (day.selected) highlighted.push_back(day.key);
    EXPECT_EQ(highlighted.size(), 7u);
    EXPECT_EQ(highlighted.front(), "2025-03-03");
    EXPECT_EQ(highlighted.back(), "2025-03-09");
    EXPECT_EQ(selected, 2);
}

TEST(PeriodCalendarTimelineTest, ArrowsStopAtTheFirstMonthWithDataAndTheCurrentMonth) {
    quenby::testing::offscreenApplication();
    AmbrelPeriodPresentation period(data("2025-01-20", 3));  // minDate in January
    int selected = 0;
    WorkPeriodCalendar* calendar = nullptr;
    const auto window = host<WorkPeriodCalendar>(calendar, WorkPeriodCalendar::kWidth, [&](QWidget* parent) {
        return new WorkPeriodCalendar(
            period, [&] { ++selected; }, parent);
    });
    EXPECT_FALSE(calendar->forwardButton()->isEnabled());
    click(calendar->forwardButton());
    EXPECT_EQ(calendar->displayedMonth(), "2025-03-01");
    click(calendar->backButton());
    click(calendar->backButton());
    EXPECT_EQ(calendar->displayedMonth(), "2025-01-01");
    EXPECT_FALSE(calendar->backButton()->isEnabled());
    click(calendar->backButton());
    EXPECT_EQ(calendar->displayedMonth(), "2025-01-01");
    EXPECT_FALSE(calendar->dayButton("2025-01-19")->isEnabled());
    EXPECT_TRUE(calendar->dayButton("2025-01-20")->isEnabled());

    // A day in the month moved to; the calendar the next opening builds shows that month.
    click(calendar->forwardButton());
    click(calendar->dayButton("2025-02-11"));
    EXPECT_EQ(period.selectedDate(), "2025-02-11");
    EXPECT_EQ(selected, 1);
    EXPECT_EQ(calendar->displayedMonth(), "2025-02-01");
    WorkPeriodCalendar reopened(period, [] {});
    EXPECT_EQ(reopened.displayedMonth(), "2025-02-01");
    EXPECT_TRUE(reopened.forwardButton()->isEnabled());
}

TEST(PeriodCalendarTimelineTest, MomentsAndItemsOpenTheirSheets) {
    quenby::testing::offscreenApplication();
    AmbrelPeriodPresentation period(data("2025-02-20", 3));
    storeReview(period);
    AmbrelCanvasView* view = nullptr;
    const auto window =
        host<AmbrelCanvasView>(view, 720, [&](QWidget* parent) { return new AmbrelCanvasView(period, parent); });
    const WorkPeriodTimeline timeline = app::timeline(period);
    ASSERT_EQ(timeline.moments.size(), 4u);  // the memory, then three minutes of changes
    ASSERT_EQ(view->momentButtons().size(), 4u);
    EXPECT_EQ(view->card().countsFirst, "1 段工作记忆");

    click(view->momentButtons()[0]);
    ASSERT_TRUE(period.sheet());
    EXPECT_EQ(*period.sheet(), Sheet::activitySheet("row/i0"));
    EXPECT_EQ(period.sheetHistory().size(), 0u);  // never a drill
    period.closeSheets();

    click(view->momentButtons()[2]);
    ASSERT_TRUE(period.sheet());
    EXPECT_EQ(period.sheet()->kind, Sheet::Kind::timelineEvents);
    ASSERT_EQ(period.sheet()->eventIDs.size(), 1u);
    EXPECT_EQ(period.sheet()->eventIDs, timeline.moments[2].destination().eventIDs);
    period.closeSheets();

    click(view->workReviewButton());
    EXPECT_EQ(period.sheet(), Sheet::plain(Sheet::Kind::workReview));
    period.closeSheets();

    ASSERT_EQ(view->nextButtons().size(), 2u);  // the item to continue, then the waiting one
    const Timestamp through = period.through(period.cutoff());
    click(view->nextButtons()[1]);
    EXPECT_EQ(period.sheet(), Sheet::itemSheet("i1", through));
    period.closeSheets();
    click(view->nextButtons()[0]);
    EXPECT_EQ(period.sheet(), Sheet::itemSheet("i2", through));  // progressed last

    // The excerpt is drawn from formatted runs: the lines joined, the bold word bold.
    ASSERT_FALSE(view->excerpts().empty());
    EXPECT_EQ(view->excerpts()[0]->text(), "补齐 鉴权 一节 并核对示例");
    EXPECT_TRUE(view->excerpts()[0]->runs().at(1).strong);
    quenby::testing::TempDir renders;
    quenby::testing::saveRender(window->grab().toImage(), "period-timeline-day.png", renders);
}

// Before the period's review is stored the card says it is reading; once stored, an empty period says so.
TEST(PeriodCalendarTimelineTest, EmptyStatesFollowTheStoredReview) {
    quenby::testing::offscreenApplication();
    AmbrelPeriodPresentation period(data("2025-02-20", 0));
    AmbrelCanvasView* view = nullptr;
    const auto window =
        host<AmbrelCanvasView>(view, 640, [&](QWidget* parent) { return new AmbrelCanvasView(period, parent); });
    EXPECT_TRUE(view->momentButtons().empty());
    EXPECT_EQ(view->pagingButton(), nullptr);
    EXPECT_TRUE(view->nextButtons().empty());  // no continuation card
    EXPECT_EQ(view->card().emptyLines, std::vector<std::string>{"正在读取本期工作记忆…"});
    EXPECT_EQ(view->card().countsFirst, "工作记忆读取中");
    quenby::testing::TempDir renders;
    quenby::testing::saveRender(window->grab().toImage(), "period-timeline-reading.png", renders);

    period.setStoredWorkReviewKey(period.usageKey());
    period.setStoredWorkReview(WorkActivityReview{});
    EXPECT_EQ(view->card().emptyLines.front(), "这段时间还没有可回顾的记录");
    EXPECT_EQ(view->card().countsFirst, "0 段工作记忆");
    QApplication::processEvents();
    quenby::testing::saveRender(window->grab().toImage(), "period-timeline-empty.png", renders);
}

TEST(PeriodCalendarTimelineTest, PagingAndItsResetOnAnotherDayOnly) {
    quenby::testing::offscreenApplication();
    AmbrelPeriodPresentation period(data("2025-02-20", 20));
    storeReview(period);
    AmbrelCanvasView* view = nullptr;
    const auto window =
        host<AmbrelCanvasView>(view, 720, [&](QWidget* parent) { return new AmbrelCanvasView(period, parent); });
    ASSERT_EQ(app::timeline(period).moments.size(), 21u);
    EXPECT_EQ(view->momentButtons().size(), 8u);
    ASSERT_NE(view->pagingButton(), nullptr);
    EXPECT_EQ(view->pagingButton()->accessibleName(), "展开后续 13 个节点");
    click(view->pagingButton());
    EXPECT_EQ(view->momentButtons().size(), 16u);
    EXPECT_EQ(view->pagingButton()->accessibleName(), "展开后续 5 个节点");
    click(view->pagingButton());
    EXPECT_EQ(view->momentButtons().size(), 21u);
    EXPECT_EQ(view->pagingButton()->accessibleName(), "收起时间轴");
    click(view->pagingButton());
    EXPECT_EQ(view->visibleCount(), 8);
    click(view->pagingButton());
    EXPECT_EQ(view->visibleCount(), 16);

    // Redraws for other reasons keep the count, and unchanged cards their widgets; another day goes back
    // to one page.
    QAbstractButton* const firstMoment = view->momentButtons().front();
    period.setStoredWorkReview(period.storedWorkReview());
    period.advanceClock(local("2025-03-07", 18, 0), period.data().timeZoneID);
    EXPECT_EQ(view->visibleCount(), 16);
    EXPECT_EQ(view->momentButtons().size(), 16u);
    EXPECT_EQ(view->momentButtons().front(), firstMoment);
    period.select("2025-03-06");
    EXPECT_EQ(view->visibleCount(), 8);
    EXPECT_EQ(view->momentButtons().size(), 0u);  // the day before has no moments
    period.select("2025-03-07");
    EXPECT_EQ(view->visibleCount(), 8);
    EXPECT_EQ(view->momentButtons().size(), 8u);
}

// A month of saved work as the home page will show it: the week, the calendar, light and dark.
TEST(PeriodCalendarTimelineTest, RendersOverARealisticMonth) {
    quenby::testing::offscreenApplication();
    quenby::testing::TempDir dir;
    const quenby::testing::RealisticPeriodMonth month(7);
    ASSERT_TRUE(month.state().history);
    AmbrelPeriodPresentation period(month.data());
    period.select("2025-03-28");
    period.setMode(AmbrelPeriodPresentation::Mode::week);
    period.setStoredWorkReviewKey(period.usageKey());
    period.setStoredWorkReview(month.month().review);

    quenby::testing::forEachLook([&](const char* look, bool dark) {
        SCOPED_TRACE(look);
        const QString suffix = dark ? "-dark" : "";
        const QPalette palette = QApplication::palette();
        const auto paint = [&](QWidget& widget, const QString& name) {
            widget.setPalette(palette);
            // At the screen's pixel ratio, so a scaled run shows what a scaled screen does.
            QImage image(widget.size() * widget.devicePixelRatioF(), QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(widget.devicePixelRatioF());
            image.fill(palette.color(QPalette::Window));
            widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
            quenby::testing::saveRender(image, name + suffix + ".png", dir);
            return image;
        };

        AmbrelCanvasView* view = nullptr;
        const auto window =
            host<AmbrelCanvasView>(view, 760, [&](QWidget* parent) { return new AmbrelCanvasView(period, parent); });
        window->setPalette(palette);
        ASSERT_GT(view->card().rows.size(), 0u);
        EXPECT_TRUE(view->card().rows.front().heading);  // the week starts with its first day's heading
        EXPECT_EQ(view->momentButtons().size(), 8u);
        window->resize(760, window->heightForWidth(760));
        QApplication::processEvents();
        const QImage canvas = paint(*window, "period-timeline");
        EXPECT_GT(canvas.height(), 600);
        // The cards are drawn, not left blank.
        EXPECT_NE(canvas.pixelColor(380, 40), canvas.pixelColor(2, canvas.height() - 2));

        WorkPeriodCalendar* calendar = nullptr;
        const auto popup = host<WorkPeriodCalendar>(calendar, WorkPeriodCalendar::kWidth, [&](QWidget* parent) {
            return new WorkPeriodCalendar(
                period, [] {}, parent);
        });
        EXPECT_EQ(calendar->displayedMonth(), "2025-03-01");
        paint(*calendar, "period-calendar");
    });
}

}  // namespace
