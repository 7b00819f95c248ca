// The suggestion card: its texts, the greeting and content phases with one
// and three navigable cards, plain-text titles, the size resolver, the
// open-context button and the footer's navigation.

#include <QApplication>
#include <QEnterEvent>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <gtest/gtest.h>

#include "AmbrelKit/panel/AmbrelPalette.h"
#include "AmbrelKit/panel/AmbrelSelectableText.h"
#include "AmbrelKit/panel/SuggestionCardView.h"
#include "AmbrelKit/window/SingleReminderSizeResolver.h"
#include "PanelRenders.h"
#include "QuenbyCore/foundation/Clock.h"
#include "RecordingPanelActions.h"

using namespace ambrel;
using namespace ambrel::testing;
using quenby::ActiveWorkItem;
using quenby::AmbrelSuggestion;
using Phase = AmbrelPanelState::SuggestionPresentationPhase;

namespace {

ActiveWorkItem relatedItem(bool withContext) {
    ActiveWorkItem item;
    item.id = quenby::Uuid::random();
    item.stableKey = "quarterly-report";
    item.title = "季度报告";
    item.currentMilestone = "  第三节的数据表  ";
    if (withContext) {
        quenby::WorkContextTarget target;
        target.kind = quenby::WorkContextTargetKind::file;
        target.displayTitle = "季度报告-草稿.odt";
        item.contextTargets = std::vector<quenby::WorkContextTarget>{target};
    }
    return item;
}

AmbrelPanelState cardState(const std::string& title, Phase phase, int position, int total, bool withContext = true) {
    AmbrelPanelState state;
    state.surface = AmbrelPanelState::Surface::suggestion;
    const ActiveWorkItem item = relatedItem(withContext);
    state.workItems = {item};
    AmbrelSuggestion card;
    card.id = quenby::Uuid::random();
    card.title = title;
    card.message = "建议先把第三节的数据表补齐，再发给财务确认。";
    card.reason = "你昨天下午停在这一节，财务周五前需要它。";
    card.relatedWorkItemIDs = {item.id};
    state.suggestion = card;
    state.suggestionPresentationPhase = phase;
    state.suggestionGreeting = "下午好，先从季度报告接着来吧";
    state.recommendationNavigationPosition = position;
    state.recommendationNavigationTotal = total;
    return state;
}

class CardTest : public ::testing::Test {
protected:
    void SetUp() override { panelApplication(); }
    quenby::ManualClock clock{quenby::Timestamp::fromWholeUnixSeconds(1'800'000'000)};
    quenby::ManualScheduler main{clock};
    RecordingPanelActions actions;
    std::vector<std::string> restored;
    // The restorer's answers, given by the test.
    std::vector<std::function<void(bool)>> pendingRestorations;

    std::unique_ptr<SuggestionCardView> card(const AmbrelPanelState& state) {
        auto view = std::make_unique<SuggestionCardView>(
            actions, main,
            [this](const quenby::WorkContextTarget& target, std::function<void(bool)> done) {
                restored.push_back(target.displayTitle);
                pendingRestorations.push_back(std::move(done));
            },
            false);
        view->setState(state);
        const QSize size = SingleReminderSizeResolver(main).size(state, actions);
        view->resize(size.width(), std::max(size.height(), 320));
        view->show();
        QApplication::processEvents();
        actions.calls.clear();  // the offscreen pointer may rest where the window opens
        return view;
    }
};

}  // namespace

TEST(SuggestionCardTexts, RecapActionAndPosition) {
    ActiveWorkItem item;
    item.title = " 周报 ";
    item.currentMilestone = "  汇总本周进展\n";
    EXPECT_EQ(SuggestionCardView::recapText(item), "你之前在处理「 周报 」。汇总本周进展");
    item.currentMilestone = " \n ";
    EXPECT_EQ(SuggestionCardView::recapText(item), "你之前在处理「 周报 」。");
    item.currentMilestone = "\u3000汇总本周进展\u3000";
    EXPECT_EQ(SuggestionCardView::recapText(item), "你之前在处理「 周报 」。汇总本周进展");
    const std::pair<const char*, const char*> actions[] = {
        {"  建议先回复客户  ", "接下来，先回复客户"},
        {"先回复客户", "接下来，先回复客户"},
        {"我建议先回复", "接下来，我建议先回复"},
        {"   ", "接下来，"},
        // Ideographic and no-break spaces are blanks too.
        {"\u3000建议先回复客户\u3000", "接下来，先回复客户"},
        {"\u00a0\u3000\n建议先回复客户", "接下来，先回复客户"},
    };
    for (const auto& [message, expected] : actions) EXPECT_EQ(SuggestionCardView::actionText(message), expected) << message;
    EXPECT_EQ(SuggestionCardView::positionText(2, 3), "2 / 3");
}

TEST_F(CardTest, RendersGreetingAndContentWithOneAndThreeCards) {
    struct Case {
        const char* name;
        Phase phase;
        int position, total;
    };
    const Case cases[] = {
        {"suggestion-greeting", Phase::greeting, 1, 1},
        {"suggestion-content-one", Phase::content, 1, 1},
        {"suggestion-content-three", Phase::content, 1, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        actions.canGoNext = c.total > 1;
        const auto view = card(cardState("补齐季度报告的数据表", c.phase, c.position, c.total));
        savePanelRender(view->grab().toImage(), QString(c.name) + ".png");
        EXPECT_EQ(view->showsContent(), c.phase == Phase::content);
        const bool navigable = c.total >= 2;
        EXPECT_EQ(view->positionLabel()->isVisibleTo(view.get()), navigable && c.phase == Phase::content);
        EXPECT_EQ(view->previousButton()->isVisibleTo(view.get()), navigable && c.phase == Phase::content);
        if (navigable) {
            EXPECT_EQ(view->positionLabel()->text(), "1 / 3");
            EXPECT_FALSE(view->previousButton()->isEnabled());  // the first of three
            EXPECT_TRUE(view->nextButton()->isEnabled());
        }
    }
}

TEST_F(CardTest, AgentTextIsShownLiterally) {
    const auto view = card(cardState("<b>x</b>", Phase::content, 1, 1));
    EXPECT_EQ(view->titleLabel()->textFormat(), Qt::PlainText);
    EXPECT_EQ(view->titleLabel()->text(), "<b>x</b>");
    // The tags take room: the literal text is wider than a bold "x" would be.
    EXPECT_GT(view->titleLabel()->sizeHint().width(), QFontMetrics(view->titleLabel()->font()).horizontalAdvance("xx") * 3);
    savePanelRender(view->grab().toImage(), "suggestion-literal-title.png");
}

TEST_F(CardTest, SizeIsMeasuredOncePerContentAt540Wide) {
    SingleReminderSizeResolver resolver(main);
    EXPECT_EQ(resolver.size({}, actions), QSize(540, 540));
    EXPECT_EQ(resolver.measurements(), 0);

    auto state = cardState("补齐季度报告的数据表", Phase::greeting, 1, 1);
    const QSize first = resolver.size(state, actions);
    EXPECT_EQ(first.width(), 540);
    EXPECT_GT(first.height(), 200);
    EXPECT_LT(first.height(), 900);
    EXPECT_EQ(resolver.measurements(), 1);
    // Hover, phase and another card's error are not part of the content.
    state.suggestionPresentationPhase = Phase::content;
    state.reminderActionSuggestionID = quenby::Uuid::random();
    state.reminderActionError = "未能保存，请重试。";
    EXPECT_EQ(resolver.size(state, actions), first);
    EXPECT_EQ(resolver.measurements(), 1);
    // This card's error, a navigation step or a longer title measure again.
    state.reminderActionSuggestionID = state.suggestion->id;
    const QSize withError = resolver.size(state, actions);
    EXPECT_EQ(resolver.measurements(), 2);
    EXPECT_GT(withError.height(), first.height());
    state.recommendationNavigationTotal = 3;
    resolver.size(state, actions);
    EXPECT_EQ(resolver.measurements(), 3);
    state.suggestion->title = std::string(40, 'w') + " 一个很长很长的标题，会折成好几行，让卡片变得更高一些";
    EXPECT_GT(resolver.size(state, actions).height(), withError.height());
}

TEST_F(CardTest, TheResolvedHeightShowsTheWholeCardWithoutScrolling) {
    struct Case {
        const char* title;
        int total;
        bool error;
    };
    const Case cases[] = {
        {"补齐季度报告的数据表", 1, false},
        {"补齐季度报告的数据表", 3, false},
        {"补齐季度报告的数据表，再把第四节的图表换成新的口径，然后发给财务和销售两边确认", 3, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        auto state = cardState(c.title, Phase::content, 1, c.total);
        if (c.error) {
            state.reminderActionSuggestionID = state.suggestion->id;
            state.reminderActionError = "未能保存，请重试。";
        }
        const QSize size = SingleReminderSizeResolver(main).size(state, actions);
        SuggestionCardView view(actions, main, {}, false);
        view.setState(state);
        view.resize(size);
        view.show();
        QApplication::processEvents();
        auto* scroll = view.findChild<QScrollArea*>();
        ASSERT_NE(scroll, nullptr);
        EXPECT_FALSE(scroll->verticalScrollBar()->isVisible());
        EXPECT_EQ(scroll->verticalScrollBar()->maximum(), 0);
        EXPECT_EQ(scroll->widget()->width(), scroll->viewport()->width());
    }
}

TEST(SuggestionPhaseLook, TheLeavingPhaseShrinksAndFadesTheEnteringOneGrowsBack) {
    using Look = SuggestionCardView::PhaseLook;
    struct Case {
        bool greeting, entering;
        double p;
        Look look;
    };
    const Case cases[] = {
        {true, false, 0, {1, 1}},          {true, false, 1, {0, 0.985}},   {false, true, 0, {0, 0.992}},
        {false, true, 0.5, {0.5, 0.996}},  {false, true, 1, {1, 1}},       {false, false, 1, {0, 0.992}},
        {true, true, 0, {0, 0.985}},       {true, true, 2, {1, 1}},
    };
    for (const auto& c : cases) {
        const Look look = SuggestionCardView::phaseLook(c.greeting, c.entering, c.p);
        EXPECT_DOUBLE_EQ(look.opacity, c.look.opacity) << c.greeting << c.entering << c.p;
        EXPECT_DOUBLE_EQ(look.scale, c.look.scale) << c.greeting << c.entering << c.p;
    }
}

TEST_F(CardTest, APhaseChangeIsDrawnOverTheSchedulerAndEnds) {
    auto state = cardState("补齐季度报告的数据表", Phase::greeting, 1, 1);
    const auto view = card(state);
    EXPECT_FALSE(view->isChangingPhase());
    state.suggestionPresentationPhase = Phase::content;
    view->setState(state);
    ASSERT_TRUE(view->isChangingPhase());
    EXPECT_TRUE(view->showsContent());  // input goes to the content at once
    main.advance(SuggestionCardView::phaseChangeDuration / 2);
    EXPECT_NEAR(view->phaseChangeProgress(), 0.5, 0.05);
    savePanelRender(view->grab().toImage(), "suggestion-phase-change-half.png");
    main.advance(SuggestionCardView::phaseChangeDuration);
    EXPECT_FALSE(view->isChangingPhase());
    EXPECT_DOUBLE_EQ(view->phaseChangeProgress(), 1);

    // Text changes within a phase draw no change; reduced motion draws none.
    state.suggestion->title = "另一个标题";
    view->setState(state);
    EXPECT_FALSE(view->isChangingPhase());
    AmbrelPanelAppearance still;
    still.reduceMotion = true;
    view->setAppearance(still);
    state.suggestionPresentationPhase = Phase::greeting;
    view->setState(state);
    EXPECT_FALSE(view->isChangingPhase());
    EXPECT_FALSE(view->showsContent());
}

TEST_F(CardTest, OpeningTheContextOnSuccessKeepsTheCardAndOnFailureChangesNothing) {
    const auto asking = cardState("补齐季度报告的数据表", Phase::content, 1, 1);
    auto view = card(asking);
    QAbstractButton* button = view->openContextButton();
    ASSERT_TRUE(button->isVisibleTo(view.get()));
    button->click();
    EXPECT_EQ(restored, std::vector<std::string>{"季度报告-草稿.odt"});
    EXPECT_TRUE(button->isDown()) << "pressed until the restorer answers";
    button->click();
    EXPECT_EQ(restored.size(), 1u) << "a press while it works asks nothing more";
    EXPECT_TRUE(button->isDown());
    pendingRestorations.at(0)(false);
    EXPECT_FALSE(button->isDown());
    EXPECT_TRUE(actions.calls.empty());
    button->click();
    // Another card is shown before the answer: the answer names the one that asked.
    auto next = cardState("另一张卡片", Phase::content, 1, 1);
    next.suggestion->id = quenby::Uuid::random();
    view->setState(next);
    pendingRestorations.at(1)(true);
    EXPECT_FALSE(button->isDown());
    EXPECT_EQ(actions.calls, std::vector<std::string>{"markSuggestionContextOpened"});
    EXPECT_EQ(actions.openedContextCards, std::vector<quenby::Uuid>{asking.suggestion->id});
    view->setState(asking);

    // An answer that comes after the card went is dropped.
    button->click();
    view.reset();
    pendingRestorations.at(2)(true);
    EXPECT_EQ(actions.calls.size(), 1u);

    const auto withoutTarget = card(cardState("补齐季度报告的数据表", Phase::content, 1, 1, false));
    EXPECT_FALSE(withoutTarget->openContextButton()->isVisibleTo(withoutTarget.get()));
}

TEST_F(CardTest, FooterNavigationAndTheAnswers) {
    actions.canGoNext = true;
    actions.navigationIndex = 1;
    auto state = cardState("补齐季度报告的数据表", Phase::content, 2, 3);
    const auto view = card(state);
    view->previousButton()->click();
    view->nextButton()->click();
    state.isReminderActionSaving = true;
    view->setState(state);
    view->nextButton()->click();  // ignored while an answer is saved
    EXPECT_EQ(actions.calls, (std::vector<std::string>{"showPreviousRecommendation",
                                                       "advanceRecommendationStack(advanced_recommendation_stack_manually)"}));
}

TEST_F(CardTest, HoverIsReportedExceptByTheMeasuringCopy) {
    const auto view = card(cardState("补齐季度报告的数据表", Phase::content, 1, 1));
    QEvent leave(QEvent::Leave);
    QEnterEvent enter(QPointF(20, 20), QPointF(20, 20), QPointF(20, 20));
    // The regions' baseline values follow the pointer on the card.
    struct Step {
        QEvent* event;
        double actionFill, contextFill;
    };
    const Step steps[] = {{&enter, 0.085, 0.075}, {&leave, 0.06, 0.045}};
    for (const auto& step : steps) {
        QApplication::sendEvent(view.get(), step.event);
        EXPECT_EQ(view->actionBlockRegion().baselineFill, step.actionFill);
        EXPECT_EQ(view->openContextRegion().baselineFill, step.contextFill);
        EXPECT_EQ(view->actionBlockRegion().baselineStroke, 0.11);
        EXPECT_EQ(view->openContextRegion().baselineStroke, 0.10);
        EXPECT_TRUE(view->actionBlockRegion().isAction);
        EXPECT_FALSE(view->openContextRegion().isAction);
    }
    SuggestionCardView measuring(actions, main, {}, true);
    QApplication::sendEvent(&measuring, &enter);
    EXPECT_EQ(actions.calls, (std::vector<std::string>{"setSuggestionHovering(true)", "setSuggestionHovering(false)"}));
    EXPECT_TRUE(measuring.showsContent());
}

// The glass look draws the same box whatever baseline the caller passes.
TEST(SuggestionCardRegions, TheLookInForceIgnoresTheHoverBaseline) {
    panelApplication();
    for (const bool dark : {false, true}) {
        AmbrelPanelAppearance appearance;
        appearance.dark = dark;
        for (const auto& region : {&SuggestionCardView::actionRegion, &SuggestionCardView::contextRegion}) {
            QImage still(80, 40, QImage::Format_ARGB32_Premultiplied), hovered(still);
            for (auto [image, over] : {std::pair{&still, false}, std::pair{&hovered, true}}) {
                image->fill(Qt::transparent);
                QPainter p(image);
                region(over).paint(p, QRectF(0, 0, 80, 40), appearance);
            }
            EXPECT_EQ(still, hovered) << dark;
        }
    }
}

TEST_F(CardTest, RendersInEveryLookAtScale1And2) {
    const MarkedPaletteInk marked;  // no text takes Qt's palette ink
    for (const PanelLook& look : panelLooks()) {
        auto view = card(cardState("季度报告", Phase::content, 2, 3));
        view->setAppearance(look.appearance);
        QApplication::processEvents();
        main.advance(1);
        for (const int scale : {1, 2})
            EXPECT_FALSE(showsPaletteInk(savePanelLookRender(*view, "card", look, scale))) << look.name;
    }
}

// Long texts wrap: each text keeps its own room between lines, and the lines
// of a text without room stand at the font's own pitch.
TEST_F(CardTest, WrappedTextsKeepTheirLineSpacing) {
    auto state = cardState("补齐季度报告的数据表", Phase::content, 1, 1);
    state.suggestionGreeting = "下午好，先从季度报告接着来吧，昨天停在第三节的数据表，今天补齐它再发给财务确认";
    state.workItems[0].currentMilestone = "第三节的数据表还差两列，销售口径和财务口径要对齐以后再合并，然后发给两边确认";
    state.suggestion->message = "先把第三节的数据表补齐，再把第四节的图表换成新的口径，然后发给财务和销售两边确认";
    state.suggestion->reason = "你昨天下午停在这一节，财务周五前需要它，销售那边也在等新的口径来更新他们的周报";
    const auto view = card(state);
    // The line pitch inside a text's first paragraph.
    auto extraRoom = [](AmbrelSelectableText* text) {
        const QTextLayout* layout = text->document()->firstBlock().layout();
        EXPECT_GE(layout->lineCount(), 2) << text->toPlainText().toStdString();
        if (layout->lineCount() < 2) return -1.0;
        return layout->lineAt(1).y() - layout->lineAt(0).y() - layout->lineAt(0).height();
    };
    EXPECT_NEAR(extraRoom(view->recapView()), 4, 0.01);
    EXPECT_NEAR(extraRoom(view->actionView()), 4, 0.01);
    EXPECT_NEAR(extraRoom(view->reasonView()), 3, 0.01);
    savePanelRender(view->grab().toImage(), "suggestion-long-texts.png");

    state.suggestionPresentationPhase = Phase::greeting;
    const auto greeting = card(state);
    EXPECT_NEAR(extraRoom(greeting->greetingView()), 5, 0.01);
    EXPECT_LE(greeting->greetingView()->width(), 440);
    // The texts stay plain and selectable.
    EXPECT_EQ(greeting->greetingView()->toPlainText().toStdString(), state.suggestionGreeting);
    EXPECT_TRUE(greeting->greetingView()->textInteractionFlags() & Qt::TextSelectableByMouse);
    savePanelRender(greeting->grab().toImage(), "suggestion-long-greeting.png");
}

// With several cards the footer's hairline stands between the navigation and
// the answers; the caption of the context button takes the quiet label ink.
TEST_F(CardTest, TheFooterDividerIsDrawnAndTheContextCaptionIsQuiet) {
    actions.canGoNext = true;
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark);
        const auto view = card(cardState("补齐季度报告的数据表", Phase::content, 1, 3));
        AmbrelPanelAppearance look;
        look.dark = dark;
        view->setAppearance(look);
        QApplication::processEvents();
        QWidget* divider = view->footerDivider();
        ASSERT_TRUE(divider->isVisibleTo(view.get()));
        EXPECT_EQ(divider->size(), QSize(7, 20));
        QImage image(divider->size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        divider->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        const QColor line = image.pixelColor(3, 10);
        const QColor expected = ambrelWithOpacity(look.secondary(), 0.16);
        EXPECT_NEAR(line.alphaF(), expected.alphaF(), 0.01);
        EXPECT_EQ(image.pixelColor(0, 10).alpha(), 0);
        EXPECT_EQ(image.pixelColor(6, 10).alpha(), 0);
        auto* caption = view->findChild<QLabel*>("contextCaption");
        ASSERT_NE(caption, nullptr);
        EXPECT_EQ(caption->palette().color(QPalette::WindowText), ambrelWithOpacity(look.primary(), 0.8));
    }
}
