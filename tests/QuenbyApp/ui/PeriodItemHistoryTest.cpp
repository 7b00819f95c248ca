// The item history sheet's view on Qt's offscreen platform: the citations
// open and close on a click on their label and stay selectable plain text,
// the view follows the period clock, long titles wrap within the sheet, and
// renders over a realistic month in light and dark (written as PNG files, also
// to $AMBREL_RENDER_DIR when set, for people to look at).

#include <QAbstractButton>
#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <optional>

#include "QuenbyApp/period/AmbrelPeriodPresentation.h"
#include "QuenbyApp/period/PeriodHistoryFixture.h"
#include "QuenbyApp/period/sheets/AmbrelPeriodSheet.h"
#include "QuenbyApp/period/sheets/WorkPeriodItemHistory.h"
#include "QuenbyApp/period/views/PeriodTextBlock.h"
#include "QuenbyApp/ui/OffscreenApplication.h"
#include "support/TempDir.h"
#include "support/period/PeriodPageRenders.h"

using namespace quenby;
using namespace quenby::app;
using namespace quenby::app::periodtest;

namespace {

const std::string kZone = "Asia/Shanghai";
// The sheet's column: 650 less 30 on either side.
constexpr int kColumn = 590;

Timestamp on(int hour, int minute = 0) { return local("2025-03-07", hour, minute, 0, kZone); }

ActiveWorkHistory::Item cited(const std::string& id, const std::string& title, std::vector<std::string> citations) {
    ActiveWorkHistory::Item out = item(id, "progressing", "写完第一节", title);
    out.citations = std::move(citations);
    out.sourceAt = on(9, 55);
    return out;
}

// "a": created at 09:00 without citations, progress with citations at 10:00, completed at 14:00.
WorkPeriodData day(const std::string& title, std::vector<std::string> citations, Timestamp now) {
    HistoryBuilder b(kZone, on(8));
    b.event(Kind::created, item("a", "progressing", "开始", title), on(9))
        .event(Kind::progress, cited("a", title, std::move(citations)), on(10))
        .event(Kind::completed, item("a", "completed", "已提交", title), on(14));
    return b.data(now);
}

QString blockText(const QWidget& root, const char* name) {
    const auto blocks = root.findChildren<PeriodTextBlock*>(name);
    return blocks.isEmpty() ? QString() : blocks.front()->text();
}

class PeriodItemHistoryTest : public ::testing::Test {
protected:
    void SetUp() override { quenby::testing::offscreenApplication(); }
    void TearDown() override { QApplication::processEvents(); }

    static std::unique_ptr<WorkPeriodItemHistory> shown(AmbrelPeriodPresentation& period, Timestamp through) {
        auto view = std::make_unique<WorkPeriodItemHistory>(period, "a", through);
        view->resize(kColumn, view->heightForWidth(kColumn));
        view->show();
        QApplication::processEvents();
        return view;
    }
};

TEST_F(PeriodItemHistoryTest, CitationsOpenOnAClickAndStayPlainText) {
    const std::vector<std::string> citations = {"会议纪要 第 3 条", "<b>草稿</b> 未加粗", "https://x.example/a?b=1"};
    AmbrelPeriodPresentation period(day("整理季度报告", citations, on(18)));
    auto view = shown(period, on(12));

    // Two rows up to 12:00 and one later; only the one with citations has a disclosure.
    const auto rows = view->findChildren<QWidget*>("itemHistoryRow");
    ASSERT_EQ(rows.size(), 3);
    EXPECT_TRUE(rows[0]->findChildren<QAbstractButton*>("itemHistoryCitations").isEmpty());
    const auto buttons = rows[1]->findChildren<QAbstractButton*>("itemHistoryCitations");
    ASSERT_EQ(buttons.size(), 1);
    QAbstractButton* label = buttons.front();
    EXPECT_EQ(label->text().toStdString(), "原始证据入口 · " + period.timestamp(on(9, 55)));
    QWidget* list = rows[1]->findChild<QWidget*>("itemHistoryCitationList");
    ASSERT_TRUE(list);
    EXPECT_FALSE(list->isVisible());

    QTest::mouseClick(label, Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_TRUE(list->isVisible());
    const auto lines = list->findChildren<QTextEdit*>("itemHistoryCitation");
    ASSERT_EQ(lines.size(), 3);
    for (int i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(i);
        QTextEdit* line = lines[i];
        EXPECT_EQ(line->toPlainText().toStdString(), citations[i]);
        EXPECT_EQ(line->textInteractionFlags(), Qt::TextSelectableByMouse);
        EXPECT_TRUE(line->isReadOnly());
        // Nothing turned into markup or a link.
        const QTextBlock block = line->document()->firstBlock();
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            EXPECT_FALSE(it.fragment().charFormat().isAnchor());
            EXPECT_FALSE(it.fragment().charFormat().font().bold());
        }
    }
    // A click on the address is no link: the list and its text stay as they were.
    QTest::mouseClick(lines[2]->viewport(), Qt::LeftButton, {}, QPoint(10, 5));
    EXPECT_TRUE(list->isVisible());
    EXPECT_EQ(lines[2]->toPlainText().toStdString(), citations[2]);

    // The event text is selectable too.
    const auto texts = rows[1]->findChildren<QTextEdit*>("itemHistoryEventText");
    ASSERT_EQ(texts.size(), 1);
    EXPECT_EQ(texts.front()->toPlainText(), "写完第一节");
    EXPECT_EQ(texts.front()->textInteractionFlags(), Qt::TextSelectableByMouse);

    QTest::mouseClick(label, Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_FALSE(list->isVisible());
}

TEST_F(PeriodItemHistoryTest, FollowsTheClockAndKeepsOpenCitations) {
    AmbrelPeriodPresentation period(day("整理季度报告", {"纪要"}, on(12, 30)));
    auto view = shown(period, on(11));
    const auto nowLabel = [&] {
        return view->findChild<QWidget*>("itemHistoryNow")->findChild<PeriodTextBlock*>("itemHistoryCardLabel")->text();
    };
    EXPECT_EQ(nowLabel().toStdString(), "现在 · " + period.timestamp(on(12, 30)));
    EXPECT_TRUE(view->findChildren<QWidget*>("itemHistoryLaterHeading").isEmpty());
    QTest::mouseClick(view->findChild<QAbstractButton*>("itemHistoryCitations"), Qt::LeftButton);

    period.advanceClock(on(15), period.data().timeZoneID);
    QApplication::processEvents();
    EXPECT_EQ(nowLabel().toStdString(), "现在 · " + period.timestamp(on(15)));
    EXPECT_EQ(view->findChild<QWidget*>("itemHistoryNow")
                  ->findChild<PeriodTextBlock*>("itemHistoryCardState")
                  ->text()
                  .toStdString(),
              "已完成");
    EXPECT_EQ(blockText(*view, "itemHistoryLaterHeading"), "后来发生的变化");
    EXPECT_EQ(view->findChildren<QWidget*>("itemHistoryRow").size(), 3);
    // Redrawn, the open list stays open.
    QAbstractButton* label = view->findChild<QAbstractButton*>("itemHistoryCitations");
    ASSERT_TRUE(label);
    EXPECT_TRUE(label->isChecked());
    EXPECT_TRUE(view->findChild<QWidget*>("itemHistoryCitationList")->isVisible());
}

TEST_F(PeriodItemHistoryTest, NothingBeforeTheMomentShowsTheEmptyState) {
    AmbrelPeriodPresentation period(day("整理季度报告", {}, on(18)));
    auto view = shown(period, on(8, 30));
    EXPECT_EQ(blockText(*view, "itemHistoryTitle"), "事项历史");
    EXPECT_TRUE(view->findChildren<QWidget*>("itemHistoryTiming").isEmpty());
    EXPECT_EQ(blockText(*view, "itemHistoryRowsHeading"), "截至所选时间的记录");
    EXPECT_EQ(blockText(*view, "itemHistoryLaterHeading"), "后来发生的变化");
    EXPECT_EQ(view->findChildren<QWidget*>("itemHistoryRow").size(), 3);
}

TEST_F(PeriodItemHistoryTest, LongTextsWrapInsideTheSheet) {
    const std::string title(500, 'W');
    const std::string path = "/home/someone/" + std::string(300, 'p') + "/memory-summary.md";
    AmbrelPeriodPresentation period(day(title, {path}, on(18)));
    QScrollArea area;
    area.setWidgetResizable(true);
    area.setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    auto* view = new WorkPeriodItemHistory(period, "a", on(12));
    area.setWidget(view);
    area.resize(650, 640);
    area.show();
    QTest::mouseClick(view->findChild<QAbstractButton*>("itemHistoryCitations"), Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_LE(view->minimumSizeHint().width(), kColumn);
    EXPECT_FALSE(area.horizontalScrollBar()->isVisible());
    EXPECT_LE(view->width(), area.viewport()->width());
    auto* heading = view->findChild<PeriodTextBlock*>("itemHistoryTitle");
    EXPECT_GT(heading->height(), 3 * QFontMetrics(heading->font()).height());
    auto* citation = view->findChild<QTextEdit*>("itemHistoryCitation");
    EXPECT_LE(citation->width(), area.viewport()->width());
    EXPECT_GE(citation->height(), citation->heightForWidth(citation->width()));
    quenby::testing::TempDir dir;
    quenby::testing::saveRender(area.grab().toImage(), "period-item-history-long-title.png", dir);

    // The text leaves the wheel to the sheet around it (a wheel from the system then goes on to the parents).
    auto* text = view->findChild<QTextEdit*>("itemHistoryEventText");
    const QPointF inside(10, 5);
    QWheelEvent wheel(inside, text->viewport()->mapToGlobal(inside), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(text->viewport(), &wheel);
    EXPECT_FALSE(wheel.isAccepted());
    area.ensureWidgetVisible(citation);
    QApplication::processEvents();
    quenby::testing::saveRender(area.grab().toImage(), "period-item-history-long-path.png", dir);
}

// In the sheet, the column ends where the last change ends: the rows' long
// texts and their closed citation lists leave no blank space below it.
TEST_F(PeriodItemHistoryTest, TheSheetEndsWithItsLastRow) {
    const quenby::testing::RealisticPeriodMonth month;
    AmbrelPeriodPresentation period(month.data());
    // The item with the most saved changes.
    std::map<std::string, size_t> counts;
    for (const auto& event : period.data().events) ++counts[event.item.id];
    const auto most = std::max_element(counts.begin(), counts.end(),
                                       [](const auto& a, const auto& b) { return a.second < b.second; });
    ASSERT_NE(most, counts.end());
    period.show(AmbrelPeriodPresentation::Sheet::itemSheet(most->first, period.data().now), false);
    AmbrelPeriodSheet sheet(period, PeriodSheetServices{});
    sheet.show();
    QApplication::processEvents();
    auto* view = dynamic_cast<WorkPeriodItemHistory*>(sheet.hostedView(PeriodSheetHosted::itemHistory));
    ASSERT_TRUE(view);
    const auto eventRows = view->findChildren<QWidget*>("itemHistoryRow");
    ASSERT_GE(eventRows.size(), 5);
    ASSERT_FALSE(view->findChildren<QAbstractButton*>("itemHistoryCitations").isEmpty());
    QWidget* column = sheet.scrollArea()->widget();
    const auto end = [&] {
        int bottom = 0;
        for (QWidget* row : view->findChildren<QWidget*>("itemHistoryRow"))
            if (row->isVisibleTo(column)) bottom = std::max(bottom, row->mapTo(column, QPoint(0, row->height())).y());
        return bottom;
    };
    ASSERT_GT(end(), sheet.scrollArea()->viewport()->height());
    // The column's bottom padding and a row's own spacing below its text.
    EXPECT_LE(column->height() - end(), 30 + 8 + 2);
    // Opening and closing a list keeps it so.
    auto* disclosure = view->findChildren<QAbstractButton*>("itemHistoryCitations").front();
    QTest::mouseClick(disclosure, Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_LE(column->height() - end(), 30 + 8 + 2);
    QTest::mouseClick(disclosure, Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_LE(column->height() - end(), 30 + 8 + 2);
}

TEST_F(PeriodItemHistoryTest, RendersOverARealisticMonth) {
    quenby::testing::TempDir dir;
    const quenby::testing::RealisticPeriodMonth month;
    AmbrelPeriodPresentation period(month.data());

    // An event with citations whose item changed again later, of the item with the fewest changes.
    const auto& events = period.data().events;
    std::map<std::string, size_t> counts;
    for (const auto& event : events) ++counts[event.item.id];
    const ActiveWorkHistory::Event* chosen = nullptr;
    for (size_t i = 0; i < events.size(); ++i) {
        if (events[i].item.citations.empty()) continue;
        if (chosen && counts[events[i].item.id] >= counts[chosen->item.id]) continue;
        for (size_t j = i + 1; j < events.size(); ++j)
            if (events[j].item.id == events[i].item.id && events[j].recordedAt > events[i].recordedAt) {
                chosen = &events[i];
                break;
            }
    }
    ASSERT_TRUE(chosen);

    quenby::testing::forEachLook([&](const char* look, bool) {
        SCOPED_TRACE(look);
        quenby::testing::PeriodPageBackdrop host({30, 30, 30, 30});
        QVBoxLayout* column = host.column;
        auto* view = new WorkPeriodItemHistory(period, chosen->item.id, chosen->recordedAt, host.window.get());
        column->addWidget(view);
        const auto disclosures = view->findChildren<QAbstractButton*>("itemHistoryCitations");
        ASSERT_FALSE(disclosures.isEmpty());
        QTest::mouseClick(disclosures.back(), Qt::LeftButton);
        ASSERT_TRUE(view->shown().laterRows);
        EXPECT_TRUE(view->shown().timing);
        host.window->resize(650, column->heightForWidth(650) > 0 ? column->heightForWidth(650) : 1600);
        host.window->show();
        QApplication::processEvents();
        EXPECT_EQ(host.window->width(), 650);
        // The top of the sheet: a month's item can have a long list.
        quenby::testing::saveRender(
            host.window->grab(QRect(0, 0, 650, std::min(host.window->height(), 2400))).toImage(),
            QString("period-item-history-%1.png").arg(look), dir);
    });
}

}  // namespace
