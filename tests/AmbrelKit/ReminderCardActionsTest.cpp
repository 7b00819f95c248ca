#include <algorithm>

#include "DeliveryHarness.h"

namespace ambrel::testing {
namespace {

using Intent = ActiveWorkItemUserIntent;
using Event = AmbrelFieldEventKind;

const std::string refusal = "事项状态已有新的修改，请查看最新状态后再操作。";

class ReminderCardActions : public DeliveryHarness {
protected:
    // A card about the first item, shown on the suggestion surface.
    AmbrelSuggestion showCard(size_t item = 0) {
        const AmbrelSuggestion shown = returnCard(Kind::longResume, item);
        model->present(shown, false, "test", "browsed_existing_recommendation", false);
        run();
        return shown;
    }
    std::vector<std::string> listedKeys() const {
        std::vector<std::string> keys;
        for (const ActiveWorkItem& item : state().workItems) keys.push_back(item.stableKey);
        return keys;
    }
    std::vector<Uuid> queuedIDs() const {
        std::vector<Uuid> ids;
        for (const auto& entry : model->recommendationQueue().entries()) ids.push_back(entry.id());
        return ids;
    }
    bool invalidatedByFeedback(const Uuid& id) const {
        const auto reasons = reasonsFor(id);
        return std::ranges::find(reasons, "explicit_item_feedback") != reasons.end();
    }
    std::optional<Event> lastEvent() const {
        if (!state().visualEvent) return std::nullopt;
        return state().visualEvent->kind;
    }
};

TEST_F(ReminderCardActions, CompletingFromACardGivesAReceiptDropsItsQueuedCardsAndCollapses) {
    startDelivery();
    const AmbrelSuggestion sameItem = returnCard(Kind::workdayStart, 0);
    const AmbrelSuggestion otherItem = returnCard(Kind::workdayStart, 1);
    model->enqueueRecommendation(pending(sameItem), "queued_behind_visible_recommendation");
    model->enqueueRecommendation(pending(otherItem), "queued_behind_visible_recommendation");
    const AmbrelSuggestion shown = showCard();

    model->performReminderAction(Intent::completed, shown);
    EXPECT_TRUE(state().isReminderActionSaving);
    EXPECT_FALSE(model->isSuggestionRetreatArmed());  // held while saving
    model->performReminderAction(Intent::notImportant, shown);  // ignored while the first saves
    run();

    EXPECT_FALSE(state().isReminderActionSaving);
    EXPECT_EQ(state().surface, Surface::capsule);
    EXPECT_EQ(state().reminderActionSuggestionID, shown.id);
    const auto change = model->reminderChange(shown);
    ASSERT_TRUE(change);
    EXPECT_EQ(change->disposition.kind, ActiveWorkItemDispositionKind::completed);
    EXPECT_EQ(change->disposition.sourceSuggestionID, shown.id);
    EXPECT_EQ(stored().itemDispositionsByStableKey.at("alpha"), change->disposition);
    EXPECT_TRUE(stored().completedItemSnapshotsByStableKey.contains("alpha"));
    EXPECT_EQ(listedKeys(), std::vector<std::string>{"beta"});
    ASSERT_FALSE(state().completedItems.empty());
    EXPECT_EQ(state().completedItems.front().id(), "alpha");
    EXPECT_EQ(lastEvent(), Event::completed);
    ASSERT_TRUE(state().pendingItemAction);
    EXPECT_EQ(state().pendingItemAction->disposition, change->disposition);

    EXPECT_EQ(queuedIDs(), std::vector<Uuid>{otherItem.id});
    EXPECT_EQ(state().queuedRecommendationCount, 1);
    EXPECT_TRUE(invalidatedByFeedback(sameItem.id));
    EXPECT_FALSE(invalidatedByFeedback(otherItem.id));
    advance(5);  // the next card is not promoted
    EXPECT_EQ(state().surface, Surface::capsule);
}

// A completion from a card, taken back from the card's receipt or from the list.
class ReminderCardUndo : public ReminderCardActions, public ::testing::WithParamInterface<bool> {};

TEST_P(ReminderCardUndo, BringsTheItemBackThroughTheStore) {
    const bool fromList = GetParam();
    startDelivery();
    const AmbrelSuggestion shown = showCard();
    model->performReminderAction(Intent::completed, shown);
    run();
    ASSERT_TRUE(model->reminderChange(shown));
    // A refresh dropped the item from the stored snapshot meanwhile.
    store.saveSnapshot(snapshotOf({items[1]}));
    if (fromList) {
        model->undoLastItemAction();
    } else {
        model->undoReminderAction(shown);
    }
    run();
    EXPECT_EQ(listedKeys(), (std::vector<std::string>{"alpha", "beta"}));
    EXPECT_EQ(store.loadSnapshot()->workItems.front().stableKey, "alpha");
    EXPECT_EQ(lastEvent(), Event::restored);
    EXPECT_FALSE(model->reminderChange(shown));
    EXPECT_FALSE(state().reminderItemChange);
    EXPECT_FALSE(state().pendingItemAction);
    EXPECT_FALSE(state().isReminderActionSaving);
    EXPECT_FALSE(stored().itemDispositionsByStableKey.contains("alpha"));
    EXPECT_FALSE(stored().completedItemSnapshotsByStableKey.contains("alpha"));
}

INSTANTIATE_TEST_SUITE_P(FromReceiptOrList, ReminderCardUndo, ::testing::Bool());

TEST_F(ReminderCardActions, NotImportantRemovesTheItemWithoutAnEventAndItsUndoShowsNone) {
    startDelivery();
    const AmbrelSuggestion shown = showCard();
    const auto before = state().visualEvent;
    model->performReminderAction(Intent::notImportant, shown);
    run();
    EXPECT_EQ(listedKeys(), std::vector<std::string>{"beta"});
    EXPECT_TRUE(state().completedItems.empty());
    EXPECT_EQ(state().visualEvent, before);
    EXPECT_FALSE(stored().completedItemSnapshotsByStableKey.contains("alpha"));
    model->undoReminderAction(shown);
    run();
    EXPECT_EQ(listedKeys(), (std::vector<std::string>{"alpha", "beta"}));
    EXPECT_EQ(state().visualEvent, before);
}

TEST_F(ReminderCardActions, ADecisionStoredElsewhereMeanwhileIsRefused) {
    startDelivery();
    const AmbrelSuggestion shown = showCard();
    // The application side settles the item; this model has not read it yet.
    store.updatePresentationState([&](AmbrelPresentationState& s) {
        s.itemDispositionsByStableKey["alpha"] = ActiveWorkItemDisposition{.stableKey = "alpha",
                                                                           .itemID = items[0].id,
                                                                           .title = items[0].title,
                                                                           .kind = ActiveWorkItemDispositionKind::notAnItem,
                                                                           .createdAt = now(),
                                                                           .evidenceCutoffAt = now()};
        return true;
    });
    model->performReminderAction(Intent::completed, shown);
    run();
    EXPECT_EQ(state().reminderActionError, refusal);
    EXPECT_FALSE(model->reminderChange(shown));
    EXPECT_FALSE(state().isReminderActionSaving);
    EXPECT_EQ(state().surface, Surface::suggestion);
    EXPECT_TRUE(model->isSuggestionRetreatArmed());  // the card retreats 18 s later
    EXPECT_EQ(stored().itemDispositionsByStableKey.at("alpha").kind, ActiveWorkItemDispositionKind::notAnItem);
    advance(17.9);
    EXPECT_EQ(state().surface, Surface::suggestion);
    advance(0.2);
    EXPECT_EQ(state().surface, Surface::capsule);
}

TEST_F(ReminderCardActions, OtherFailuresShowTheRetryMessages) {
    startDelivery();
    const AmbrelSuggestion shown = showCard();
    store.failFeedback = true;
    model->performReminderAction(Intent::completed, shown);
    run();
    EXPECT_EQ(state().reminderActionError, "未能保存，请重试。");
    EXPECT_EQ(listedKeys(), (std::vector<std::string>{"alpha", "beta"}));

    store.failFeedback = false;
    model->performReminderAction(Intent::completed, shown);
    run();
    EXPECT_FALSE(state().reminderActionError);  // cleared when the next one starts
    store.failFeedback = true;
    model->undoReminderAction(shown);
    run();
    EXPECT_EQ(state().reminderActionError, "未能撤销，请重试。");
    EXPECT_TRUE(model->reminderChange(shown));  // the receipt stays
    EXPECT_EQ(listedKeys(), std::vector<std::string>{"beta"});
}

TEST_F(ReminderCardActions, TheCardsItemIsFoundByItsRememberedKey) {
    startDelivery();
    EXPECT_FALSE(model->reminderActionItem(card(Kind::nextStep, {items[0].id, items[1].id})));
    EXPECT_FALSE(model->reminderActionItem(card(Kind::nextStep, {})));
    const AmbrelSuggestion shown = showCard();
    model->performReminderAction(Intent::completed, returnCard(Kind::longResume, 1));  // not the shown card
    EXPECT_FALSE(state().isReminderActionSaving);

    ActiveWorkItem renamed = items[0];
    renamed.id = Uuid::random();
    engine.script.push_back([=, this] { return resultOf(snapshotOf({renamed, items[1]})); });
    model->refreshActiveWork(true);
    run();
    ASSERT_TRUE(model->reminderActionItem(shown));
    EXPECT_EQ(model->reminderActionItem(shown)->id, renamed.id);

    ActiveWorkItem impostor = workItem("gamma");
    impostor.id = items[0].id;  // the card's id, but not its item
    engine.script.push_back([=, this] { return resultOf(snapshotOf({impostor, items[1]})); });
    model->refreshActiveWork(true);
    run();
    EXPECT_FALSE(model->reminderActionItem(shown));
    model->performReminderAction(Intent::completed, shown);
    EXPECT_FALSE(state().isReminderActionSaving);
}

TEST_F(ReminderCardActions, ABriefingCardShowsItsReceiptAndTheBriefingStays) {
    startDelivery();
    const std::vector<AmbrelSuggestion> cards{returnCard(Kind::longResume, 0), returnCard(Kind::longResume, 1),
                                              returnCard(Kind::workdayStart, 0)};
    model->presentReturnBriefing(cards, "session_resume");
    run();
    ASSERT_EQ(state().returnBriefingCards.size(), 3u);
    model->reportReturnBriefingPresentation(true, true);
    run();

    model->performReminderAction(Intent::completed, cards[0]);
    run();
    EXPECT_EQ(state().surface, Surface::returnBriefing);
    EXPECT_TRUE(state().returnBriefingReceipts.contains(cards[0].id));
    EXPECT_TRUE(model->reminderChange(cards[0]));
    std::vector<Uuid> left;
    for (const auto& c : state().returnBriefingCards) left.push_back(c.id);
    EXPECT_EQ(left, (std::vector<Uuid>{cards[0].id, cards[1].id}));  // the shown card stays
    EXPECT_EQ(model->returnBriefingDwell().remaining, 22);
    advance(21.9);
    EXPECT_EQ(state().surface, Surface::returnBriefing);
    advance(0.2);
    EXPECT_EQ(state().surface, Surface::capsule);
}

TEST_F(ReminderCardActions, QueuedBriefingsLoseOnlyTheDecidedItemsCards) {
    startDelivery();
    const AmbrelSuggestion lead = returnCard(Kind::longResume, 0);
    const AmbrelSuggestion follower = returnCard(Kind::longResume, 1);
    const AmbrelSuggestion lone = returnCard(Kind::workdayStart, 0);
    model->setReturnBriefingCards(lead.id, {lead, follower});
    model->setReturnBriefingCards(lone.id, {lone});
    model->enqueueRecommendation(pending(lead), "queued_behind_visible_recommendation");
    model->enqueueRecommendation(pending(lone), "queued_behind_visible_recommendation");
    const AmbrelSuggestion shown = showCard();

    model->performReminderAction(Intent::completed, shown);
    run();
    EXPECT_EQ(queuedIDs(), std::vector<Uuid>{follower.id});  // continues with its next card as lead
    const auto& briefings = model->returnBriefingCardsByLeadID();
    EXPECT_FALSE(briefings.contains(lead.id));
    EXPECT_FALSE(briefings.contains(lone.id));
    ASSERT_TRUE(briefings.contains(follower.id));
    EXPECT_EQ(briefings.at(follower.id).size(), 1u);
    EXPECT_TRUE(invalidatedByFeedback(lead.id));
    EXPECT_TRUE(invalidatedByFeedback(lone.id));
}

TEST_F(ReminderCardActions, WhenThePanelMovedOnDuringTheSaveTheNewCardStays) {
    startDelivery();
    const AmbrelSuggestion shown = showCard();
    model->performReminderAction(Intent::completed, shown);
    main.runUntilIdle();  // the save waits on the store's worker
    const AmbrelSuggestion next = returnCard(Kind::longResume, 1);
    model->present(next, false, "test", "browsed_existing_recommendation", false);
    run();
    EXPECT_EQ(state().surface, Surface::suggestion);
    EXPECT_EQ(state().suggestion->id, next.id);
    EXPECT_TRUE(model->reminderChange(shown));  // committed all the same
    EXPECT_TRUE(model->isSuggestionRetreatArmed());
    advance(18.1);
    EXPECT_EQ(state().surface, Surface::capsule);
}

TEST_F(ReminderCardActions, TheListWaitsWhileACardSaves) {
    startDelivery();
    const AmbrelSuggestion shown = showCard();
    model->performReminderAction(Intent::completed, shown);
    model->applyDisposition(ActiveWorkItemDispositionKind::completed, items[1]);
    run();
    EXPECT_EQ(listedKeys(), std::vector<std::string>{"beta"});
    EXPECT_FALSE(stored().itemDispositionsByStableKey.contains("beta"));
}

}  // namespace
}  // namespace ambrel::testing
