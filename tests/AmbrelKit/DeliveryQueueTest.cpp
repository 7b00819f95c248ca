#include "DeliveryHarness.h"
#include "QuenbyCore/foundation/NotificationCenter.h"

namespace ambrel::testing {
namespace {

using Pending = AmbrelPrototypeModel::PendingRecommendation;

TEST(AmbrelRecommendationQueue, DeliversByPriorityThenAgeAndReturnKindsFirstUnderTheExperimentalTiming) {
    auto entry = [](AmbrelSuggestionKind kind, int priority, int64_t enqueued) {
        Pending p;
        p.card = card(kind, {});
        p.priority = priority;
        p.enqueuedAt = at(enqueued);
        return p;
    };
    using K = AmbrelSuggestionKind;
    struct Case {
        const char* what;
        bool experimental;
        std::vector<Pending> inserted;
        std::vector<size_t> expected;  // indexes into `inserted`
    };
    const std::vector<Case> cases = {
        {"default", false, {entry(K::nextStep, 2, 1), entry(K::nextStep, 5, 2), entry(K::nextStep, 5, 3)}, {1, 2, 0}},
        {"equal entries keep arrival", false, {entry(K::nextStep, 1, 5), entry(K::progressRisk, 1, 5)}, {0, 1}},
        {"default ignores the kind", false, {entry(K::longResume, 0, 1), entry(K::nextStep, 9, 2)}, {1, 0}},
        {"experimental", true, {entry(K::nextStep, 9, 1), entry(K::longResume, 0, 2)}, {1, 0}},
        {"experimental among returns", true,
         {entry(K::workdayStart, 1, 1), entry(K::longResume, 3, 2), entry(K::nextStep, 9, 0)}, {1, 0, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AmbrelRecommendationQueue queue(c.experimental);
        for (const Pending& p : c.inserted) queue.insert(p);
        std::vector<Uuid> order, expected;
        for (const Pending& p : queue.entries()) order.push_back(p.id());
        for (size_t i : c.expected) expected.push_back(c.inserted[i].id());
        EXPECT_EQ(order, expected);
    }
}

TEST(AmbrelPanelEnvironment, ExperimentalTimingOnlyForOne) {
    for (const auto& [value, expected] : std::vector<std::pair<std::optional<std::string>, bool>>{
             {"1", true}, {"0", false}, {"true", false}, {std::nullopt, false}}) {
        const auto env = AmbrelPanelEnvironment::read([&](const char* name) -> std::optional<std::string> {
            if (std::string(name) == AmbrelPanelEnvironment::reminderTimingVariable) return value;
            return std::nullopt;
        });
        EXPECT_EQ(env.usesSingleReminderTiming, expected);
    }
}

class DeliveryQueue : public DeliveryHarness {
protected:
    // Replaces the listed items through a forced refresh.
    void listOnly(std::vector<ActiveWorkItem> listed, std::optional<AmbrelSuggestion> suggestion = std::nullopt) {
        engine.script.push_back([=] { return resultOf(snapshotOf(listed, suggestion)); });
        model->refreshActiveWork(true);
        run();
    }
    void setDesktopAvailable(bool value) {
        desktopAvailable = value;
        center.post(notifications::automaticWorkAvailabilityChanged);
        run();
    }
};

TEST_F(DeliveryQueue, EnqueueIgnoresRepeatsAndEverythingStopsWithoutContentWork) {
    startDelivery();
    const AmbrelSuggestion c = returnCard();
    model->enqueueRecommendation(pending(c), "queued_behind_pending_recommendation");
    model->enqueueRecommendation(pending(c, 9), "queued_behind_pending_recommendation");
    run();
    EXPECT_EQ(state().queuedRecommendationCount, 1);
    EXPECT_EQ(reasonsFor(c.id), (std::vector<std::string>{"queued_behind_pending_recommendation"}));
    EXPECT_EQ(recordState(c.id), AmbrelRecommendationDeliveryState::queued);

    runtime->setEnabled(false);  // withdraws the queue
    run();
    EXPECT_EQ(reasonsFor(c.id).back(), "product_paused");
    const AmbrelSuggestion other = returnCard(Kind::workdayStart);
    model->enqueueRecommendation(pending(other), "queued_behind_pending_recommendation");
    model->beginRecommendation(pending(other), true);
    run();
    EXPECT_EQ(state().queuedRecommendationCount, 0);
    EXPECT_FALSE(model->scheduledRecommendation());
    EXPECT_TRUE(reasonsFor(other.id).empty());
}

TEST_F(DeliveryQueue, AReturnWaitsBehindTheRadarRecheckingEverySecond) {
    startDelivery();
    model->showWorkRadar();
    const AmbrelSuggestion c = returnCard();
    model->beginRecommendation(pending(c, 0, "session_resume"), false);
    advance(3);
    ASSERT_TRUE(model->scheduledRecommendation());
    EXPECT_EQ(reasonsFor(c.id), (std::vector<std::string>{"delayed_while_work_radar_open"}));
    advance(0.2);
    model->collapse(false);
    advance(0.79);
    EXPECT_EQ(state().surface, Surface::capsule);
    advance(0.01);  // the next pass, one second after the last
    EXPECT_EQ(state().surface, Surface::suggestion);
    EXPECT_EQ(reasonsFor(c.id).back(), "safe_moment_reached");
    EXPECT_FALSE(model->scheduledRecommendation());
}

TEST_F(DeliveryQueue, ARadarWaitDropsACardWhoseItemLeftTheList) {
    startDelivery();
    model->showWorkRadar();
    const AmbrelSuggestion c = returnCard();
    model->beginRecommendation(pending(c, 0, "session_resume"), false);
    advance(2.5);
    listOnly({items[1]});
    advance(1);
    EXPECT_FALSE(model->scheduledRecommendation());
    EXPECT_EQ(reasonsFor(c.id).back(), "work_item_no_longer_followed");
}

TEST_F(DeliveryQueue, AProactiveCardIsDeliveredAtACalmMomentAndRecorded) {
    const AmbrelSuggestion c = proactiveCard();
    startDelivery(c);
    model->beginRecommendation(pending(c), true);
    run();
    ASSERT_EQ(state().surface, Surface::suggestion);
    EXPECT_EQ(reasonsFor(c.id),
              (std::vector<std::string>{"awaiting_delivery_check", "input_pause_opportunity_reached"}));
    EXPECT_EQ(recordState(c.id), AmbrelRecommendationDeliveryState::presented);
    EXPECT_EQ(stored().lastPresentedSuggestionID, c.id);
    EXPECT_TRUE(model->currentSuggestionIsProactive());
    advance(1.35);
    EXPECT_EQ(state().suggestionPresentationPhase, Phase::content);
}

TEST_F(DeliveryQueue, TheGreetingRecheckCollapsesACardWhoseMomentPassed) {
    const AmbrelSuggestion c = proactiveCard();
    startDelivery(c);
    model->beginRecommendation(pending(c), true);
    run();
    ASSERT_EQ(state().surface, Surface::suggestion);
    probe.lastInputAt = now();  // the user typed after the assessment
    advance(1.35);
    EXPECT_EQ(state().surface, Surface::capsule);
    const auto& traces = model->presentationState().recommendationTraces;
    EXPECT_EQ(traces.back().source, "greeting_recheck");
    EXPECT_EQ(traces.back().reason, "delivery_activity_changed_after_assessment");
}

TEST_F(DeliveryQueue, AProactiveCardRefusedByTheGateLeavesThePanelAndASavedRecord) {
    const AmbrelSuggestion c = proactiveCard();
    startDelivery(c);
    const AmbrelSuggestion shown = returnCard(Kind::workdayStart);
    model->present(shown, false, "manual_preview", "safe_moment_reached", false);
    probe.lastInputAt = now();
    model->present(c, true, "memory_refresh", "input_pause_opportunity_reached", true);
    run();
    EXPECT_EQ(state().suggestion->id, shown.id);
    EXPECT_EQ(reasonsFor(c.id), (std::vector<std::string>{"delivery_activity_changed_after_assessment"}));
    EXPECT_EQ(recordState(c.id), AmbrelRecommendationDeliveryState::saved);
}

TEST_F(DeliveryQueue, ADisplacedProactiveCardIsQueuedAgainWithItsRecordAndTrace) {
    const AmbrelSuggestion c = proactiveCard();
    startDelivery(c);
    model->present(returnCard(Kind::workdayStart), false, "manual_preview", "safe_moment_reached", false);
    model->beginRecommendation(pending(c), true);
    run();
    EXPECT_FALSE(model->scheduledRecommendation());
    ASSERT_EQ(model->recommendationQueue().size(), 1);
    EXPECT_EQ(model->recommendationQueue().entries()[0].card.id, c.id);
    EXPECT_EQ(reasonsFor(c.id),
              (std::vector<std::string>{"awaiting_delivery_check", "queued_behind_visible_recommendation"}));
    EXPECT_EQ(recordState(c.id), AmbrelRecommendationDeliveryState::queued);
    EXPECT_EQ(stored().recommendationRecords.size(), 1u);
}

TEST_F(DeliveryQueue, ACardRetreatPromotesTheNextAfterFourTenthsOfASecond) {
    startDelivery();
    const AmbrelSuggestion shown = returnCard(Kind::workdayStart, 1);
    model->present(shown, false, "manual_preview", "safe_moment_reached", false);
    const AmbrelSuggestion next = returnCard(Kind::longResume, 0);
    model->enqueueRecommendation(pending(next), "queued_behind_visible_recommendation");
    advance(26);
    ASSERT_EQ(state().surface, Surface::capsule);
    advance(0.39);
    EXPECT_EQ(state().surface, Surface::capsule);
    advance(0.01);
    EXPECT_EQ(state().suggestion->id, next.id);
}

TEST_F(DeliveryQueue, AWaitThatEndsPromotesTheNextAfterAQuarterSecond) {
    startDelivery();
    AmbrelSuggestion gone = returnCard(Kind::longResume, 0);
    gone.relatedWorkItemIDs = {Uuid::random()};
    const AmbrelSuggestion next = returnCard(Kind::workdayStart, 1);
    model->enqueueRecommendation(pending(next), "queued_behind_pending_recommendation");
    model->beginRecommendation(pending(gone), false);
    run();
    EXPECT_EQ(reasonsFor(gone.id).back(), "work_item_no_longer_followed");
    advance(0.24);
    EXPECT_EQ(state().surface, Surface::capsule);
    advance(0.01);
    EXPECT_EQ(state().suggestion->id, next.id);
}

TEST_F(DeliveryQueue, AReturnWaitsForTheDesktopAndIsPromotedTheMomentItIsReady) {
    startDelivery();
    setDesktopAvailable(false);
    setDesktopAvailable(true);
    advance(2);
    const AmbrelSuggestion c = returnCard();
    model->beginRecommendation(pending(c, 0, "session_resume"), false);
    run();
    EXPECT_FALSE(model->scheduledRecommendation());
    EXPECT_EQ(reasonsFor(c.id), (std::vector<std::string>{"return_waiting_for_desktop"}));
    model->promoteNextQueuedRecommendation(0);  // the head is a return that is not ready
    run();
    EXPECT_EQ(model->recommendationQueue().size(), 1);
    advance(1);  // 3 s of availability: ready, promoted at once
    EXPECT_EQ(state().surface, Surface::suggestion);
    EXPECT_EQ(state().suggestion->id, c.id);
    EXPECT_EQ(sessionReasons().back(), "desktop_ready_after_3s");
}

TEST_F(DeliveryQueue, DequeueRecordsInvalidEntriesAndPublishesTheShrinkingCount) {
    startDelivery();
    AmbrelSuggestion first = returnCard(Kind::longResume, 0);
    first.relatedWorkItemIDs = {Uuid::random()};
    AmbrelSuggestion second = returnCard(Kind::workdayStart, 0);
    second.relatedWorkItemIDs.clear();
    const AmbrelSuggestion valid = returnCard(Kind::longResume, 1);
    model->enqueueRecommendation(pending(first, 3), "q");
    model->enqueueRecommendation(pending(second, 2), "q");
    model->enqueueRecommendation(pending(valid, 1), "q");
    run();
    std::vector<int> counts;
    QObject::connect(model.get(), &AmbrelPrototypeModel::changed,
                     [&] { counts.push_back(model->state().queuedRecommendationCount); });
    const auto taken = model->dequeueRecommendation();
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->card.id, valid.id);
    EXPECT_EQ(counts, (std::vector<int>{2, 1, 0}));
    EXPECT_EQ(reasonsFor(first.id).back(), "work_item_no_longer_followed");
    EXPECT_EQ(reasonsFor(second.id).back(), "return_has_no_eligible_items");
    EXPECT_FALSE(model->dequeueRecommendation());
}

TEST_F(DeliveryQueue, ValidityChecksNameWhatChanged) {
    const AmbrelSuggestion snapshotCard = proactiveCard();
    startDelivery(snapshotCard);
    struct Case {
        const char* what;
        std::function<Pending()> entry;
        const char* reason;
    };
    const std::vector<Case> cases = {
        {"superseded snapshot", [&] {
             Pending p = pending(returnCard(Kind::longResume, 1));
             p.sourceSnapshotSuggestionID = Uuid::random();
             return p;
         }, "superseded_by_new_snapshot"},
        {"already presented", [&] {
             Pending p = pending(returnCard(Kind::longResume, 1));
             model->appendRecommendationTrace("s", &p.card, Outcome::presented, "shown", false);
             return p;
         }, "already_presented"},
        {"briefing without eligible cards", [&] {
             Pending p = pending(returnCard(Kind::longResume, 1));
             AmbrelSuggestion orphan = returnCard(Kind::longResume, 0);
             orphan.relatedWorkItemIDs = {Uuid::random()};
             model->setReturnBriefingCards(p.card.id, {orphan});
             return p;
         }, "return_has_no_eligible_items"},
        {"permit expired", [&] {
             Pending p = pending(snapshotCard);
             return p;
         }, "delivery_permission_expired"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Pending p = c.entry();
        const Timestamp when = std::string(c.reason) == "delivery_permission_expired" ? at(kNow).addingSeconds(180.5)
                                                                                      : now();
        EXPECT_EQ(model->pendingInvalidationReason(p, when, true), std::optional<std::string>(c.reason));
    }
    // 179 s after the assessment the permit still holds.
    EXPECT_NE(model->pendingInvalidationReason(pending(snapshotCard), at(kNow).addingSeconds(179.4), true),
              std::optional<std::string>("delivery_permission_expired"));
}

TEST_F(DeliveryQueue, AnInvalidatedCardAbandonsTheBriefingItLeads) {
    startDelivery();
    const AmbrelSuggestion lead = returnCard(Kind::longResume, 0);
    const AmbrelSuggestion other = returnCard(Kind::longResume, 1);
    model->setReturnBriefingCards(lead.id, {lead, returnCard(Kind::longResume, 1)});
    model->setReturnBriefingCards(other.id, {other});
    model->recordInvalidatedRecommendation(lead, "session_resume", "superseded_return_session");
    run();
    EXPECT_FALSE(model->returnBriefingCardsByLeadID().contains(lead.id));
    EXPECT_TRUE(model->returnBriefingCardsByLeadID().contains(other.id));
}

}  // namespace
}  // namespace ambrel::testing
