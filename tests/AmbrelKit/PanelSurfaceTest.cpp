#include "DeliveryHarness.h"

namespace ambrel::testing {
namespace {

class PanelSurfaces : public DeliveryHarness {
protected:
    // A browsed card: shown without the gate, so the timers alone decide.
    AmbrelSuggestion showManual(bool greeting) {
        AmbrelSuggestion c = returnCard(Kind::nextStep);
        model->present(c, false, "manual_preview", "safe_moment_reached", greeting);
        run();
        return c;
    }
};

TEST_F(PanelSurfaces, GreetingTurnsIntoContentAfter135SecondsOrHalfASecondOfHover) {
    startDelivery();
    struct Case {
        const char* what;
        bool hover;
        double before;  // still the greeting
        double after;   // content by then
    };
    for (const Case& c : {Case{"by time", false, 1.34, 0.01}, Case{"hovered", true, 0.49, 0.01}}) {
        SCOPED_TRACE(c.what);
        model->collapse(false);
        showManual(true);
        EXPECT_EQ(state().suggestionPresentationPhase, Phase::greeting);
        EXPECT_EQ(state().suggestionGreeting, "提醒你一下，我帮你理了个下一步。");
        if (c.hover) model->setSuggestionHovering(true);
        advance(c.before);
        EXPECT_EQ(state().suggestionPresentationPhase, Phase::greeting);
        advance(c.after);
        EXPECT_EQ(state().suggestionPresentationPhase, Phase::content);
    }
}

TEST_F(PanelSurfaces, ASecondPresentationCancelsTheFirstCardsTransition) {
    startDelivery();
    showManual(true);
    advance(1);
    const AmbrelSuggestion second = showManual(true);
    advance(0.5);  // the first card's 1.35 s have passed
    EXPECT_EQ(state().suggestionPresentationPhase, Phase::greeting);
    advance(0.85);
    EXPECT_EQ(state().suggestion->id, second.id);
    EXPECT_EQ(state().suggestionPresentationPhase, Phase::content);
}

// The restorer answers up to 4 s later: card A's answer arriving while card B
// is presented leaves B's retreat running.
TEST_F(PanelSurfaces, ALateContextAnswerActsOnlyOnTheCardThatAsked) {
    startDelivery();
    const AmbrelSuggestion asked = showManual(false);
    const AmbrelSuggestion shown = showManual(false);
    ASSERT_NE(asked.id, shown.id);
    advance(3);
    model->markSuggestionContextOpened(asked.id);
    EXPECT_FALSE(model->isSuggestionContextOpen());
    EXPECT_TRUE(model->isSuggestionRetreatArmed());
    advance(23);
    EXPECT_EQ(state().surface, Surface::capsule);
    // Its own answer holds it.
    const AmbrelSuggestion again = showManual(false);
    model->markSuggestionContextOpened(again.id);
    advance(60);
    EXPECT_EQ(state().surface, Surface::suggestion);
}

TEST_F(PanelSurfaces, CardRetreats26SecondsAfterContentAnd18AfterThePointerLeaves) {
    startDelivery();
    showManual(false);
    advance(25.9);
    EXPECT_EQ(state().surface, Surface::suggestion);
    advance(0.1);
    EXPECT_EQ(state().surface, Surface::capsule);
    EXPECT_EQ(model->lastSurfaceExitAt(), now());

    // Hovering holds the card; leaving re-arms 18 s.
    showManual(false);
    model->setSuggestionHovering(true);
    advance(60);
    EXPECT_EQ(state().surface, Surface::suggestion);
    model->setSuggestionHovering(false);
    advance(17.9);
    EXPECT_EQ(state().surface, Surface::suggestion);
    advance(0.1);
    EXPECT_EQ(state().surface, Surface::capsule);
}

TEST_F(PanelSurfaces, ADueRetreatWaitsForThePointerSavingAndAnOpenedContext) {
    startDelivery();
    struct Case {
        const char* what;
        std::function<void()> hold;
    };
    const std::vector<Case> cases = {
        {"work context opened", [&] { model->markSuggestionContextOpened(state().suggestion->id); }},
        {"feedback retreat then context", [&] {
             model->scheduleSuggestionRetreat(state().suggestion->id, 18);
             model->markSuggestionContextOpened(state().suggestion->id);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        showManual(false);
        advance(5);
        c.hold();
        advance(120);
        EXPECT_EQ(state().surface, Surface::suggestion);
        // Leaving the card arms nothing while the context is open.
        model->setSuggestionHovering(true);
        model->setSuggestionHovering(false);
        advance(60);
        EXPECT_EQ(state().surface, Surface::suggestion);
        EXPECT_FALSE(model->isSuggestionRetreatArmed());
        // A new presentation clears the mark.
        model->collapse(false);
    }
    const AmbrelSuggestion c = showManual(false);
    model->setSuggestionHovering(true);
    model->scheduleSuggestionRetreat(c.id, 18);  // due while hovered: nothing
    advance(18);
    EXPECT_EQ(state().surface, Surface::suggestion);
    model->setSuggestionHovering(false);
    advance(18);
    EXPECT_EQ(state().surface, Surface::capsule);
}

TEST_F(PanelSurfaces, SurfaceChangesRaiseTheRevisionOnceAndStopReceipts) {
    startDelivery();
    receipts.presenting = true;
    receipts.cancels = 0;
    const uint64_t revision = model->presentationRevision();
    model->setSurface(Surface::capsule);  // the same surface: nothing
    EXPECT_EQ(model->presentationRevision(), revision);
    EXPECT_FALSE(model->lastSurfaceExitAt());
    EXPECT_EQ(receipts.cancels, 0);

    receipts.playing = AmbrelFieldEventKind::completed;
    model->showWorkRadar();
    EXPECT_EQ(state().surface, Surface::workRadar);
    EXPECT_TRUE(state().isCompletedArchiveExpanded);
    EXPECT_EQ(model->presentationRevision(), revision + 1);
    EXPECT_FALSE(receipts.presenting);
    EXPECT_EQ(receipts.cancels, 1);
}

TEST_F(PanelSurfaces, ATapRightAfterADragDoesNotOpenTheRadar) {
    startDelivery();
    std::vector<std::tuple<double, double, bool>> drags;
    model->setWindowDragHandler([&](double dx, double dy, bool ended) { drags.emplace_back(dx, dy, ended); });
    model->dragWindow(1, 2);  // below 4 points in all
    model->dragWindow(3, -2);
    model->endWindowDrag();
    EXPECT_EQ(drags, (std::vector<std::tuple<double, double, bool>>{{3, -2, false}, {0, 0, true}}));
    model->showWorkRadar();
    EXPECT_EQ(state().surface, Surface::capsule);
    advance(0.14);
    model->showWorkRadar();
    EXPECT_EQ(state().surface, Surface::workRadar);
}

TEST_F(PanelSurfaces, CollapsingTheRadarPromotesAfterAQuarterSecondButTheBriefingNever) {
    startDelivery();
    const AmbrelSuggestion queued = returnCard(Kind::longResume, 0);
    model->presentReturnBriefing({returnCard(Kind::workdayStart, 0), returnCard(Kind::workdayStart, 1)}, "s");
    ASSERT_EQ(state().surface, Surface::returnBriefing);
    model->enqueueRecommendation(pending(queued), "queued_behind_visible_recommendation");
    model->collapse();
    advance(5);
    EXPECT_EQ(state().surface, Surface::capsule);
    EXPECT_EQ(model->recommendationQueue().size(), 1);

    model->showWorkRadar();
    model->collapse();
    advance(0.24);
    EXPECT_EQ(state().surface, Surface::capsule);
    advance(0.01);
    EXPECT_EQ(state().surface, Surface::suggestion);
    EXPECT_EQ(state().suggestion->id, queued.id);
}

// The briefing of two cards about the two items.
class ReturnBriefing : public DeliveryHarness {
protected:
    std::vector<AmbrelSuggestion> cards;
    void showBriefing() {
        cards = {returnCard(Kind::longResume, 0), returnCard(Kind::longResume, 1)};
        model->presentReturnBriefing(cards, "session_resume");
        run();
    }
    std::vector<std::string> presentedTraces() const {
        std::vector<std::string> reasons;
        for (const auto& t : model->presentationState().recommendationTraces) {
            if (t.outcome == Outcome::presented) reasons.push_back(t.reason);
        }
        return reasons;
    }
};

TEST_F(ReturnBriefing, IsRecordedOnlyWhenVisibleAndSettled) {
    startDelivery();
    showBriefing();
    ASSERT_EQ(state().surface, Surface::returnBriefing);
    model->reportReturnBriefingPresentation(false, true);
    model->reportReturnBriefingPresentation(true, false);
    run();
    EXPECT_TRUE(presentedTraces().empty());
    EXPECT_FALSE(model->returnBriefingIsVisible());

    model->reportReturnBriefingPresentation(true, true);
    run();
    EXPECT_EQ(presentedTraces(), (std::vector<std::string>{"return_briefing_presented", "return_briefing_presented"}));
    EXPECT_EQ(stored().lastPresentedSuggestionID, cards[0].id);
    EXPECT_EQ(recordState(cards[1].id), AmbrelRecommendationDeliveryState::presented);
    EXPECT_TRUE(model->returnBriefingIsVisible());
    model->reportReturnBriefingPresentation(true, true);  // once only
    run();
    EXPECT_EQ(presentedTraces().size(), 2u);
}

TEST_F(ReturnBriefing, ABriefingNeverSeenLeavesNoRecord) {
    startDelivery();
    showBriefing();
    model->collapse();
    model->reportReturnBriefingPresentation(true, true);  // another surface: nothing
    run();
    EXPECT_TRUE(presentedTraces().empty());
    EXPECT_TRUE(stored().recommendationRecords.empty());
    EXPECT_FALSE(model->hasPendingReturnPresentation());
}

TEST_F(ReturnBriefing, RetreatsAfter36SecondsOfVisibleDwellThatPausesWhileHidden) {
    startDelivery();
    showBriefing();
    model->reportReturnBriefingPresentation(true, true);
    advance(20);
    model->reportReturnBriefingPresentation(false, false);  // hidden: the clock stops
    EXPECT_DOUBLE_EQ(model->returnBriefingDwell().remaining, 16);
    advance(100);
    EXPECT_EQ(state().surface, Surface::returnBriefing);
    model->reportReturnBriefingPresentation(true, true);
    advance(15.9);
    EXPECT_EQ(state().surface, Surface::returnBriefing);
    advance(0.1);
    EXPECT_EQ(state().surface, Surface::capsule);
    EXPECT_EQ(sessionReasons().back(), "return_visible_dwell_elapsed");
    EXPECT_DOUBLE_EQ(model->returnBriefingDwell().remaining, 36);  // reset on leaving
}

TEST_F(ReturnBriefing, HoverPausesAndLeavingRestartsAt22Seconds) {
    startDelivery();
    showBriefing();
    model->reportReturnBriefingPresentation(true, true);
    advance(5);
    model->setReturnBriefingFocusHovering(true);
    advance(100);
    EXPECT_EQ(state().surface, Surface::returnBriefing);
    model->setReturnBriefingFocusHovering(false);  // 31 s were left; 22 now
    advance(21.9);
    EXPECT_EQ(state().surface, Surface::returnBriefing);
    advance(0.1);
    EXPECT_EQ(state().surface, Surface::capsule);
}

TEST_F(ReturnBriefing, PreviewsOpenAfterTheRowDelayAndCloseWhenThePointerLeavesTheWindow) {
    startDelivery();
    showBriefing();
    model->reportReturnBriefingPresentation(true, true);
    model->setReturnBriefingFocusHovering(true);
    model->setReturnBriefingTitleHovering(cards[1].id, true);
    advance(0.21);
    EXPECT_FALSE(state().selectedReturnBriefingID);
    advance(0.01);
    EXPECT_EQ(state().selectedReturnBriefingID, cards[1].id);
    EXPECT_EQ(state().suggestion->id, cards[1].id);
    model->setReturnBriefingTitleHovering(cards[0].id, true);  // switching takes 0.09 s
    advance(0.09);
    EXPECT_EQ(state().selectedReturnBriefingID, cards[0].id);

    // A context opened from the expanded card holds the briefing until the preview closes.
    model->markSuggestionContextOpened(cards[0].id);
    model->setReturnBriefingFocusHovering(false);
    advance(0.1);
    EXPECT_FALSE(state().selectedReturnBriefingID);
    EXPECT_EQ(state().suggestion->id, cards[0].id);
    EXPECT_FALSE(model->isSuggestionContextOpen());
    advance(21.9);
    EXPECT_EQ(state().surface, Surface::returnBriefing);
    advance(0.1);
    EXPECT_EQ(state().surface, Surface::capsule);
}

TEST_F(ReturnBriefing, FilteredToOneCardIsShownAsASingleGreetingCard) {
    startDelivery();
    AmbrelSuggestion orphan = returnCard(Kind::longResume);
    orphan.relatedWorkItemIDs = {Uuid::random()};
    const AmbrelSuggestion kept = returnCard(Kind::longResume, 1);
    model->presentReturnBriefing({orphan, kept}, "session_resume");
    run();
    EXPECT_EQ(state().surface, Surface::suggestion);
    EXPECT_EQ(state().suggestion->id, kept.id);
    EXPECT_EQ(state().suggestionPresentationPhase, Phase::greeting);
    EXPECT_EQ(reasonsFor(kept.id), (std::vector<std::string>{"safe_moment_reached"}));

    model->collapse(false);
    const uint64_t revision = model->presentationRevision();
    model->presentReturnBriefing({orphan}, "session_resume");  // nothing left: nothing changes
    EXPECT_EQ(state().surface, Surface::capsule);
    EXPECT_EQ(model->presentationRevision(), revision);
}

TEST_F(PanelSurfaces, NavigatingBackShowsAnEarlierCardWithoutAddingIt) {
    startDelivery();
    const AmbrelSuggestion first = returnCard(Kind::longResume, 0);
    const AmbrelSuggestion second = returnCard(Kind::longResume, 1);
    model->present(first, true, "session_resume", "safe_moment_reached", true);
    EXPECT_FALSE(model->canNavigateToNextRecommendation());
    model->present(second, true, "session_resume", "safe_moment_reached", false);
    EXPECT_EQ(state().recommendationNavigationPosition, 2);
    EXPECT_EQ(state().recommendationNavigationTotal, 2);
    model->showPreviousRecommendation();
    EXPECT_EQ(state().suggestion->id, first.id);
    EXPECT_EQ(state().suggestionPresentationPhase, Phase::content);
    EXPECT_EQ(model->recommendationNavigationCards().size(), 2u);
    EXPECT_EQ(state().recommendationNavigationPosition, 1);
    EXPECT_TRUE(model->canNavigateToNextRecommendation());
    EXPECT_TRUE(model->advanceRecommendationStack("advanced_recommendation_stack_manually"));
    EXPECT_EQ(state().suggestion->id, second.id);
    EXPECT_FALSE(model->advanceRecommendationStack("advanced_recommendation_stack_manually"));
}

TEST_F(PanelSurfaces, GreetingsFollowTheLocalHour) {
    const Timestamp morning = Timestamp::fromWholeUnixSeconds(1'800'000'000 - 1'800'000'000 % 86400);
    struct Case {
        double hour;
        const char* greeting;
    };
    for (const Case& c : {Case{10 + 59.0 / 60, "早上好"}, Case{11, "下午好"}, Case{17.99, "下午好"}, Case{18, "晚上好"}}) {
        EXPECT_EQ(AmbrelPrototypeModel::greeting(Kind::workdayStart, morning.addingSeconds(c.hour * 3600), "UTC"),
                  std::string(c.greeting) + "，我帮你把之前的工作理一下。");
    }
    EXPECT_EQ(AmbrelPrototypeModel::greeting(Kind::workdayStart, morning.addingSeconds(10 * 3600), "Asia/Shanghai"),
              "晚上好，我帮你把之前的工作理一下。");
}

}  // namespace
}  // namespace ambrel::testing

namespace ambrel::testing {
namespace {

class PresentationBounds : public DeliveryHarness {};

TEST_F(PresentationBounds, PresentedCardsKeepTheNewest100AndRemembered256Items) {
    startDelivery();
    std::vector<Uuid> shown;
    for (int i = 0; i < 101; ++i) {
        AmbrelSuggestion c = returnCard(i % 2 ? Kind::longResume : Kind::workdayStart);
        model->present(c, true, "session_resume", "safe_moment_reached", false);
        shown.push_back(c.id);
    }
    model->present(returnCard(Kind::longResume), false, "recommendation_stack_navigation",
                   "browsed_existing_recommendation", false);
    run();
    const auto ids = stored().presentedSuggestionIDs;
    ASSERT_EQ(ids.size(), 100u);
    EXPECT_EQ(ids.front(), shown[1]);
    EXPECT_EQ(ids.back(), shown.back());

    // The item map is pruned to what is still stacked once it passes 256 cards.
    for (int i = 0; i < 160; ++i) model->rememberReminderItemIdentities({returnCard(Kind::nextStep)});
    EXPECT_LE(model->reminderItemKeysBySuggestionID().size(), 256u);
    for (const AmbrelSuggestion& c : model->recommendationNavigationCards()) {
        EXPECT_TRUE(model->reminderItemKeysBySuggestionID().contains(c.id));
    }
}

}  // namespace
}  // namespace ambrel::testing
