// The trend, distribution and analysis cards of the day and week review on
// Qt's offscreen platform, clicked through their real buttons and links over
// the period state: disabled days, drilling from inside a sheet, every period
// view let go while a change is being told, and renders of the three cards
// over a realistic month in light and dark (written as PNG files, also to
// $AMBREL_RENDER_DIR when set, for people to look at).

#include <cmath>
#include <QAbstractButton>
#include <QApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTest>
#include <QTextLayout>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "QuenbyApp/period/AmbrelPeriodPresentation.h"
#include "QuenbyApp/period/PeriodHistoryFixture.h"
#include "QuenbyApp/period/sheets/AmbrelPeriodSheet.h"
#include "QuenbyApp/period/sheets/WorkPeriodActivityDetail.h"
#include "QuenbyApp/period/sheets/WorkPeriodItemHistory.h"
#include "QuenbyApp/period/sheets/WorkPeriodUsageView.h"
#include "QuenbyApp/period/sheets/WorkPeriodWorkReviewView.h"
#include "QuenbyApp/period/views/AmbrelCanvasView.h"
#include "QuenbyApp/period/views/PeriodCardBase.h"
#include "QuenbyApp/period/views/PeriodTextBlock.h"
#include "QuenbyApp/period/views/WorkPeriodAnalysisView.h"
#include "QuenbyApp/period/views/WorkPeriodDistributionView.h"
#include "QuenbyApp/period/views/WorkPeriodTrendView.h"
#include "QuenbyApp/ui/OffscreenApplication.h"
#include "QuenbyApp/window/kit/AmbrelKitStyle.h"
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

// Wednesday 5 March 2025, 15:00. "old" is carried from February; today
// three items progressed, one completed, one waits.
WorkPeriodData wednesday() {
    HistoryBuilder builder(kZone, local("2025-02-01", 9, 0, 0, kZone));
    builder.at("2025-02-20", 9, 0, Kind::created, "old");
    builder.at("2025-03-04", 10, 0, Kind::progress, "old");
    builder.at("2025-03-05", 9, 0, Kind::progress, "a");
    builder.at("2025-03-05", 9, 1, Kind::completed, "b", "completed");
    builder.at("2025-03-05", 9, 2, Kind::progress, "c", "waiting");
    return builder.data(local("2025-03-05", 15, 0, 0, kZone));
}

QAbstractButton* button(const QList<QWidget*>& buttons, const QString& name) {
    for (QWidget* widget : buttons)
        if (widget->objectName() == name) return qobject_cast<QAbstractButton*>(widget);
    return nullptr;
}

class PeriodCardsTest : public ::testing::Test {
protected:
    void SetUp() override { quenby::testing::offscreenApplication(); }
    void TearDown() override { QApplication::processEvents(); }

    template <typename View>
    std::unique_ptr<View> shown(Presentation& period, QSize size) {
        auto view = std::make_unique<View>(period);
        view->resize(size);
        view->show();
        QApplication::processEvents();
        return view;
    }
};

TEST_F(PeriodCardsTest, ADisabledDayDoesNothingAndAnEnabledOneOpensThatDay) {
    Presentation period(wednesday());
    period.setMode(Mode::week);
    auto trend = shown<WorkPeriodTrendView>(period, {420, 330});
    ASSERT_EQ(trend->dayButtons().size(), 7);
    int changes = 0;
    period.addChangeObserver([&] { ++changes; });

    QAbstractButton* tomorrow = button(trend->dayButtons(), "trendDay-2025-03-06");
    ASSERT_TRUE(tomorrow);
    EXPECT_FALSE(tomorrow->isEnabled());
    EXPECT_EQ(tomorrow->accessibleName(), "3月6日，不可用");
    QTest::mouseClick(tomorrow, Qt::LeftButton);
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(period.mode(), Mode::week);

    QAbstractButton* today = button(trend->dayButtons(), "trendDay-2025-03-05");
    ASSERT_TRUE(today);
    EXPECT_EQ(today->accessibleName(), "3月5日，有进展 3，已完成 1");
    EXPECT_EQ(today->text(), "今天");

    // The copy inside the statistics sheet: a day closes the sheet and opens that day.
    period.show(Sheet::plain(Sheet::Kind::statistics), false);
    QAbstractButton* monday = button(trend->dayButtons(), "trendDay-2025-03-04");
    ASSERT_TRUE(monday);
    EXPECT_TRUE(monday->isEnabled());
    QTest::mouseClick(monday, Qt::LeftButton);
    EXPECT_EQ(period.mode(), Mode::day);
    EXPECT_EQ(period.selectedDate(), "2025-03-04");
    EXPECT_FALSE(period.sheet());
    // Rebuilt for the day: the seven days end with it.
    QApplication::processEvents();
    ASSERT_EQ(trend->dayButtons().size(), 7);
    EXPECT_TRUE(button(trend->dayButtons(), "trendDay-2025-02-26"));
    EXPECT_EQ(button(trend->dayButtons(), "trendDay-2025-03-04")->accessibleName(), "3月4日，有进展 1，已完成 0");
}

TEST_F(PeriodCardsTest, LegendRowsOpenTheirStateAndDrillInsideASheet) {
    Presentation period(wednesday());
    auto card = shown<WorkPeriodDistributionView>(period, {420, 330});
    QStringList names;
    for (QWidget* row : card->legendRows()) names << row->accessibleName();
    EXPECT_EQ(names, (QStringList{"已完成 1", "推进中 1", "等待外部 1"}));

    QTest::mouseClick(button(card->legendRows(), "distributionRow-waiting"), Qt::LeftButton);
    EXPECT_EQ(period.sheet(), Sheet::distributionSheet("waiting"));
    EXPECT_TRUE(period.sheetHistory().empty());

    // The same card inside the open sheet drills down from it.
    QApplication::processEvents();
    auto inSheet = shown<WorkPeriodDistributionView>(period, {420, 330});
    QTest::mouseClick(button(inSheet->legendRows(), "distributionRow-completed"), Qt::LeftButton);
    EXPECT_EQ(period.sheet(), Sheet::distributionSheet("completed"));
    EXPECT_EQ(period.sheetHistory(), std::vector{Sheet::distributionSheet("waiting")});

    // A day without progress: the empty state, no rows.
    period.select("2025-03-03");
    QApplication::processEvents();
    EXPECT_TRUE(card->legendRows().isEmpty());
    EXPECT_TRUE(card->findChild<QWidget*>("distributionEmpty"));
}

TEST_F(PeriodCardsTest, FindingsAndContinuityLinksDrillLikewise) {
    Presentation period(wednesday());
    auto card = shown<WorkPeriodAnalysisView>(period, {560, 700});
    const QList<QWidget*> rows = card->findingRows();
    ASSERT_FALSE(rows.isEmpty());
    const std::string firstID = period.analysis().findings.front().id;
    QTest::mouseClick(button(rows, QString::fromStdString("finding-" + firstID)), Qt::LeftButton);
    EXPECT_EQ(period.sheet(), Sheet::findingSheet(firstID));
    EXPECT_TRUE(period.sheetHistory().empty());
    QApplication::processEvents();

    PeriodTextBlock* line = card->continuityLine();
    ASSERT_TRUE(line);
    EXPECT_EQ(line->text(), "1 件工作从之前延续至今；1 件事项仍在等待。");
    // The line is drawn, its links in the accent: blue ink on the light palette.
    const QImage drawn = line->grab().toImage();
    int accentPixels = 0;
    for (int y = 0; y < drawn.height(); ++y)
        for (int x = 0; x < drawn.width(); ++x) {
            const QColor c = drawn.pixelColor(x, y);
            if (c.alpha() > 128 && c.blue() > c.red() + 60) ++accentPixels;
        }
    EXPECT_GT(accentPixels, 20);
    // Plain text in the line opens nothing.
    QTest::mouseClick(line, Qt::LeftButton, {}, QPoint(line->width() - 2, 4));
    EXPECT_EQ(period.sheet(), Sheet::findingSheet(firstID));
    const std::optional<QPointF> waiting = line->linkPoint("work-period://waiting");
    ASSERT_TRUE(waiting);
    QTest::mouseClick(line, Qt::LeftButton, {}, waiting->toPoint());
    EXPECT_EQ(period.sheet(), Sheet::metricSheet(WorkPeriodMetric::waiting));
    EXPECT_EQ(period.sheetHistory(), std::vector{Sheet::findingSheet(firstID)});

    // From the first sheet: the link opens with drill false.
    period.closeSheets();
    QApplication::processEvents();
    line = card->continuityLine();
    const std::optional<QPointF> carry = line->linkPoint("work-period://carry");
    ASSERT_TRUE(carry);
    QTest::mouseClick(line, Qt::LeftButton, {}, carry->toPoint());
    EXPECT_EQ(period.sheet(), Sheet::metricSheet(WorkPeriodMetric::carry));
    EXPECT_TRUE(period.sheetHistory().empty());
}

TEST_F(PeriodCardsTest, StoredTextReachesTooltipsEscaped) {
    // An item whose title looks like markup was resumed today.
    HistoryBuilder builder(kZone, local("2025-02-01", 9, 0, 0, kZone));
    builder.at("2025-03-03", 9, 0, Kind::waiting, "<i>报告</i>", "waiting");
    builder.at("2025-03-05", 9, 0, Kind::resumed, "<i>报告</i>");
    Presentation period(builder.data(local("2025-03-05", 15, 0, 0, kZone)));
    auto card = shown<WorkPeriodAnalysisView>(period, {560, 700});
    QAbstractButton* resumed = button(card->findingRows(), "finding-resumed");
    ASSERT_TRUE(resumed);
    EXPECT_TRUE(resumed->toolTip().contains("&lt;i&gt;报告&lt;/i&gt;")) << resumed->toolTip().toStdString();
    EXPECT_FALSE(resumed->toolTip().contains("<i>"));
    EXPECT_TRUE(resumed->accessibleDescription().contains("<i>报告</i>"));
}

TEST_F(PeriodCardsTest, TextBlocksKeepTheirLineLimitAndSpacing) {
    const QFont font = kit::font(14);
    QTextLayout probe(QStringLiteral("字"), font);
    probe.beginLayout();
    QTextLine first = probe.createLine();
    first.setLineWidth(200);
    const qreal line = first.height();
    probe.endLayout();
    std::string many;
    for (int i = 0; i < 40; ++i) many += "很长的一段说明";
    struct Case {
        const char* name;
        std::string text;
        int maxLines;
        int lines;  // expected at width 200
    };
    const Case cases[] = {
        {"one line", "短句", 2, 1},
        {"cut at two", many, 2, 2},
        {"a line break counts", "第一行\n第二行\n第三行", 2, 2},
        {"no limit", "第一行\n第二行\n第三行", 0, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PeriodTextBlock block(font, WorkPeriodStyle::Role::secondary, 5, c.maxLines);
        block.setText(c.text);
        EXPECT_NEAR(block.heightForWidth(200), c.lines * line + (c.lines - 1) * 5, 1.5);
    }

    // Heights are kept per width: one block asked again after each change
    // lays out what it now shows, at the widths it was asked before.
    PeriodTextBlock block(font, WorkPeriodStyle::Role::secondary, 5, 0);
    const auto lines = [&](int width) { return std::lround((block.heightForWidth(width) + 5) / (line + 5)); };
    block.setText("第一行\n第二行");
    EXPECT_EQ(lines(200), 2);
    EXPECT_EQ(lines(120), 2);
    block.setText("第一行\n第二行\n第三行");
    EXPECT_EQ(lines(200), 3);
    EXPECT_EQ(lines(120), 3);
    block.setText(many);
    const long wide = lines(400);
    for (int width = 100; width <= 400; width += 20) (void)block.heightForWidth(width);  // more widths than it keeps
    EXPECT_EQ(lines(400), wide);
    EXPECT_GT(lines(100), wide);
    block.setSingleLineNoWrap(true);
    EXPECT_EQ(lines(400), 1);
    EXPECT_EQ(lines(100), 1);
}

TEST_F(PeriodCardsTest, TextBlockRunsCarryFormatsAndLinksTogether) {
    // A link run after a strong one: the formats must not shift the link's place.
    QWidget host;
    host.resize(320, 120);
    auto* block = new PeriodTextBlock(kit::font(14), WorkPeriodStyle::Role::secondary, 4, 0, &host);
    std::vector<PeriodTextRun> runs = periodTextRuns(std::vector<SummarySpan>{{"先看"}, {"要点", false, true}});
    runs.push_back({"，再打开", "work-period://open", false, false, true});
    block->setRuns(runs);
    block->setGeometry(0, 0, 300, block->heightForWidth(300));
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    EXPECT_EQ(block->text(), "先看要点，再打开");
    EXPECT_TRUE(block->runs().at(1).strong);
    std::vector<std::string> opened;
    block->setLinkHandler([&](const std::string& address) { opened.push_back(address); });
    const std::optional<QPointF> point = block->linkPoint("work-period://open");
    ASSERT_TRUE(point);
    QTest::mouseClick(block, Qt::LeftButton, {}, QPoint(2, point->toPoint().y()));
    EXPECT_TRUE(opened.empty());
    QTest::mouseClick(block, Qt::LeftButton, {}, point->toPoint());
    EXPECT_EQ(opened, std::vector<std::string>{"work-period://open"});

    // Without links a click goes through to the button the text sits in; one
    // line that never wraps stays one line however narrow.
    QPushButton button(&host);
    button.setGeometry(0, 60, 300, 40);
    auto* title = new PeriodTextBlock(kit::font(14), WorkPeriodStyle::Role::ink, 4, 0, &button);
    title->setText(std::string(30, 'x') + " 很长的一段标题");
    title->setSingleLineNoWrap(true);
    title->setGeometry(0, 0, 300, 30);
    title->show();
    button.show();
    int clicks = 0;
    QObject::connect(&button, &QPushButton::clicked, [&] { ++clicks; });
    QTest::mouseClick(title, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(title->heightForWidth(40), title->heightForWidth(1000));
    EXPECT_GT(title->sizeHint().width(), 300);
}

// The period tells a copy of its observers: a view deleted by one told
// before it must not be called for that change.
TEST_F(PeriodCardsTest, AViewDeletedWhileAChangeIsToldIsNotCalledForIt) {
    const struct {
        const char* name;
        std::function<QWidget*(Presentation&)> make;
    } views[] = {
        {"trend card", [](Presentation& p) -> QWidget* { return new WorkPeriodTrendView(p); }},
        {"timeline", [](Presentation& p) -> QWidget* { return new AmbrelCanvasView(p); }},
        {"work review", [](Presentation& p) -> QWidget* { return new WorkPeriodWorkReviewView(p); }},
        {"usage", [](Presentation& p) -> QWidget* { return new WorkPeriodUsageView(p); }},
        {"item history", [](Presentation& p) -> QWidget* { return new WorkPeriodItemHistory(p, "a", p.data().now); }},
        {"activity", [](Presentation& p) -> QWidget* { return new WorkPeriodActivityDetail(p, {}, {}); }},
        {"sheet", [](Presentation& p) -> QWidget* { return new AmbrelPeriodSheet(p, {}); }},
    };
    for (const auto& v : views) {
        SCOPED_TRACE(v.name);
        Presentation period(wednesday());
        std::unique_ptr<QWidget> view;
        period.addChangeObserver([&] { view.reset(); });
        view.reset(v.make(period));
        int after = 0;
        period.addChangeObserver([&] { ++after; });
        period.setMode(Mode::week);
        EXPECT_FALSE(view);
        EXPECT_EQ(after, 1);
        QApplication::processEvents();
    }
}

TEST_F(PeriodCardsTest, RendersOverARealisticMonth) {
    quenby::testing::TempDir dir;
    const quenby::testing::RealisticPeriodMonth month;
    Presentation period(month.data());
    period.setStoredWorkReview(month.month().review);
    period.setStoredWorkReviewKey(period.usageKey());

    quenby::testing::forEachLook([&](const char* look, bool) {
        for (const Mode mode : {Mode::day, Mode::week}) {
            SCOPED_TRACE(std::string(look) + (mode == Mode::day ? " day" : " week"));
            period.setMode(mode);
            if (mode == Mode::week) period.select("2025-03-19");  // a past week
            quenby::testing::PeriodPageBackdrop host({18, 18, 18, 18});
            auto* row = new QHBoxLayout;
            auto* trend = new WorkPeriodTrendView(period, host.window.get());
            auto* distribution = new WorkPeriodDistributionView(period, host.window.get());
            row->addWidget(trend, 1);
            row->addWidget(distribution, 1);
            host.column->addLayout(row);
            auto* analysis = new WorkPeriodAnalysisView(period, host.window.get());
            host.column->addWidget(analysis);
            host.column->addStretch(1);
            host.window->resize(760, 1000);
            host.window->show();
            QApplication::processEvents();
            // Each card keeps its minimum; the month has something in every part.
            EXPECT_GE(trend->height(), 296);
            EXPECT_GE(distribution->height(), 296);
            EXPECT_EQ(trend->dayButtons().size(), 7);
            EXPECT_FALSE(distribution->legendRows().isEmpty());
            EXPECT_FALSE(analysis->findingRows().isEmpty());
            quenby::testing::saveRender(
                host.window->grab().toImage(),
                QString("period-cards-%1-%2.png").arg(look).arg(mode == Mode::day ? "today" : "past-week"), dir);
            period.setMode(Mode::day);
            period.select(period.todayKey());
        }
    });
}

}  // namespace
