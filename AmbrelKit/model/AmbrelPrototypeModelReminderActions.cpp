// The panel model's decisions from cards: the user marks the card's item
// completed or not important, the store saves it (refusing a decision taken
// on an outdated view), the card shows its receipt and every other card about
// the item is dropped; and the undo of such a decision.

#include <algorithm>

#include "AmbrelKit/model/AmbrelDecidedItemCards.h"
#include "AmbrelKit/model/AmbrelPresentationMaps.h"
#include "AmbrelKit/model/AmbrelPrototypeModel.h"
#include "AmbrelKit/model/AmbrelPrototypeModelPrivate.h"
#include "AmbrelKit/model/AmbrelSurfaceTimers.h"
#include "AmbrelKit/model/AmbrelPresentationWriteChain.h"
#include "QuenbyCore/foundation/Log.h"

namespace ambrel {

using namespace quenby;

namespace {

const Logger& feedbackLog() {
    static const Logger logger("ambrel.feedback");
    return logger;
}

bool isFeedbackRefusal(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const ActiveWorkItemFeedbackError&) {
        return true;
    } catch (...) {
        return false;
    }
}

bool listsCard(const std::vector<AmbrelSuggestion>& cards, const Uuid& id) {
    return std::ranges::any_of(cards, [&](const AmbrelSuggestion& c) { return c.id == id; });
}

}  // namespace

std::optional<ActiveWorkItem> AmbrelPrototypeModel::reminderActionItem(const AmbrelSuggestion& card) const {
    const std::set<Uuid> related(card.relatedWorkItemIDs.begin(), card.relatedWorkItemIDs.end());
    if (related.size() != 1) return std::nullopt;
    // The key remembered at presentation finds the item again after its id changed.
    if (auto keys = d_->reminderItemKeysBySuggestionID_.find(card.id);
        keys != d_->reminderItemKeysBySuggestionID_.end() && keys->second.size() == 1) {
        const std::string& key = *keys->second.begin();
        auto item = std::ranges::find_if(state_.workItems, [&](const ActiveWorkItem& i) { return i.stableKey == key; });
        if (item == state_.workItems.end()) return std::nullopt;
        return *item;
    }
    auto item =
        std::ranges::find_if(state_.workItems, [&](const ActiveWorkItem& i) { return i.id == *related.begin(); });
    if (item == state_.workItems.end()) return std::nullopt;
    return *item;
}

std::optional<ActiveWorkItemFeedbackChange> AmbrelPrototypeModel::reminderChange(const AmbrelSuggestion& card) const {
    std::optional<ActiveWorkItemFeedbackChange> candidate;
    if (auto receipt = state_.returnBriefingReceipts.find(card.id); receipt != state_.returnBriefingReceipts.end()) {
        candidate = receipt->second;
    } else if (state_.reminderItemChange && state_.reminderItemChange->disposition.sourceSuggestionID == card.id) {
        candidate = state_.reminderItemChange;
    }
    if (!candidate) return std::nullopt;
    const std::string& key = candidate->item.stableKey;
    // It holds only while its decision is the stored one and the item stays out of the list.
    if (presentationEntry(presentationState().itemDispositionsByStableKey, key) != candidate->disposition) {
        return std::nullopt;
    }
    if (std::ranges::any_of(state_.workItems, [&](const ActiveWorkItem& i) { return i.stableKey == key; })) {
        return std::nullopt;
    }
    return candidate;
}

void AmbrelPrototypeModel::pauseReminderForFeedback() {
    if (state_.surface == Surface::returnBriefing) pauseReturnBriefingDwell();
    d_->timers_->cancelAll();
}

void AmbrelPrototypeModel::resumeReminderAfterFeedback() {
    if (d_->surfaces_.isSuggestionContextOpen) return;
    if (state_.surface == Surface::suggestion) {
        if (!d_->surfaces_.isSuggestionHovering && state_.suggestion) {
            scheduleSuggestionRetreat(state_.suggestion->id, suggestionRetreatAfterExit);
        }
    } else if (state_.surface == Surface::returnBriefing) {
        scheduleReturnBriefingRetreat(briefingRetreatAfterExit);
    }
}

void AmbrelPrototypeModel::failReminderAction(const std::exception_ptr& error, const std::string& logLine,
                                              const char* retryMessage) {
    const std::string description = describe(error);
    feedbackLog().error(logLine + description);
    // The store's refusal says why; anything else only asks to try again.
    state_.reminderActionError = isFeedbackRefusal(error) ? description : std::string(retryMessage);
    state_.isReminderActionSaving = false;
    resumeReminderAfterFeedback();
    emit changed();
}

void AmbrelPrototypeModel::performReminderAction(ActiveWorkItemUserIntent intent, const AmbrelSuggestion& card) {
    if (state_.isReminderActionSaving) return;
    if (state_.surface != Surface::suggestion && state_.surface != Surface::returnBriefing) return;
    if (!state_.suggestion || state_.suggestion->id != card.id) return;
    const std::optional<ActiveWorkItem> item = reminderActionItem(card);
    if (!item) return;
    const bool onSuggestion = state_.surface == Surface::suggestion;
    const bool onBriefing = state_.surface == Surface::returnBriefing;
    const uint64_t revision = d_->surfaces_.revision;

    state_.reminderActionSuggestionID = card.id;
    state_.reminderActionError.reset();
    state_.reminderItemChange.reset();
    state_.isReminderActionSaving = true;
    pauseReminderForFeedback();
    emit changed();

    d_->writes_->enqueue([this, intent, card, item = *item, onSuggestion, onBriefing,
                          revision](std::function<void()> next) {
        // Read in turn, so it reflects every write this model queued before.
        const std::optional<ActiveWorkItemDisposition> expected =
            presentationEntry(presentationState().itemDispositionsByStableKey, item.stableKey);
        ActiveWorkStore* store = &services_.store;
        auto saved = std::make_shared<std::optional<ActiveWorkItemFeedbackChange>>();
        d_->writes_->commit(
            [store, intent, item, cardID = card.id, expected, saved]() -> PresentationChange {
                *saved = store->applyItemFeedback(intent, item, cardID, expected);
                return [intent, item, disposition = (*saved)->disposition](AmbrelPresentationState& s) {
                    const std::string& key = item.stableKey;
                    s.itemDispositionsByStableKey[key] = disposition;
                    if (intent == ActiveWorkItemUserIntent::completed) {
                        s.completedItemSnapshotsByStableKey[key] = item;
                    } else {
                        s.completedItemSnapshotsByStableKey.erase(key);
                    }
                };
            },
            [this, intent, card, item, onSuggestion, onBriefing, revision, saved,
             next = std::move(next)](std::exception_ptr error) {
                if (error) {
                    failReminderAction(error, "Save item feedback failed: ", feedbackSaveFailedMessage);
                    next();
                    return;
                }
                const ActiveWorkItemFeedbackChange change = std::move(**saved);
                state_.reminderItemChange = change;
                if (onBriefing && d_->surfaces_.revision == revision &&
                    listsCard(state_.returnBriefingCards, card.id)) {
                    state_.returnBriefingReceipts[card.id] = change;
                }
                // The list's undo can take it back too; no window of its own.
                setPendingItemAction({Uuid::random(), item, change.disposition, change.previousDisposition,
                                      change.previousCompletedItem});
                reapplySnapshot();
                invalidateReminders(change);
                if (change.disposition.kind == ActiveWorkItemDispositionKind::completed) {
                    publishFieldEvent(AmbrelFieldEventKind::completed);
                }
                if (d_->recommendationHistoryChangeHandler_) d_->recommendationHistoryChangeHandler_();
                if (onSuggestion && state_.surface == Surface::suggestion && state_.suggestion &&
                    state_.suggestion->id == card.id && d_->surfaces_.revision == revision) {
                    collapse(false);
                }
                state_.isReminderActionSaving = false;
                resumeReminderAfterFeedback();
                emit changed();
                next();
            });
    });
}

void AmbrelPrototypeModel::undoReminderAction(const AmbrelSuggestion& card) {
    if (state_.isReminderActionSaving) return;
    const std::optional<ActiveWorkItemFeedbackChange> change = reminderChange(card);
    if (!change) return;
    state_.reminderActionSuggestionID = card.id;
    undoCommittedReminderChange(*change);
}

void AmbrelPrototypeModel::undoCommittedReminderChange(const ActiveWorkItemFeedbackChange& change) {
    if (state_.isReminderActionSaving) return;
    state_.isReminderActionSaving = true;
    state_.reminderActionError.reset();
    pauseReminderForFeedback();
    emit changed();

    d_->writes_->enqueue([this, change](std::function<void()> next) {
        ActiveWorkStore* store = &services_.store;
        auto stored = std::make_shared<std::optional<ActiveWorkSnapshot>>();
        d_->writes_->commit(
            [store, change, stored]() -> PresentationChange {
                *stored = store->undoItemFeedback(change);
                return [change](AmbrelPresentationState& s) {
                    const std::string& key = change.item.stableKey;
                    putPresentationEntry(s.itemDispositionsByStableKey, key, change.previousDisposition);
                    putPresentationEntry(s.completedItemSnapshotsByStableKey, key, change.previousCompletedItem);
                };
            },
                    [this, change, stored, next = std::move(next)](std::exception_ptr error) {
                        if (error) {
                            failReminderAction(error, "Undo item feedback failed: ", feedbackUndoFailedMessage);
                            next();
                            return;
                        }
                        if (state_.reminderItemChange &&
                            state_.reminderItemChange->disposition == change.disposition) {
                            state_.reminderItemChange.reset();
                        }
                        std::erase_if(state_.returnBriefingReceipts, [&](const auto& receipt) {
                            return receipt.second.disposition == change.disposition;
                        });
                        if (state_.pendingItemAction && state_.pendingItemAction->disposition == change.disposition) {
                            state_.pendingItemAction.reset();
                        }
                        if (*stored) {
                            apply(**stored, nullptr, true);
                        } else {
                            reapplySnapshot();
                        }
                        if (change.disposition.kind == ActiveWorkItemDispositionKind::completed) {
                            publishFieldEvent(AmbrelFieldEventKind::restored);
                        }
                        if (d_->recommendationHistoryChangeHandler_) d_->recommendationHistoryChangeHandler_();
                        state_.isReminderActionSaving = false;
                        resumeReminderAfterFeedback();
                        emit changed();
                        next();
                    });
    });
}

void AmbrelPrototypeModel::invalidateReminders(const ActiveWorkItemFeedbackChange& change) {
    std::optional<Uuid> shownID;
    if (state_.suggestion) shownID = state_.suggestion->id;
    const AmbrelDecidedItemCards decided(change.item, d_->reminderItemKeysBySuggestionID_);
    const auto remainderOf = [&](const PendingRecommendation& entry) {
        return decided.remainderOf(entry, d_->returnBriefingCardsByLeadID_);
    };

    std::vector<PendingRecommendation> remaining;
    for (const PendingRecommendation& entry : d_->queue_.entries()) {
        std::optional<PendingRecommendation> remainder = remainderOf(entry);
        if (!remainder || remainder->card.id != entry.card.id) {
            recordInvalidatedRecommendation(entry.card, entry.source, explicitFeedbackReason);
        }
        if (remainder) remaining.push_back(std::move(*remainder));
    }
    d_->queue_.entries() = std::move(remaining);

    if (scheduledRecommendation()) {
        const PendingRecommendation entry = *scheduledRecommendation();
        std::optional<PendingRecommendation> remainder = remainderOf(entry);
        if (!remainder || remainder->card.id != entry.card.id) {
            releaseScheduledRecommendation();
            recordInvalidatedRecommendation(entry.card, entry.source, explicitFeedbackReason);
            if (remainder) d_->queue_.append(std::move(*remainder));
        }
    }

    // The shown card stays: it carries the receipt.
    const auto droppable = [&](const AmbrelSuggestion& c) { return c.id != shownID && decided.isAbout(c); };
    std::erase_if(d_->navigationCards_, droppable);
    auto shown = std::ranges::find_if(d_->navigationCards_, [&](const AmbrelSuggestion& c) { return c.id == shownID; });
    d_->navigationIndex_ =
        shown == d_->navigationCards_.end() ? -1 : static_cast<int>(shown - d_->navigationCards_.begin());
    std::erase_if(state_.returnBriefingCards, droppable);
    state_.queuedRecommendationCount = d_->queue_.size();
    updateRecommendationNavigationState();
}

}  // namespace ambrel
