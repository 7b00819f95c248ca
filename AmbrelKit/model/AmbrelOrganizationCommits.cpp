#include "AmbrelKit/model/AmbrelOrganizationCommits.h"

#include <memory>
#include <utility>

#include "AmbrelKit/model/AmbrelPanelJobs.h"
#include "AmbrelKit/model/AmbrelPresentationMaps.h"
#include "AmbrelKit/model/AmbrelPresentationWriteChain.h"
#include "QuenbyCore/foundation/ErrorText.h"

namespace ambrel {

using namespace quenby;

namespace {

using Change = AmbrelPresentationWriteChain::Change;

// Reads the stored list after a commit into `outcome`.
void readBack(ActiveWorkStore& store, AmbrelOrganizationCommits::Outcome& outcome) {
    try {
        outcome.snapshot = store.loadSnapshot();
    } catch (...) {
        outcome.reloadError = quenby::describeException(std::current_exception());
    }
}

}  // namespace

AmbrelOrganizationCommits::AmbrelOrganizationCommits(AmbrelPresentationWriteChain& writes, ActiveWorkStore& store,
                                                     const Clock& clock)
    : writes_(writes), store_(store), clock_(clock) {}

void AmbrelOrganizationCommits::perform(std::vector<ActiveWorkOrganizationAction> actions, Done done) {
    writes_.enqueue([this, actions = std::move(actions), done = std::move(done)](std::function<void()> next) {
        ActiveWorkStore* store = &store_;
        auto change = std::make_shared<std::optional<ActiveWorkOrganizationFeedbackChange>>();
        auto outcome = std::make_shared<Outcome>();
        writes_.commit(
            [store, actions, change, outcome, at = clock_.now()]() -> Change {
                *change = store->applyOrganizationFeedback(actions, at);
                readBack(*store, *outcome);
                return [after = **change](AmbrelPresentationState& s) {
                    for (const auto& [key, attention] : after.afterAttention)
                        s.itemAttentionByStableKey[key] = attention;
                    for (const auto& [key, grouping] : after.afterGrouping) s.itemGroupingByStableKey[key] = grouping;
                    for (const auto& [key, correction] : after.afterStatus) {
                        s.itemStatusCorrectionsByStableKey[key] = correction;
                    }
                };
            },
            [this, change, outcome, done, next = std::move(next)](std::exception_ptr error) {
                outcome->error = error;
                if (!error) last_ = std::move(**change);
                done(*outcome);
                next();
            });
    });
}

void AmbrelOrganizationCommits::undo(Done done) {
    if (!last_) return;
    writes_.enqueue([this, change = *last_, done = std::move(done)](std::function<void()> next) {
        ActiveWorkStore* store = &store_;
        auto outcome = std::make_shared<Outcome>();
        writes_.commit(
            [store, change, outcome]() -> Change {
                store->undoOrganizationFeedback(change);
                readBack(*store, *outcome);
                // The store keeps a before-entry for every touched item, so this restores all of them.
                return [change](AmbrelPresentationState& s) {
                    for (const auto& [key, attention] : change.beforeAttention)
                        s.itemAttentionByStableKey[key] = attention;
                    for (const auto& [key, grouping] : change.beforeGrouping) s.itemGroupingByStableKey[key] = grouping;
                    for (const std::string& key : change.changedStatusKeys) {
                        putPresentationEntry(s.itemStatusCorrectionsByStableKey, key,
                                             presentationEntry(change.beforeStatus, key));
                    }
                };
            },
            [this, outcome, done, next = std::move(next)](std::exception_ptr error) {
                outcome->error = error;
                if (!error) last_.reset();
                done(*outcome);
                next();
            });
    });
}

}  // namespace ambrel
