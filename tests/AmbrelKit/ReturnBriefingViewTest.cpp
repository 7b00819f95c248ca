// The return briefing's widgets with five cards: the overview and its texts,
// hover and clicks on rows, the zoom into the carousel with the rows'
// retreat, scroll steps between cards, the open card's parts and the height
// probe, plus renders of the overview and of an open card.

#include <QAbstractButton>
#include <QApplication>
#include <QEnterEvent>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include "AmbrelKit/panel/ReminderFeedbackActions.h"
#include "AmbrelKit/panel/ReturnBriefingCarousel.h"
#include "AmbrelKit/panel/ReturnBriefingInteractionMonitor.h"
#include "AmbrelKit/panel/ReturnBriefingRows.h"
#include "AmbrelKit/panel/ReturnBriefingView.h"
#include "AmbrelKit/window/ReturnBriefingWindowSize.h"
#include "PanelRenders.h"
#include "QuenbyCore/foundation/Clock.h"
#include "RecordingPanelActions.h"

using namespace ambrel;
using namespace ambrel::testing;
using quenby::ActiveWorkItem;
using quenby::ActiveWorkItemStatus;
using quenby::AmbrelSuggestion;
using Metrics = ReturnBriefingLayoutMetrics;

namespace {

struct Briefing {
    AmbrelPanelState state;
    std::vector<ActiveWorkItem> items;
};

// Five cards, each about one listed item; the second item has a place to reopen.
Briefing fiveCards(quenby::AmbrelSuggestionKind kind = quenby::AmbrelSuggestionKind::longResume, int count = 5) {
    const std::vector<std::pair<std::string, ActiveWorkItemStatus>> work = {
        {"季度报告第三节的数据表", ActiveWorkItemStatus::progressing},
        {"客户合同的修订意见", ActiveWorkItemStatus::waiting},
        {"<b>发布说明</b> 与迁移指南", ActiveWorkItemStatus::atRisk},
        {"团队周报", ActiveWorkItemStatus::toResume},
        {"招聘面试安排", ActiveWorkItemStatus::shelved},
        {"预算复核", ActiveWorkItemStatus::paused},
    };
    Briefing out;
    out.state.surface = AmbrelPanelState::Surface::returnBriefing;
    for (int i = 0; i < count; ++i) {
        const auto& [title, status] = work[static_cast<size_t>(i % 6)];
        ActiveWorkItem item;
        item.id = quenby::Uuid::random();
        item.stableKey = "item-" + std::to_string(i);
        item.title = title;
        item.status = status;
        item.currentMilestone = "把评审意见逐条落实到文档里，再发给相关同事确认";
        if (i == 1) {
            quenby::WorkContextTarget target;
            target.kind = quenby::WorkContextTargetKind::file;
            target.displayTitle = "合同修订-v3.odt";
            item.contextTargets = std::vector<quenby::WorkContextTarget>{target};
        }
        AmbrelSuggestion card;
        card.id = quenby::Uuid::random();
        card.kind = kind;
        card.title = "卡片 " + std::to_string(i + 1);
        card.message = "建议先把第" + std::to_string(i + 1) + "项的修改整理好：" + item.currentMilestone;
        card.relatedWorkItemIDs = {item.id};
        out.items.push_back(item);
        out.state.workItems.push_back(item);
        out.state.returnBriefingCards.push_back(card);
    }
    return out;
}

quenby::ActiveWorkItemFeedbackChange answered(const ActiveWorkItem& item, quenby::ActiveWorkItemDispositionKind kind) {
    quenby::ActiveWorkItemFeedbackChange change;
    change.item = item;
    change.disposition.kind = kind;
    change.disposition.stableKey = item.stableKey;
    return change;
}

class ReturnBriefingTest : public ::testing::Test {
protected:
    void SetUp() override { panelApplication(); }

    quenby::ManualClock clock{quenby::Timestamp::fromWholeUnixSeconds(1'800'000'000)};
    quenby::ManualScheduler main{clock};
    RecordingPanelActions actions;
    AmbrelPanelAppearance dark{true, false, false};

    std::unique_ptr<ReturnBriefingView> view(const AmbrelPanelState& state, bool selected = false) {
        auto out = std::make_unique<ReturnBriefingView>(state, actions, main);
        out->setAppearance(dark);
        out->resize(static_cast<int>(selected ? Metrics::detailWidth : Metrics::overviewWidth),
                    static_cast<int>(Metrics::overviewHeight(static_cast<int>(state.returnBriefingCards.size()))));
        out->show();
        QApplication::processEvents();
        return out;
    }

    // What the model does on a preview: it selects the card.
    void select(ReturnBriefingView& view, AmbrelPanelState& state, std::optional<quenby::Uuid> id, double settle = 1) {
        state.selectedReturnBriefingID = id;
        view.setState(state);
        main.advance(settle);
        QApplication::processEvents();
    }

    static void wheel(QWidget* target, QPoint delta, bool precise, Qt::ScrollPhase phase = Qt::NoScrollPhase) {
        const QPointF local(target->width() / 2.0, target->height() / 2.0);
        const QPointF global = target->mapToGlobal(local);
        QWheelEvent event(local, global, precise ? delta : QPoint(), precise ? QPoint() : delta, Qt::NoButton,
                          Qt::NoModifier, phase, false);
        QApplication::sendEvent(target, &event);
    }

    static QImage render(QWidget* widget) {
        QImage image(widget->size() + QSize(40, 40), QImage::Format_ARGB32_Premultiplied);
        image.fill(QColor(38, 42, 52));
        QPainter painter(&image);
        widget->render(&painter, QPoint(20, 20), QRegion(), QWidget::DrawChildren);
        return image;
    }
};

}  // namespace

TEST_F(ReturnBriefingTest, TheOverviewShowsOneRowPerCardWithTheItemsTitlesAndStatuses) {
    Briefing briefing = fiveCards();
    actions.changesByCard[briefing.state.returnBriefingCards[3].id] =
        answered(briefing.items[3], quenby::ActiveWorkItemDispositionKind::completed);
    auto v = view(briefing.state);

    EXPECT_EQ(v->titleLabel()->text().toStdString(), "欢迎回来");
    EXPECT_EQ(v->summaryLabel()->text().toStdString(), "还有 4 件待关注 · 1 件已处理");
    EXPECT_EQ(v->headingLabel()->text().toStdString(), "本轮工作梳理");
    ASSERT_EQ(v->rows().size(), 5u);
    EXPECT_EQ(v->rows()[2]->content().title, "<b>发布说明</b> 与迁移指南");
    EXPECT_EQ(v->rows()[2]->toolTip().toStdString(), "&lt;b&gt;发布说明&lt;/b&gt; 与迁移指南") << "agent text stays plain";
    EXPECT_EQ(v->rows()[2]->icon(), (ReturnBriefingIcon{"exclamationmark.triangle.fill", ReturnBriefingTone::risk}));
    EXPECT_EQ(v->rows()[3]->icon(), (ReturnBriefingIcon{"checkmark.circle.fill", ReturnBriefingTone::receipt}));
    EXPECT_TRUE(v->rows()[3]->badge()->isVisible()) << "the answer's badge";
    EXPECT_FALSE(v->rows()[0]->badge()->isVisible());
    // Each row is one accessible button; its receipt is read with it, not as a stop of its own.
    EXPECT_EQ(v->rows()[3]->accessibleDescription().toStdString(), "已完成");
    EXPECT_TRUE(v->rows()[0]->accessibleDescription().isEmpty());
    EXPECT_EQ(v->rows()[3]->badge()->focusPolicy(), Qt::NoFocus);
    for (size_t i = 0; i + 1 < v->rows().size(); ++i)
        EXPECT_EQ(v->rows()[i + 1]->y() - v->rows()[i]->y(), 52) << "44-point rows 8 apart";
    EXPECT_EQ(v->list()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);

    Briefing six = fiveCards(quenby::AmbrelSuggestionKind::workdayStart, 6);
    v->setState(six.state);
    EXPECT_EQ(v->list()->verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded) << "six cards may scroll";
    EXPECT_EQ(v->titleLabel()->text().toStdString(), "今天从这些事情开始");
    EXPECT_EQ(v->rows().size(), 6u);
}

TEST_F(ReturnBriefingTest, HoveringAndClickingARowAskTheModelForItsPreview) {
    Briefing briefing = fiveCards();
    auto v = view(briefing.state);
    const auto& cards = briefing.state.returnBriefingCards;

    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(v->rows()[1], &enter);
    QApplication::sendEvent(v->rows()[1], &leave);
    ASSERT_EQ(actions.titleHovers.size(), 2u);
    EXPECT_EQ(actions.titleHovers[0], std::make_pair(cards[1].id, true));
    EXPECT_EQ(actions.titleHovers[1], std::make_pair(cards[1].id, false));

    v->rows()[4]->click();
    ASSERT_EQ(actions.previewed.size(), 1u);
    EXPECT_EQ(actions.previewed[0], cards[4].id);

    QApplication::sendEvent(v.get(), &enter);
    QApplication::sendEvent(v.get(), &leave);
    EXPECT_NE(std::find(actions.calls.begin(), actions.calls.end(), "setReturnBriefingListHovering(true)"),
              actions.calls.end());
    EXPECT_EQ(actions.calls.back(), "setReturnBriefingListHovering(false)");

    v->collapseButton()->click();
    EXPECT_EQ(actions.calls.back(), "collapse") << "folds without promoting a queued card";
}

// The header's minus: 28 points across, a bold minus 11 points wide on a
// disc of the quaternary style at half strength, in every look and scale.
TEST_F(ReturnBriefingTest, TheMinusIsABoldMinusOnAQuietDisc) {
    Briefing briefing = fiveCards();
    auto v = view(briefing.state);
    QAbstractButton* minus = v->collapseButton();
    EXPECT_EQ(minus->size(), QSize(28, 28));
    EXPECT_EQ(minus->toolTip().toStdString(), "稍后再看");
    EXPECT_EQ(minus->accessibleName().toStdString(), "收起工作梳理");
    for (const PanelLook& look : panelLooks()) {
        v->setAppearance(look.appearance);
        for (const int scale : {1, 2}) {
            SCOPED_TRACE(std::string(look.name) + " x" + std::to_string(scale));
            QImage image(minus->size() * scale, QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(scale);
            image.fill(Qt::transparent);
            {
                QPainter painter(&image);
                minus->render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
            }
            const auto alpha = [&](double x, double y) {
                return image.pixelColor(static_cast<int>(x * scale), static_cast<int>(y * scale)).alphaF();
            };
            EXPECT_EQ(alpha(0.5, 0.5), 0) << "a disc, not a square";
            EXPECT_NEAR(alpha(5, 14), look.appearance.quaternary().alphaF() * 0.5, 0.02);
            // How much of a pixel the bar covers, over the disc.
            const double disc = alpha(5, 14), ink = look.appearance.primary().alphaF();
            const auto cover = [&](int x, int y) { return (image.pixelColor(x, y).alphaF() - disc) / (ink * (1 - disc)); };
            double thick = 0;
            int wide = 0;
            for (int y = 0; y < image.height(); ++y) thick += std::max(0.0, cover(14 * scale, y)) / scale;
            for (int x = 0; x < image.width(); ++x)
                if (cover(x, 14 * scale) >= 0.5) ++wide;
            EXPECT_GE(wide, 7 * scale) << "about 11 points of symbol";
            EXPECT_LE(wide, 11 * scale);
            EXPECT_GE(thick, 1.4) << "bold, not the drawing's hairline";
            EXPECT_LE(thick, 2.4);
        }
    }
    savePanelRender(minus->grab().toImage(), "return-briefing-minus.png");
}

TEST_F(ReturnBriefingTest, ChoosingACardZoomsIntoTheCarouselWhileTheOtherRowsRetreat) {
    Briefing briefing = fiveCards();
    auto v = view(briefing.state);
    std::vector<int> restingY;
    for (auto* row : v->rows()) restingY.push_back(row->y());

    const auto headingAlpha = [&] { return v->headingLabel()->palette().color(QPalette::WindowText).alphaF(); };
    EXPECT_NEAR(headingAlpha(), dark.primary().alphaF() * 0.8, 0.01);
    select(*v, briefing.state, briefing.state.returnBriefingCards[2].id, 0.1);
    EXPECT_TRUE(v->isZooming());
    EXPECT_FALSE(v->carousel()->isVisible()) << "the picture grows first";
    // The heading fades with the rows as they retreat rather than blinking out at the end.
    const double shown = v->rows()[0]->rowOpacity();
    ASSERT_GT(shown, 0.05);
    ASSERT_LT(shown, 0.95);
    EXPECT_TRUE(v->headingLabel()->isVisible());
    EXPECT_NEAR(headingAlpha(), dark.primary().alphaF() * 0.8 * shown, 0.01);
    main.advance(1);
    QApplication::processEvents();
    EXPECT_FALSE(v->isZooming());
    EXPECT_TRUE(v->carousel()->isVisible());
    EXPECT_DOUBLE_EQ(v->retreatProgress(), 1);

    const std::vector<int> offsets = {-26, -22, 0, 22, 26};
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(v->rows()[i]->y() - restingY[i], offsets[i]) << "row " << i;
        EXPECT_DOUBLE_EQ(v->rows()[i]->rowOpacity(), 0) << "row " << i;
        EXPECT_TRUE(v->rows()[i]->isHidden()) << "row " << i;
        EXPECT_DOUBLE_EQ(v->rows()[i]->rowScale(), 0.965) << "row " << i;
        EXPECT_EQ(v->rows()[i]->scalesAboutTop(), i >= 2) << "row " << i;
    }
    EXPECT_FALSE(v->headingLabel()->isVisible());

    auto* carousel = v->carousel();
    EXPECT_EQ(carousel->card()->positionLabel()->text().toStdString(), "3/5");
    EXPECT_EQ(carousel->previousRow()->content().title, "客户合同的修订意见");
    EXPECT_EQ(carousel->nextRow()->content().title, "团队周报");
    EXPECT_EQ(carousel->previousRow()->accessibleName().toStdString(), "上一个事项，客户合同的修订意见");

    // The model closes the card: the zoom runs back and the rows return.
    select(*v, briefing.state, std::nullopt, 0.1);
    EXPECT_TRUE(v->headingLabel()->isVisible());
    EXPECT_NEAR(headingAlpha(), dark.primary().alphaF() * 0.8 * v->rows()[0]->rowOpacity(), 0.01);
    EXPECT_LT(headingAlpha(), dark.primary().alphaF() * 0.8 * 0.95) << "fading back in, not at once";
    main.advance(1);
    QApplication::processEvents();
    EXPECT_FALSE(v->carousel()->isVisible());
    EXPECT_NEAR(headingAlpha(), dark.primary().alphaF() * 0.8, 0.01);
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(v->rows()[i]->y(), restingY[i]);
        EXPECT_FALSE(v->rows()[i]->isHidden());
    }
    EXPECT_TRUE(v->headingLabel()->isVisible());

    // A selection naming no card leaves the overview usable.
    select(*v, briefing.state, quenby::Uuid::random(), 1);
    EXPECT_FALSE(v->selectedCard().has_value());
    EXPECT_FALSE(v->carousel()->isVisible());
}

TEST_F(ReturnBriefingTest, WheelStepsMoveTheCarouselOneCardPerBurst) {
    Briefing briefing = fiveCards();
    const auto& cards = briefing.state.returnBriefingCards;
    auto v = view(briefing.state, true);
    select(*v, briefing.state, cards[2].id);
    auto* carousel = v->carousel();
    ASSERT_TRUE(carousel->isVisible());

    // A notch down: the next card.
    wheel(carousel, QPoint(0, -120), false);
    ASSERT_EQ(actions.previewed.size(), 1u);
    EXPECT_EQ(actions.previewed.back(), cards[3].id);
    EXPECT_EQ(carousel->navigationDirection(), 1);
    wheel(carousel, QPoint(0, -120), false);
    EXPECT_EQ(actions.previewed.size(), 1u) << "the same burst takes one step";

    select(*v, briefing.state, cards[3].id, 0.1);
    EXPECT_TRUE(carousel->isChangingCard()) << "the new card slides in";
    main.advance(1);
    wheel(carousel, QPoint(0, -120), false);
    EXPECT_EQ(actions.previewed.back(), cards[4].id);
    select(*v, briefing.state, cards[4].id);
    EXPECT_TRUE(carousel->nextRow()->isHidden()) << "the last card has no next row";
    wheel(carousel, QPoint(0, -120), false);
    EXPECT_EQ(actions.previewed.size(), 2u) << "nothing after the last card";

    // A touchpad swipe upwards: 32 points in precise deltas take one step back.
    main.advance(1);
    wheel(carousel, QPoint(0, 12), true, Qt::ScrollBegin);
    wheel(carousel, QPoint(0, 12), true, Qt::ScrollUpdate);
    EXPECT_EQ(actions.previewed.size(), 2u);
    wheel(carousel, QPoint(0, 12), true, Qt::ScrollUpdate);
    EXPECT_EQ(actions.previewed.back(), cards[3].id);
    EXPECT_EQ(carousel->navigationDirection(), -1);

    // A click on the previous row goes back too.
    select(*v, briefing.state, cards[3].id);
    carousel->previousRow()->click();
    EXPECT_EQ(actions.previewed.back(), cards[2].id);
}

TEST_F(ReturnBriefingTest, TheNeighbourRowFadesItsHoverInAndOut) {
    Briefing briefing = fiveCards();
    auto v = view(briefing.state, true);
    select(*v, briefing.state, briefing.state.returnBriefingCards[2].id);
    auto* row = v->carousel()->nextRow();
    ASSERT_DOUBLE_EQ(row->hoverProgress(), 0);

    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(row, &enter);
    EXPECT_TRUE(row->isHovering());
    EXPECT_DOUBLE_EQ(row->hoverProgress(), 0) << "the fill fades, it does not jump";
    main.advance(0.06);
    EXPECT_GT(row->hoverProgress(), 0.5) << "ease-out: past half way at half time";
    EXPECT_LT(row->hoverProgress(), 1);
    main.advance(0.07);
    EXPECT_DOUBLE_EQ(row->hoverProgress(), 1);

    QApplication::sendEvent(row, &leave);
    main.advance(0.06);
    EXPECT_GT(row->hoverProgress(), 0);
    EXPECT_LT(row->hoverProgress(), 0.5);
    main.advance(0.07);
    EXPECT_DOUBLE_EQ(row->hoverProgress(), 0);
}

TEST_F(ReturnBriefingTest, ScrollingOutsideTheCarouselPassesOnAndThePointerIsReported) {
    Briefing briefing = fiveCards();
    auto v = view(briefing.state, true);
    select(*v, briefing.state, briefing.state.returnBriefingCards[0].id);
    auto* carousel = v->carousel();
    EXPECT_TRUE(carousel->previousRow()->isHidden()) << "the first card has no previous row";

    // The carousel watches its own area only: scrolling elsewhere that reaches
    // it (as a child's unused scrolling does) passes on.
    const QPoint header = v->titleLabel()->mapToGlobal(QPoint(4, 4));
    QWheelEvent outside(carousel->mapFromGlobal(QPointF(header)), QPointF(header), QPoint(), QPoint(0, -120),
                        Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    outside.ignore();
    QApplication::sendEvent(carousel, &outside);
    EXPECT_FALSE(outside.isAccepted());
    EXPECT_TRUE(actions.previewed.empty());

    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(carousel, &enter);
    QApplication::sendEvent(carousel, &enter);
    QApplication::sendEvent(carousel, &leave);
    std::vector<std::string> focus;
    for (const auto& call : actions.calls)
        if (call.rfind("setReturnBriefingFocusHovering", 0) == 0) focus.push_back(call);
    EXPECT_EQ(focus, (std::vector<std::string>{"setReturnBriefingFocusHovering(true)",
                                               "setReturnBriefingFocusHovering(false)"}));
}

TEST_F(ReturnBriefingTest, TheHeightProbeAddsTheNeighbourRowsToEachCard) {
    Briefing briefing = fiveCards();
    auto v = view(briefing.state);
    const auto& cards = briefing.state.returnBriefingCards;
    ASSERT_EQ(actions.cardHeights.size(), 5u);

    auto bare = [&](size_t i, int count) {
        ReturnBriefingExpandedCard card(actions);
        card.setAppearance(dark);
        card.setCard(cards[i], ReturnBriefingView::displayTitle(cards[i], briefing.state, actions),
                     ReturnBriefingView::status(cards[i], briefing.state, actions), static_cast<int>(i) + 1, count,
                     briefing.state);
        return static_cast<double>(card.heightForWidth(static_cast<int>(Metrics::detailCardWidth)));
    };
    EXPECT_GT(bare(0, 5), 150);
    EXPECT_DOUBLE_EQ(actions.cardHeights[cards[0].id] - bare(0, 5), 46);
    EXPECT_DOUBLE_EQ(actions.cardHeights[cards[2].id] - bare(2, 5), 92);
    EXPECT_DOUBLE_EQ(actions.cardHeights[cards[4].id] - bare(4, 5), 46);

    // Unchanged heights are not told again.
    const int reports = actions.cardHeightReports;
    v->setState(briefing.state);
    EXPECT_EQ(actions.cardHeightReports, reports);

    // A single card has no neighbour rows.
    AmbrelPanelState single = briefing.state;
    single.returnBriefingCards.resize(1);
    actions.cardHeights.clear();
    auto lone = view(single);
    EXPECT_DOUBLE_EQ(actions.cardHeights[cards[0].id], bare(0, 1));
}

TEST_F(ReturnBriefingTest, TheOpenCardShowsStatusOrTheAnswerAndReopensThePlaceOfWork) {
    Briefing briefing = fiveCards();
    const auto& cards = briefing.state.returnBriefingCards;
    ReturnBriefingExpandedCard card(actions);
    card.setAppearance(dark);
    std::vector<std::string> restored;
    std::vector<std::function<void(bool)>> answers;
    card.setContextRestorer([&](const quenby::WorkContextTarget& target, std::function<void(bool)> done) {
        restored.push_back(target.displayTitle);
        answers.push_back(std::move(done));
    });
    auto show = [&](size_t i, std::optional<ActiveWorkItemStatus> status) {
        card.setCard(cards[i], ReturnBriefingView::displayTitle(cards[i], briefing.state, actions), status,
                     static_cast<int>(i) + 1, 5, briefing.state);
    };

    show(3, ActiveWorkItemStatus::toResume);
    EXPECT_EQ(card.headerIcon(), (ReturnBriefingIcon{"arrow.up.right.circle", ReturnBriefingTone::waiting}));
    EXPECT_EQ(card.chipLabel()->text().toStdString(), "推进中");
    EXPECT_FALSE(card.chipLabel()->isHidden());
    EXPECT_TRUE(card.badge()->isHidden());
    EXPECT_EQ(card.detail()->actionLabel()->text().toStdString(), "接下来，先把第4项的修改整理好。")
        << "the milestone shown above is not repeated";
    EXPECT_TRUE(card.detail()->captionLabel()->isHidden());
    EXPECT_TRUE(card.detail()->contextButton()->isHidden()) << "this item has no place to reopen";

    show(2, std::nullopt);
    EXPECT_EQ(card.headerIcon(), std::nullopt);
    EXPECT_TRUE(card.chipLabel()->isHidden());

    // An answer committed from the briefing: the receipt replaces the chip and the action.
    actions.changesByCard[cards[1].id] = answered(briefing.items[1], quenby::ActiveWorkItemDispositionKind::notAnItem);
    show(1, ActiveWorkItemStatus::waiting);
    EXPECT_EQ(card.headerIcon(), (ReturnBriefingIcon{"text.badge.minus", ReturnBriefingTone::receipt}));
    EXPECT_TRUE(card.chipLabel()->isHidden());
    EXPECT_FALSE(card.badge()->isHidden());
    EXPECT_FALSE(card.detail()->captionLabel()->isHidden());
    EXPECT_EQ(card.detail()->captionLabel()->text().toStdString(), "此前记录");
    EXPECT_TRUE(card.detail()->actionBlock()->isHidden());

    // The item left the list: its title still comes from the answer's item.
    AmbrelPanelState gone = briefing.state;
    gone.workItems.clear();
    EXPECT_EQ(ReturnBriefingView::displayTitle(cards[1], gone, actions), "客户合同的修订意见");
    EXPECT_EQ(ReturnBriefingView::status(cards[1], gone, actions), ActiveWorkItemStatus::waiting);
    EXPECT_EQ(ReturnBriefingView::displayTitle(cards[2], gone, actions), "卡片 3");

    QAbstractButton* context = card.detail()->contextButton();
    ASSERT_FALSE(context->isHidden());
    context->click();
    EXPECT_EQ(restored, std::vector<std::string>{"合同修订-v3.odt"});
    EXPECT_TRUE(context->isDown()) << "pressed until the restorer answers";
    answers.at(0)(false);
    EXPECT_FALSE(context->isDown());
    EXPECT_EQ(std::count(actions.calls.begin(), actions.calls.end(), "markSuggestionContextOpened"), 0)
        << "a failed reopen changes nothing";
    context->click();
    answers.at(1)(true);
    EXPECT_EQ(actions.calls.back(), "markSuggestionContextOpened");
}

TEST_F(ReturnBriefingTest, RendersTheOverviewAndAnOpenCard) {
    Briefing briefing = fiveCards(quenby::AmbrelSuggestionKind::nextStep);
    actions.changesByCard[briefing.state.returnBriefingCards[3].id] =
        answered(briefing.items[3], quenby::ActiveWorkItemDispositionKind::completed);
    auto overview = view(briefing.state);
    savePanelRender(render(overview.get()), "return-briefing-overview.png");

    auto open = view(briefing.state, true);
    AmbrelPanelState state = briefing.state;
    select(*open, state, state.returnBriefingCards[1].id);
    const double height = actions.cardHeights[state.returnBriefingCards[1].id] + Metrics::measuredDetailChromeHeight;
    open->resize(static_cast<int>(Metrics::detailWidth),
                 static_cast<int>(std::clamp(height, Metrics::minimumDetailHeight, Metrics::maximumDetailHeight)));
    QApplication::processEvents();
    main.advance(1);
    ASSERT_TRUE(open->carousel()->isVisible());
    savePanelRender(render(open.get()), "return-briefing-open-card.png");

    // Midway through the zoom, for the eye.
    select(*open, state, std::nullopt, 0.12);
    savePanelRender(render(open.get()), "return-briefing-zoom-closing.png");
}

// Before a card is measured the window opens at the estimate; it should
// already be the height the card will measure, so the card does not jump.
TEST_F(ReturnBriefingTest, TheEstimatedHeightIsTheMeasuredOneForATableOfCards) {
    std::string longTitle, longMilestone, longMessage, longContext;
    for (int i = 0; i < 6; ++i) longTitle += "季度预算复核";
    for (int i = 0; i < 12; ++i) longMilestone += "把评审意见逐条落实，";
    for (int i = 0; i < 14; ++i) longMessage += "再核对一遍表格，";
    for (int i = 0; i < 5; ++i) longContext += "项目文件夹/子目录/";
    struct Case {
        const char* name;
        std::string title, milestone, message;
        std::optional<std::string> context;
        int index, count;
    };
    const Case cases[] = {
        {"short, alone", "周报", "", "建议先写完", std::nullopt, 0, 1},
        {"short, middle of three", "周报", "汇总进展", "建议先写完", std::nullopt, 1, 3},
        {"long milestone", "合同修订", longMilestone, "建议先回复法务", std::nullopt, 0, 2},
        {"long message", "合同修订", "汇总进展", longMessage, std::nullopt, 1, 2},
        {"long title and a context", longTitle, "汇总进展", "建议先写完", std::string("合同修订-v3.odt"), 1, 3},
        {"everything long", longTitle, longMilestone, longMessage, longContext, 2, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Briefing b = fiveCards(quenby::AmbrelSuggestionKind::longResume, c.count);
        ActiveWorkItem& item = b.state.workItems[static_cast<size_t>(c.index)];
        item.title = c.title;
        item.currentMilestone = c.milestone;
        item.contextTargets.reset();
        if (c.context) {
            quenby::WorkContextTarget target;
            target.kind = quenby::WorkContextTargetKind::file;
            target.displayTitle = *c.context;
            item.contextTargets = std::vector<quenby::WorkContextTarget>{target};
        }
        AmbrelSuggestion& card = b.state.returnBriefingCards[static_cast<size_t>(c.index)];
        card.message = c.message;

        ReturnBriefingHeightProbe probe(actions);
        probe.setAppearance(dark);
        const ReturnBriefingCardText text{
            [&](const AmbrelSuggestion& s) { return ReturnBriefingView::displayTitle(s, b.state, actions); },
            [](const AmbrelSuggestion&) { return std::optional(ActiveWorkItemStatus::progressing); }};
        probe.setContent(b.state, b.state.returnBriefingCards, text);
        const auto heights = probe.heights(static_cast<int>(Metrics::detailCardWidth));
        ASSERT_TRUE(heights.count(card.id));
        const double measured = heights.at(card.id) + Metrics::measuredDetailChromeHeight;
        const double estimated = estimatedReturnBriefingHeight(b.state, static_cast<size_t>(c.index));
        // The window's height is clamped to the detail limits either way.
        const auto window = [](double h) { return std::clamp(h, Metrics::minimumDetailHeight, Metrics::maximumDetailHeight); };
        EXPECT_NEAR(window(estimated), window(measured), 0.05 * window(measured)) << estimated << " / " << measured;
    }
}

TEST_F(ReturnBriefingTest, RendersTheOverviewAndAnOpenCardInEveryLookAtScale1And2) {
    const MarkedPaletteInk marked;  // no text takes Qt's palette ink
    for (const PanelLook& look : panelLooks()) {
        Briefing b = fiveCards(quenby::AmbrelSuggestionKind::longResume, 3);
        auto overview = view(b.state);
        overview->setAppearance(look.appearance);
        main.advance(1);
        QApplication::processEvents();
        for (const int scale : {1, 2})
            EXPECT_FALSE(showsPaletteInk(savePanelLookRender(*overview, "briefing", look, scale))) << look.name;
        auto open = view(b.state, true);
        open->setAppearance(look.appearance);
        select(*open, b.state, b.state.returnBriefingCards[1].id);
        open->resize(static_cast<int>(Metrics::detailWidth),
                     static_cast<int>(std::clamp(estimatedReturnBriefingHeight(b.state, 1), Metrics::minimumDetailHeight,
                                                 Metrics::maximumDetailHeight)));
        QApplication::processEvents();
        main.advance(1);  // the zoom into the card ends
        for (const int scale : {1, 2})
            EXPECT_FALSE(showsPaletteInk(savePanelLookRender(*open, "briefing-card", look, scale))) << look.name;
    }
}

// The rows' host lies under the overview's rows and, once a card opens, under
// the card: wherever it is, the panel's surface shows through it unchanged.
TEST_F(ReturnBriefingTest, TheRowsHostLeavesThePanelSurfaceUnpainted) {
    // A ground no look uses, so a hole in the surface cannot pass for it.
    const auto paint = [](QWidget& widget) {
        QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(QColor(255, 0, 255));
        QPainter painter(&image);
        widget.render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
        return image;
    };
    const auto near = [](QColor a, QColor b) {
        return std::abs(a.red() - b.red()) <= 4 && std::abs(a.green() - b.green()) <= 4 &&
               std::abs(a.blue() - b.blue()) <= 4;
    };
    for (const PanelLook& look : panelLooks()) {
        SCOPED_TRACE(look.name);
        Briefing b = fiveCards(quenby::AmbrelSuggestionKind::longResume, 3);
        auto v = view(b.state, true);
        v->setAppearance(look.appearance);
        QApplication::processEvents();
        const QWidget* host = v->list()->widget();
        const QRect hostRect(host->mapTo(v.get(), QPoint()), host->size());
        ASSERT_GT(hostRect.height(), 100);

        // Between the first two rows, against the surface just above the list.
        const int midX = hostRect.center().x();
        QImage image = paint(*v);
        const QColor surface = image.pixelColor(midX, hostRect.top() - 4);
        EXPECT_TRUE(near(image.pixelColor(midX, hostRect.top() + 48), surface))
            << image.pixelColor(midX, hostRect.top() + 48).name().toStdString() << " vs " << surface.name().toStdString();

        // A card opens, then the desktop's look changes while it is open: left
        // of the card, the surface is the same above and across the rows' host.
        select(*v, b.state, b.state.returnBriefingCards[1].id);
        v->setAppearance(look.appearance.dark ? AmbrelPanelAppearance{} : AmbrelPanelAppearance{.dark = true});
        v->setAppearance(look.appearance);
        QApplication::processEvents();
        ASSERT_TRUE(v->carousel()->isVisible());
        const int edgeX = v->canvas()->mapTo(v.get(), QPoint()).x() + 5;
        ASSERT_LT(edgeX, v->carousel()->mapTo(v.get(), QPoint()).x());
        image = paint(*v);
        const QColor edge = image.pixelColor(edgeX, hostRect.top() - 4);
        for (const int y : {hostRect.top() + 10, hostRect.center().y(), hostRect.bottom() - 10})
            EXPECT_TRUE(near(image.pixelColor(edgeX, y), edge))
                << "y " << y << ": " << image.pixelColor(edgeX, y).name().toStdString() << " vs "
                << edge.name().toStdString();
    }
}
