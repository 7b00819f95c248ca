// The radar over a fixture of several items, drawn offscreen and written out
// as PNG files for people to look at (the build's renders/panel, and
// $AMBREL_RENDER_DIR when set).

#include <QImage>

#include "AmbrelKit/PanelRenders.h"
#include "AmbrelKit/panel/AmbrelPalette.h"
#include "AmbrelKit/radar/RadarWidgetFixture.h"
#include "AmbrelKit/radar/WorkItemRow.h"
#include "AmbrelKit/radar/WorkRadarContent.h"
#include "AmbrelKit/radar/WorkRadarStyle.h"
#include "AmbrelKit/radar/WorkStatusPicker.h"
#include "support/WrappedTextChecks.h"

#include <QPainter>

using namespace ambrel;
using namespace ambrel::radar_testing;
using ambrel::testing::PanelLook;
using ambrel::testing::panelLooks;
using ambrel::testing::savePanelRender;
using quenby::ActiveWorkItem;

namespace {

// Whether some pixel of `image` inside `area` is close to `colour`.
bool showsColour(const QImage& image, const QRect& area, const QColor& colour) {
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (std::abs(c.red() - colour.red()) + std::abs(c.green() - colour.green()) +
                    std::abs(c.blue() - colour.blue()) < 40) {
                return true;
            }
        }
    }
    return false;
}

class WorkRadarRenderTest : public RadarWidgetFixture {
protected:
    WorkRadarInput fixture() {
        auto report = item("weekly-report", "周报：整理本周发布进展", "初稿已写完三节");
        quenby::ActiveWorkListContent content;
        content.progress = "初稿已写完三节，数据图表待补";
        content.focusKind = "remaining";
        content.focus = "补上转化率图表";
        content.sourceMilestone = report.currentMilestone;
        report.listContent = content;
        report.lastMeaningfulActivityAt = kNow.addingSeconds(-300);

        auto review = item("contract-review", "审阅合作合同", "等法务回复第 4 条");
        review.status = quenby::ActiveWorkItemStatus::waiting;
        review.blocker = "第 4 条责任上限未定";
        review.lastMeaningfulActivityAt = kNow.addingSeconds(-2 * 3'600);

        auto deploy = item("deploy", "上线 2.3 & 回滚预案 <草案>", "预发布环境验证失败");
        deploy.status = quenby::ActiveWorkItemStatus::atRisk;
        deploy.lastMeaningfulActivityAt = kNow.addingSeconds(-3 * 86'400);
        deploy.organizationProposal = quenby::ActiveWorkOrganizationProposal{};
        deploy.organizationProposal->action = quenby::ActiveWorkOrganizationProposalAction::step;
        deploy.organizationProposal->targetKey = "weekly-report";
        deploy.organizationProposal->reason = "它是本周发布的一部分";
        deploy.organizationProposal->proof = proof("上线完成后写进周报");

        auto step = item("charts", "导出图表", "已导出两张");
        step.grouping = quenby::ActiveWorkGrouping{.parentKey = "weekly-report", .kind = quenby::ActiveWorkGroupingKind::step,
                                                   .reason = "属于周报", .decidedAt = kNow.addingSeconds(-600)};

        auto shelved = item("old-migration", "旧系统数据迁移", "停在第二批");
        shelved.attention = attention(true, quenby::ActiveWorkAttentionOrigin::automatic, "两周没有进展",
                                      kNow.addingSeconds(-3'600));

        WorkRadarInput in = rowsInput({report, review, deploy});
        in.state.allOrganizationItems = {report, review, deploy, step, shelved};
        in.shelvedItems = {shelved};
        quenby::ActiveWorkSnapshot snapshot;
        snapshot.generatedAt = kNow.addingSeconds(-120);
        in.state.snapshot = snapshot;
        AmbrelPanelState::ArchivedCompletedItem done;
        done.disposition.stableKey = "invoice";
        done.disposition.title = "提交报销单";
        done.disposition.createdAt = kNow.addingSeconds(-25 * 60);
        in.state.completedItems = {done};
        return in;
    }
};

TEST_F(WorkRadarRenderTest, RadarWithSeveralItems) {
    auto in = fixture();
    view->resize(420, 900);
    view->setInput(in);
    view->show();
    view->row(in.radarItems[0].id)->content()->setExpanded(true);
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    const QImage image = view->grab().toImage();
    savePanelRender(image, "work-radar.png");
    ASSERT_FALSE(image.isNull());
    // The risk chip of the third row and the accent of the badge are drawn.
    EXPECT_TRUE(showsColour(image, image.rect(), AmbrelPalette::risk()));
    EXPECT_TRUE(showsColour(image, QRect(250, 15, 150, 40), AmbrelPalette::accent()));

    // The footer's undo state, an organisation message and an expanded archive.
    AmbrelPanelState::PendingItemAction pending;
    pending.disposition.kind = quenby::ActiveWorkItemDispositionKind::completed;
    in.state.pendingItemAction = pending;
    in.state.organizationMessage = "已整理 1 件事项";
    in.state.canUndoOrganization = true;
    in.state.isCompletedArchiveExpanded = true;
    view->setInput(in);
    QApplication::processEvents();
    main.advance(1);  // footer changes, fades and the archive's opening end
    QApplication::processEvents();  // the opened archive's relayout
    savePanelRender(view->grab().toImage(), "work-radar-undo.png");

    view->setInput(WorkRadarInput{});
    QApplication::processEvents();
    main.advance(1);  // footer changes and fades end
    savePanelRender(view->grab().toImage(), "work-radar-empty.png");

    WorkRadarInput failed;
    failed.state.inferenceError = "无法连接到模型服务：请求在等待响应时超时，已经重试了三次仍然没有结果，请检查网络设置、"
                                  "代理和服务地址，或者稍后再试；如果问题一直存在，请在设置里查看诊断记录。";
    view->setInput(failed);
    QApplication::processEvents();
    main.advance(1);  // footer changes and fades end
    savePanelRender(view->grab().toImage(), "work-radar-empty-error.png");
}

// The radar with its status picker in the panel's light, dark and high-contrast
// looks at scale 1 and 2: the picker and the rows take the look's colours.
TEST_F(WorkRadarRenderTest, RadarAndPickerInEveryLookAtScale1And2) {
    for (const PanelLook& look : panelLooks()) {
        SCOPED_TRACE(look.name);
        WorkRadarStyle::setAppearance(look.appearance);
        WorkRadarView radar(actions, main);
        radar.setTimeZone(QTimeZone("Asia/Shanghai"), QLocale(QLocale::Chinese, QLocale::China));
        radar.resize(404, 640);
        radar.setInput(fixture());
        radar.show();
        WorkStatusPicker picker(quenby::ActiveWorkItemStatus::waiting, true, {}, {});
        picker.adjustSize();
        for (int i = 0; i < 5; ++i) QApplication::processEvents();
        const QColor ground = look.appearance.dark ? QColor(28, 30, 36) : QColor(226, 230, 236);
        for (const int scale : {1, 2}) {
            const QSize size(radar.width() + picker.width() + 48, std::max(radar.height(), picker.height()) + 32);
            QImage image(size * scale, QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(scale);
            image.fill(ground);
            QPainter painter(&image);
            radar.render(&painter, QPoint(16, 16), QRegion(), QWidget::DrawChildren);
            picker.render(&painter, QPoint(radar.width() + 32, 16), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
            painter.end();
            savePanelRender(image, QStringLiteral("look-radar-picker-%1-x%2.png").arg(look.name).arg(scale));
        }
        // The picker's ground is the look's surface, not a fixed white.
        const QImage pickerImage = picker.grab().toImage();
        const QColor pickerGround = pickerImage.pixelColor(3, pickerImage.height() / 2);
        EXPECT_EQ(pickerGround.lightness() < 128, look.appearance.dark) << pickerGround.name().toStdString();
        EXPECT_EQ(WorkRadarStyle::label().lightness() > 128, look.appearance.dark);
    }
    WorkRadarStyle::setAppearance({});
}

// Rows with the longest texts an item can carry, at the panel's width, in
// every look at scale 1 and 2: every part of each row, expanded or not, lies
// within the radar, and no wrapped text runs past its label's edge.
TEST_F(WorkRadarRenderTest, TheLongestTextsStayWithinTheRadar) {
    const std::string longTitle = "一个非常长的事项标题，说明这件事的来龙去脉" + std::string(480, 'T');
    const std::string longPath = "/home/someone/projects/" + std::string(200, 'p') + "/一个很长的文件名.md";
    auto first = item("long-1", longTitle, "写完了 " + longPath + " 的第一版");
    quenby::ActiveWorkListContent content;
    content.progress = "已把修改写进 " + longPath + "，" + std::string(200, 'g') + "，等待评审";
    content.focusKind = "remaining";
    content.focus = std::string(300, 'f') + "，还要补上图表";
    content.sourceMilestone = first.currentMilestone;
    first.listContent = content;
    first.lastMeaningfulActivityAt = kNow.addingSeconds(-300);
    auto second = item("long-2", std::string(500, 'W'), std::string(300, 'M'));
    second.status = quenby::ActiveWorkItemStatus::waiting;
    second.blocker = "等待" + std::string(300, 'b') + "的回复";
    second.lastMeaningfulActivityAt = kNow.addingSeconds(-2 * 86'400);
    WorkRadarInput in = rowsInput({first, second});
    quenby::ActiveWorkSnapshot snapshot;
    snapshot.generatedAt = kNow.addingSeconds(-120);
    in.state.snapshot = snapshot;
    for (const PanelLook& look : panelLooks()) {
        SCOPED_TRACE(look.name);
        WorkRadarStyle::setAppearance(look.appearance);
        WorkRadarView radar(actions, main);
        radar.setTimeZone(QTimeZone("Asia/Shanghai"), QLocale(QLocale::Chinese, QLocale::China));
        radar.resize(404, 900);
        radar.setInput(in);
        radar.show();
        radar.row(in.radarItems[0].id)->content()->setExpanded(true);
        for (int i = 0; i < 5; ++i) QApplication::processEvents();
        main.advance(1);
        QApplication::processEvents();
        for (QWidget* part : radar.findChildren<QWidget*>()) {
            if (!part->isVisibleTo(&radar) || part->window() != &radar) continue;
            const int right = part->mapTo(&radar, QPoint(part->width(), 0)).x();
            EXPECT_LE(right, radar.width()) << part->metaObject()->className() << " "
                                            << part->objectName().toStdString();
        }
        quenby::testing::expectNoTextCut(&radar, "radar");
        for (const int scale : {1, 2}) ambrel::testing::savePanelLookRender(radar, "radar-longest", look, scale);
    }
    WorkRadarStyle::setAppearance({});
}

// No text of the radar takes its ink from Qt's palette, in any look.
TEST_F(WorkRadarRenderTest, NoTextTakesItsColourFromQtsPalette) {
    const ambrel::testing::MarkedPaletteInk marked;
    for (const PanelLook& look : panelLooks()) {
        SCOPED_TRACE(look.name);
        WorkRadarStyle::setAppearance(look.appearance);
        for (const bool empty : {false, true}) {
            WorkRadarView radar(actions, main);
            radar.setTimeZone(QTimeZone("Asia/Shanghai"), QLocale(QLocale::Chinese, QLocale::China));
            radar.resize(404, 640);
            WorkRadarInput in = empty ? WorkRadarInput{} : fixture();
            if (!empty) in.state.isCompletedArchiveExpanded = true;
            radar.setInput(in);
            radar.show();
            if (!empty) radar.row(in.radarItems[0].id)->content()->setExpanded(true);
            for (int i = 0; i < 5; ++i) QApplication::processEvents();
            main.advance(1);
            QApplication::processEvents();
            const QImage image = ambrel::testing::savePanelLookRender(
                radar, QString::fromUtf8(empty ? "radar-empty-ink" : "radar-ink"), look, 1);
            EXPECT_FALSE(ambrel::testing::showsPaletteInk(image)) << (empty ? "empty radar" : "radar");
        }
    }
    WorkRadarStyle::setAppearance({});
}

// Label colours at an opacity scale the look's own alpha once.
TEST(WorkRadarStyleColours, ALabelsOpacityIsAppliedOnce) {
    for (const AmbrelPanelAppearance look : {AmbrelPanelAppearance{}, AmbrelPanelAppearance{.dark = true}}) {
        WorkRadarStyle::setAppearance(look);
        EXPECT_NEAR(WorkRadarStyle::label(0.8).alphaF(), look.primary().alphaF() * 0.8, 0.01);
        EXPECT_NEAR(WorkRadarStyle::label().alphaF(), look.primary().alphaF(), 0.01);
        EXPECT_NEAR(WorkRadarStyle::secondary(0.5).alphaF(), look.secondary().alphaF() * 0.5, 0.01);
    }
    WorkRadarStyle::setAppearance({});
}

}  // namespace
