#include <QAbstractButton>
#include <QAction>
#include <QEnterEvent>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include "AmbrelKit/radar/ArchivedCompletedItemRow.h"
#include "AmbrelKit/radar/CompletedWorkArchive.h"
#include "AmbrelKit/radar/RadarWidgetFixture.h"
#include "AmbrelKit/radar/ShelvedWorkArchive.h"
#include "AmbrelKit/radar/WorkItemRow.h"
#include "AmbrelKit/radar/WorkOrganizationReceipts.h"
#include "AmbrelKit/radar/WorkOrganizationReview.h"
#include "AmbrelKit/radar/WorkRadarContent.h"
#include "AmbrelKit/radar/WorkRadarControls.h"
#include "AmbrelKit/radar/WorkRadarDisclosure.h"
#include "AmbrelKit/radar/WorkRadarFooter.h"
#include "AmbrelKit/radar/WorkRadarListMotion.h"
#include "AmbrelKit/radar/WorkRadarResizeHandle.h"
#include "AmbrelKit/radar/WorkStatusPicker.h"

using namespace ambrel;
using namespace ambrel::radar_testing;
using ::testing::ElementsAre;
using quenby::ActiveWorkItem;

namespace {

void hover(QWidget* widget, bool inside) {
    if (inside) {
        QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
        QApplication::sendEvent(widget, &enter);
    } else {
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(widget, &leave);
    }
}

class WorkRadarViewTest : public RadarWidgetFixture {};

TEST_F(WorkRadarViewTest, RowsAreKeyedByIdAndKeepTheirStateAcrossNewInput) {
    auto a = item("a", "周报");
    auto b = item("b", "发布");
    view->setInput(rowsInput({a, b}));
    view->show();
    WorkItemRow* rowA = view->row(a.id);
    ASSERT_NE(rowA, nullptr);
    rowA->content()->setExpanded(true);
    rowA->toggleStatusPicker();
    ASSERT_TRUE(rowA->isStatusPickerPresented());

    // A refresh renames a, reorders, adds c and drops b.
    a.title = "周报（终稿）";
    a.currentMilestone = "交给经理";
    const auto c = item("c", "采购");
    view->setInput(rowsInput({c, a}));
    EXPECT_EQ(view->row(a.id), rowA);
    EXPECT_EQ(view->row(b.id), nullptr);
    EXPECT_THAT(view->rowsInOrder(), ElementsAre(view->row(c.id), rowA));
    EXPECT_TRUE(rowA->content()->isExpanded());
    EXPECT_TRUE(rowA->isStatusPickerPresented());
    EXPECT_EQ(rowA->titleLabel()->text(), QString::fromStdString(a.title));
    rowA->statusPicker()->close();
}

TEST_F(WorkRadarViewTest, RowButtonsSwipeAndMenuCallTheActions) {
    const auto a = item("a", "R&D 周报");
    const auto b = item("b", "Q&A 复盘");
    view->setInput(rowsInput({a, b}));
    view->show();
    WorkItemRow* row = view->row(a.id);
    row->completeButton()->click();
    row->rejectButton()->click();
    // The named accessible actions do the same.
    for (QAction* action : row->actions()) action->trigger();

    // Swipes: 91 points do nothing, 92 complete, a steep one never moves the card.
    const auto swipe = [&](QPoint by) {
        const QPoint start(60, 40);
        QTest::mousePress(row, Qt::LeftButton, {}, start);
        QTest::mouseMove(row, start + QPoint(by.x() / 2, by.y() / 2));
        QTest::mouseMove(row, start + by);
        const double offset = row->dragOffset();
        QTest::mouseRelease(row, Qt::LeftButton, {}, start + by);
        return offset;
    };
    EXPECT_EQ(swipe({91, 0}), 91);
    EXPECT_EQ(swipe({92, 73}), 92);
    EXPECT_EQ(swipe({40, 60}), 0);
    EXPECT_EQ(row->dragOffset(), 0);

    QMenu menu;
    row->fillContextMenu(menu);
    ASSERT_EQ(menu.actions().size(), 2);
    EXPECT_EQ(menu.actions()[0]->text(), "搁置");
    QMenu* group = menu.actions()[1]->menu();
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(menu.actions()[1]->text(), "归入另一件事");
    ASSERT_EQ(group->actions().size(), 1);
    EXPECT_EQ(group->actions()[0]->text(), "Q&&A 复盘");  // shown literally, no shortcut
    menu.actions()[0]->trigger();
    group->actions()[0]->trigger();

    EXPECT_THAT(actions.calls, ElementsAre("complete a", "notAnItem a", "complete a", "notAnItem a", "complete a",
                                           "shelve a", "group a into b"));
}

TEST_F(WorkRadarViewTest, StatusPickerCallsBackAndCloses) {
    auto a = item("a", "周报");
    a.status = quenby::ActiveWorkItemStatus::paused;
    auto in = rowsInput({a});
    view->setInput(in);
    view->show();
    WorkItemRow* row = view->row(a.id);
    row->statusChip()->click();
    ASSERT_TRUE(row->isStatusPickerPresented());
    auto* picker = row->statusPicker();
    EXPECT_EQ(picker->restoreButton(), nullptr);
    ASSERT_EQ(picker->rows().size(), 4u);
    EXPECT_TRUE(picker->rows()[0]->entry().isSelected);
    picker->rows()[1]->click();
    QApplication::processEvents();
    EXPECT_FALSE(row->isStatusPickerPresented());

    // With a correction the picker offers the automatic judgement again.
    in.presentation.itemStatusCorrectionsByStableKey["a"] = quenby::ActiveWorkItemStatusCorrection{};
    view->setInput(in);
    row->toggleStatusPicker();
    ASSERT_NE(row->statusPicker()->restoreButton(), nullptr);
    row->statusPicker()->restoreButton()->click();
    QApplication::processEvents();
    EXPECT_FALSE(row->isStatusPickerPresented());
    EXPECT_THAT(actions.calls, ElementsAre("correctStatus waiting a", "restoreAutomaticStatus a"));
}

TEST_F(WorkRadarViewTest, RejectHoverHidesTheChipWithoutMovingTheTitleAndScrollingEndsHover) {
    const auto a = item("a", "周报");
    view->setInput(rowsInput({a}));
    view->show();
    QApplication::processEvents();
    WorkItemRow* row = view->row(a.id);
    const int titleWidth = row->titleLabel()->width();
    const int collapsedWidth = row->rejectButton()->width();
    hover(row->rejectButton(), true);
    QApplication::processEvents();
    EXPECT_TRUE(row->isRejectHovering());
    // The chip stops taking clicks at once and fades out; the capsule grows to the left.
    EXPECT_FALSE(row->statusChip()->isEnabled());
    main.advance(0.08);
    EXPECT_FALSE(row->statusChip()->isVisible());
    EXPECT_GT(row->rejectButton()->width(), collapsedWidth);
    main.advance(0.1);
    const int expandedWidth = row->rejectButton()->width();
    EXPECT_GT(expandedWidth, collapsedWidth + 20);
    EXPECT_EQ(row->titleLabel()->width(), titleWidth);
    hover(row->rejectButton(), false);
    EXPECT_TRUE(row->statusChip()->isVisible());
    EXPECT_TRUE(row->statusChip()->isEnabled());
    main.advance(0.2);
    EXPECT_EQ(row->rejectButton()->width(), collapsedWidth);

    auto* complete = static_cast<WorkRadarHoverButton*>(row->completeButton());
    hover(complete, true);
    EXPECT_TRUE(complete->isHovering());
    view->setScrolling(true);
    EXPECT_FALSE(complete->isHovering());
    hover(complete, true);  // no hover while the list scrolls
    EXPECT_FALSE(complete->isHovering());
    view->setScrolling(false);
}

TEST_F(WorkRadarViewTest, HeaderButtonsFooterAndResizeHandle) {
    auto in = rowsInput({item("a", "周报"), item("b", "发布")});
    AmbrelPanelState::PendingItemAction pending;
    pending.disposition.kind = quenby::ActiveWorkItemDispositionKind::completed;
    in.state.pendingItemAction = pending;
    view->setInput(in);
    view->show();
    EXPECT_EQ(view->badgeLabel()->text(), "2 件");
    view->openMainButton()->click();
    view->minimizeButton()->click();
    view->refreshButton()->click();
    EXPECT_EQ(view->footer()->textLabel()->text(), "已标记完成");
    ASSERT_TRUE(view->footer()->undoButton()->isVisible());
    view->footer()->undoButton()->click();

    in.state.isRefreshing = true;
    in.state.pendingItemAction.reset();
    view->setInput(in);
    EXPECT_FALSE(view->refreshButton()->isEnabled());
    EXPECT_EQ(view->subtitleLabel()->text(), "正在根据新记忆更新");
    EXPECT_FALSE(view->footer()->undoButton()->isVisible());

    auto* handle = view->resizeHandle();
    QTest::mousePress(handle, Qt::LeftButton, {}, QPoint(100, 5));
    QTest::mouseMove(handle, QPoint(100, 25));
    QTest::mouseMove(handle, QPoint(100, 45));
    QTest::mouseRelease(handle, Qt::LeftButton, {}, QPoint(100, 45));
    EXPECT_THAT(actions.resizes, ElementsAre(std::pair(20.0, false), std::pair(40.0, false), std::pair(40.0, true)));

    // Folding comes before the main window is requested.
    EXPECT_THAT(actions.calls, ElementsAre("collapse(promote)", "openMainInterface", "collapse(promote)",
                                           "refresh(force)", "undoLastItemAction"));
}

TEST_F(WorkRadarViewTest, EmptyViewAndListNeverShowTogether) {
    WorkRadarInput in;
    in.state.inferenceError = "智能体没有响应";
    view->setInput(in);
    view->show();
    EXPECT_TRUE(view->emptyView()->isVisible());
    EXPECT_FALSE(view->scrollArea()->isVisible());
    EXPECT_EQ(view->footer()->textLabel()->text(), "智能体没有响应");

    in.state.completedItems = {AmbrelPanelState::ArchivedCompletedItem{}};
    in.state.completedItems[0].disposition.stableKey = "done";
    in.state.completedItems[0].disposition.createdAt = kNow;
    view->setInput(in);
    EXPECT_FALSE(view->emptyView()->isVisible());
    EXPECT_TRUE(view->scrollArea()->isVisible());
    EXPECT_TRUE(view->completedArchive()->isVisible());
    EXPECT_TRUE(view->noActiveWorkView()->isVisible());
}

TEST_F(WorkRadarViewTest, ArchivesAndOrganisationSectionsCallTheActions) {
    auto a = item("a", "周报");
    a.organizationProposal = quenby::ActiveWorkOrganizationProposal{};
    a.organizationProposal->action = quenby::ActiveWorkOrganizationProposalAction::shelve;
    a.organizationProposal->reason = "你说下周再做";
    auto b = item("b", "发布");
    b.organizationProposal = a.organizationProposal;
    auto shelved = item("s", "旧项目");
    shelved.attention = attention(true, quenby::ActiveWorkAttentionOrigin::automatic, "两周没有进展");

    auto in = rowsInput({a, b});
    in.state.allOrganizationItems = {a, b, shelved};
    in.shelvedItems = {shelved};
    AmbrelPanelState::ArchivedCompletedItem done;
    done.disposition.stableKey = "done";
    done.disposition.title = "已交付";
    done.disposition.createdAt = kNow.addingSeconds(-60);
    in.state.completedItems = {done};
    view->setInput(in);
    view->show();

    view->completedArchive()->toggleBar()->click();
    in.state.isCompletedArchiveExpanded = true;
    view->setInput(in);
    ArchivedCompletedItemRow* archived = view->completedArchive()->row("done");
    ASSERT_NE(archived, nullptr);
    EXPECT_EQ(archived->completedAtLabel()->text(), "今天 14:04 完成");
    archived->restoreButton()->click();

    EXPECT_TRUE(view->organizationReview()->isVisible());
    EXPECT_EQ(view->organizationReview()->group()->title(), "整理建议（2）");
    view->organizationReview()->acceptAllButton()->click();
    EXPECT_EQ(actions.lastOrganization.size(), 2u);

    ASSERT_TRUE(view->organizationReceipts()->isVisible());
    EXPECT_EQ(view->organizationReceipts()->group()->title(), "自动整理记录（1）");
    EXPECT_EQ(view->shelvedArchive()->group()->title(), "已搁置（1）");
    view->shelvedArchive()->resumeButton(shelved.id)->click();

    EXPECT_THAT(actions.calls, ElementsAre("expandCompleted", "restoreCompleted done", "performOrganization 2", "resume s"));
}

TEST_F(WorkRadarViewTest, ExpandingTheCompletedArchiveScrollsItToTheTop) {
    std::vector<ActiveWorkItem> items;
    for (int n = 0; n < 8; ++n) items.push_back(item("k" + std::to_string(n), "事项 " + std::to_string(n)));
    auto in = rowsInput(items);
    AmbrelPanelState::ArchivedCompletedItem done;
    done.disposition.stableKey = "done";
    done.disposition.createdAt = kNow;
    in.state.completedItems = {done};
    view->resize(420, 500);
    view->setInput(in);
    view->show();
    QApplication::processEvents();
    QScrollBar* bar = view->scrollArea()->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 300);
    bar->setValue(300);
    in.state.isCompletedArchiveExpanded = true;
    view->setInput(in);
    // The list eases to the archive in 0.2 s.
    EXPECT_EQ(bar->value(), 300);
    main.advance(0.1);
    EXPECT_GT(bar->value(), 50);
    EXPECT_LT(bar->value(), 250);
    main.advance(0.15);
    EXPECT_EQ(bar->value(), 0);
    bar->setValue(250);
    in.state.isCompletedArchiveExpanded = false;
    view->setInput(in);
    EXPECT_EQ(bar->value(), 250);
    // The list's own scrolling switches hover off until the scheduler says it has settled.
    EXPECT_TRUE(view->isScrolling());
    main.advance(0.25);
    EXPECT_FALSE(view->isScrolling());
}

TEST_F(WorkRadarViewTest, ARowMayLeaveFromInsideItsOwnHandlers) {
    const auto a = item("a", "周报");
    const auto b = item("b", "发布");
    view->setInput(rowsInput({a, b}));
    view->show();
    // The model republishes at once, without the acted-on item.
    actions.afterCall = [&] { view->setInput(rowsInput({b})); };
    view->row(a.id)->completeButton()->click();
    EXPECT_EQ(view->row(a.id), nullptr);
    QApplication::processEvents();

    view->setInput(rowsInput({a, b}));
    WorkItemRow* row = view->row(a.id);
    row->toggleStatusPicker();
    row->statusPicker()->rows()[2]->click();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(view->row(a.id), nullptr);
    EXPECT_THAT(actions.calls, ElementsAre("complete a", "correctStatus shelved a"));
}

TEST_F(WorkRadarViewTest, TextFromAgentsIsShownLiterally) {
    auto a = item("a", "<b>粗体</b> & <a href='x'>链接</a>");
    a.currentMilestone = "<i>斜体</i>";
    view->setInput(rowsInput({a}));
    view->show();
    for (QLabel* label : view->findChildren<QLabel*>()) {
        if (label->text().isEmpty()) continue;  // symbols
        EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->text().toStdString();
    }
    EXPECT_EQ(view->row(a.id)->titleLabel()->lines(400).join(""), QString::fromStdString(a.title));
    EXPECT_TRUE(view->row(a.id)->titleLabel()->toolTip().contains("&lt;b&gt;"));
}

}  // namespace

TEST_F(WorkRadarViewTest, DraggingTheHeaderMovesThePanelAndAClickDoesNot) {
    view->setInput(rowsInput({item("a", "周报")}));
    view->show();
    QWidget* header = view->header();
    const QPoint start(header->width() / 2, header->height() / 2);
    // A press and release without movement is no drag.
    QTest::mousePress(header, Qt::LeftButton, {}, start);
    QTest::mouseRelease(header, Qt::LeftButton, {}, start);
    EXPECT_TRUE(actions.calls.empty());
    QTest::mousePress(header, Qt::LeftButton, {}, start);
    QMouseEvent move(QEvent::MouseMove, QPointF(start + QPoint(30, 12)), header->mapToGlobal(QPointF(start + QPoint(30, 12))),
                     Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(header, &move);
    QTest::mouseRelease(header, Qt::LeftButton, {}, start + QPoint(30, 12));
    EXPECT_THAT(actions.calls, ElementsAre("dragWindow 30,12", "dragWindow 30,12", "endWindowDrag"));
}

TEST_F(WorkRadarViewTest, TheEmptyViewShowsAtMostThreeLinesOfTheError) {
    WorkRadarInput in = rowsInput({});
    in.state.inferenceError = std::string(
        "无法连接到模型服务：请求在等待响应时超时，已经重试了三次仍然没有结果，请检查网络设置、代理和服务地址，"
        "或者稍后再试；如果问题一直存在，请在设置里查看诊断记录并把它发给我们，我们会尽快处理这个问题。");
    view->setInput(in);
    view->show();
    auto* detail = view->emptyDetail();
    const QStringList lines = detail->lines(detail->width());
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines.last().endsWith(QChar(0x2026)));
    EXPECT_EQ(detail->height(), 3 * QFontMetrics(detail->font()).lineSpacing());
}

TEST(WorkRadarFooterChange, TheUndoRowSlidesUpFromTheBottomEdgeAndTheHintOnlyFades) {
    struct Case {
        bool undoRow, entering;
        double p;
        AmbrelSwapLook look;
    };
    const Case cases[] = {
        {true, true, 0, {0, 1, QPointF(0, 16)}},   {true, true, 1, {1, 1, QPointF(0, 0)}},
        {true, false, 0.25, {0.75, 1, QPointF(0, 4)}}, {false, true, 0.5, {0.5, 1, QPointF(0, 0)}},
        {false, false, 1, {0, 1, QPointF(0, 0)}},
    };
    for (const auto& c : cases) EXPECT_EQ(WorkRadarFooter::changeLook(c.undoRow, c.entering, c.p, 16), c.look) << c.p;
}

TEST_F(WorkRadarViewTest, TheFooterChangesStateOverTheScheduler) {
    auto in = rowsInput({item("a", "周报")});
    view->setInput(in);
    view->show();
    QApplication::processEvents();
    EXPECT_FALSE(view->footer()->isChanging());
    AmbrelPanelState::PendingItemAction pending;
    pending.disposition.kind = quenby::ActiveWorkItemDispositionKind::notAnItem;
    in.state.pendingItemAction = pending;
    view->setInput(in);
    EXPECT_TRUE(view->footer()->isChanging());
    EXPECT_TRUE(view->footer()->undoButton()->isVisibleTo(view.get()));  // takes clicks at once
    main.advance(WorkRadarFooter::transitionDuration + 0.05);
    EXPECT_FALSE(view->footer()->isChanging());
    in.state.pendingItemAction.reset();
    view->setInput(in);
    EXPECT_TRUE(view->footer()->isChanging());
    main.advance(WorkRadarFooter::transitionDuration + 0.05);
    EXPECT_FALSE(view->footer()->isChanging());
    EXPECT_FALSE(view->footer()->undoButton()->isVisibleTo(view.get()));
}

TEST(WorkRadarListMotionLook, StayingRowsSlideNewRowsFadeInAndLeavingRowsFadeOut) {
    using Part = WorkRadarListMotion::Part;
    struct Case {
        Part part;
        double p;
        WorkRadarListMotion::Look look;
    };
    const Case cases[] = {
        {Part::staying, 0, {1, 40}},   {Part::staying, 0.5, {1, 20}},   {Part::staying, 1, {1, 0}},
        {Part::entering, 0, {0, -40}}, {Part::entering, 0.5, {0.5, -20}}, {Part::entering, 1, {1, 0}},
        {Part::leaving, 0, {1, 0}},    {Part::leaving, 0.25, {0.75, 0}}, {Part::leaving, 1, {0, 0}},
        {Part::staying, 1.5, {1, 0}},  // past the end stays at the end
    };
    for (const auto& c : cases) EXPECT_EQ(WorkRadarListMotion::look(c.part, c.p, 40), c.look) << int(c.part) << " " << c.p;
}

TEST_F(WorkRadarViewTest, RowsMoveToTheirNewPlacesWhileNewOnesFadeInAndGoneOnesFadeOut) {
    const auto a = item("a", "周报");
    const auto b = item("b", "发布");
    const auto c = item("c", "采购");
    view->setInput(rowsInput({a, b, c}));
    view->show();
    QApplication::processEvents();
    const int aBefore = view->row(a.id)->y();
    const int cBefore = view->row(c.id)->y();

    // c moves to the top, b leaves, d is new.
    const auto d = item("d", "报销");
    view->setInput(rowsInput({c, a, d}));
    const auto& motion = view->rowMotion();
    ASSERT_TRUE(motion.isRunning());
    EXPECT_EQ(motion.leavingCount(), 1u);
    EXPECT_EQ(view->row(c.id)->y(), cBefore);  // starts where it was
    EXPECT_EQ(view->row(a.id)->y(), aBefore);
    ASSERT_NE(view->row(d.id)->graphicsEffect(), nullptr);  // fading in
    main.advance(WorkRadarListMotion::duration / 2);
    EXPECT_LT(view->row(c.id)->y(), cBefore);
    EXPECT_GT(view->row(c.id)->y(), aBefore);
    main.advance(WorkRadarListMotion::duration);
    EXPECT_FALSE(motion.isRunning());
    EXPECT_EQ(motion.leavingCount(), 0u);
    EXPECT_EQ(view->row(c.id)->y(), aBefore);
    EXPECT_EQ(view->row(d.id)->graphicsEffect(), nullptr);
    // Every row is where the layout puts it.
    std::vector<int> places;
    for (auto* row : view->rowsInOrder()) places.push_back(row->y());
    view->scrollArea()->widget()->layout()->activate();
    for (size_t i = 0; i < places.size(); ++i) EXPECT_EQ(view->rowsInOrder()[i]->y(), places[i]);
}

TEST_F(WorkRadarViewTest, ADispositionOrRestoreMovesTheListIn022SecondsOtherChangesIn018) {
    const auto a = item("a", "周报"), b = item("b", "发布"), c = item("c", "采购");
    view->setInput(rowsInput({a, b, c}));
    view->show();
    QApplication::processEvents();
    auto done = rowsInput({a, c});
    done.state.listChange = AmbrelPanelState::ListChange::dispositionOrRestore;
    view->setInput(done);
    ASSERT_TRUE(view->rowMotion().isRunning());
    EXPECT_DOUBLE_EQ(view->rowMotion().lastDuration(), 0.22);
    main.advance(0.2);
    EXPECT_TRUE(view->rowMotion().isRunning());
    main.advance(0.05);
    EXPECT_FALSE(view->rowMotion().isRunning());

    view->setInput(rowsInput({c, a}));  // a status correction reorders
    ASSERT_TRUE(view->rowMotion().isRunning());
    EXPECT_DOUBLE_EQ(view->rowMotion().lastDuration(), 0.18);
    main.advance(0.19);
    EXPECT_FALSE(view->rowMotion().isRunning());
}

TEST_F(WorkRadarViewTest, TheCompletedArchiveOpensAndClosesOverTheScheduler) {
    auto in = rowsInput({item("a", "周报")});
    AmbrelPanelState::ArchivedCompletedItem done;
    done.disposition.stableKey = "done";
    done.disposition.title = "交房租";
    done.disposition.createdAt = kNow;
    in.state.completedItems = {done};
    view->setInput(in);
    view->show();
    QApplication::processEvents();
    CompletedWorkArchive* archive = view->completedArchive();
    EXPECT_EQ(archive->openness(), 0);
    EXPECT_FALSE(archive->entryList()->isVisible());
    for (const bool open : {true, false}) {
        in.state.isCompletedArchiveExpanded = open;
        view->setInput(in);
        main.advance(CompletedWorkArchive::toggleDuration / 2);
        EXPECT_GT(archive->openness(), 0.2) << open;
        EXPECT_LT(archive->openness(), 0.8) << open;
        EXPECT_TRUE(archive->entryList()->isVisible()) << open;
        main.advance(CompletedWorkArchive::toggleDuration);
        EXPECT_EQ(archive->openness(), open ? 1 : 0);
        EXPECT_EQ(archive->entryList()->isVisible(), open);
    }

    // Open, an entry that arrives moves in from the top and fades in.
    in.state.isCompletedArchiveExpanded = true;
    view->setInput(in);
    main.advance(1);
    AmbrelPanelState::ArchivedCompletedItem more = done;
    more.disposition.stableKey = "more";
    in.state.completedItems = {more, done};
    view->setInput(in);
    ASSERT_NE(archive->row("more"), nullptr);
    EXPECT_NE(archive->row("more")->graphicsEffect(), nullptr);
    EXPECT_LT(archive->row("more")->y(), 0);
    main.advance(1);
    EXPECT_EQ(archive->row("more")->graphicsEffect(), nullptr);
    EXPECT_EQ(archive->row("more")->y(), 0);
}

// Under reduced motion each change is at its end at once; otherwise each
// takes its time on the scheduler.
TEST_F(WorkRadarViewTest, ReducedMotionPutsEveryRadarAnimationAtItsEnd) {
    const auto a = item("a", "周报");
    const auto b = item("b", "发布");
    for (const bool reduce : {false, true}) {
        SCOPED_TRACE(reduce);
        WorkRadarView radar(actions, main);
        radar.resize(420, 560);
        radar.setReduceMotion(reduce);
        auto in = rowsInput({a, b});
        AmbrelPanelState::ArchivedCompletedItem done;
        done.disposition.stableKey = "done";
        done.disposition.createdAt = kNow;
        in.state.completedItems = {done};
        radar.setInput(in);
        radar.show();
        QApplication::processEvents();
        WorkItemRow* row = radar.row(a.id);
        const int collapsedWidth = row->rejectButton()->width();

        in.radarItems = {b, a};
        in.state.isCompletedArchiveExpanded = true;
        in.state.pendingItemAction = AmbrelPanelState::PendingItemAction{};
        radar.setInput(in);
        hover(row->rejectButton(), true);
        EXPECT_EQ(radar.rowMotion().isRunning(), !reduce);
        EXPECT_EQ(radar.footer()->isChanging(), !reduce);
        EXPECT_EQ(radar.completedArchive()->openness(), reduce ? 1 : 0);
        EXPECT_EQ(row->rejectButton()->width() > collapsedWidth, reduce);
        EXPECT_EQ(row->statusChip()->isVisible(), !reduce);

        main.advance(1);
        EXPECT_FALSE(radar.rowMotion().isRunning());
        EXPECT_FALSE(radar.footer()->isChanging());
        EXPECT_EQ(radar.completedArchive()->openness(), 1);
        EXPECT_GT(row->rejectButton()->width(), collapsedWidth);
        hover(row->rejectButton(), false);
    }
}

TEST_F(WorkRadarViewTest, ALongFooterErrorKeepsToOneLineCutWithAnEllipsis) {
    auto in = rowsInput({item("a", "周报")});
    in.state.inferenceError = std::string(40, 'x') + "：智能体没有在规定时间内返回结果，请检查网络连接与登录状态后重试。";
    view->setInput(in);
    view->show();
    QApplication::processEvents();
    auto* text = view->footer()->textLabel();
    const QStringList lines = text->lines(text->width());
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].endsWith(QChar(0x2026)));
    EXPECT_EQ(text->height(), text->heightForWidth(text->width()));
    EXPECT_LE(view->footer()->width(), view->width());
}
