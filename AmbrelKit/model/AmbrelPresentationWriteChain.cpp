#include "AmbrelKit/model/AmbrelPresentationWriteChain.h"

#include <algorithm>
#include <utility>

#include "AmbrelKit/model/AmbrelPanelJobs.h"
#include "QuenbyCore/activework/store/ActiveWorkFolderLock.h"
#include "QuenbyCore/foundation/ErrorText.h"
#include "QuenbyCore/foundation/Json.h"
#include "QuenbyCore/foundation/Log.h"

namespace ambrel {

using namespace quenby;

namespace {

const Logger& chainLog() {
    static const Logger logger("ambrel.panel");
    return logger;
}

}  // namespace

AmbrelPresentationWriteChain::AmbrelPresentationWriteChain(Scheduler& main, Scheduler& storeWorker,
                                                           ActiveWorkStore& store, Hooks hooks)
    : main_(main), storeWorker_(storeWorker), store_(store), hooks_(std::move(hooks)), retry_(main) {}

AmbrelPresentationWriteChain::~AmbrelPresentationWriteChain() {
    alive_.retire();
}

void AmbrelPresentationWriteChain::replayUnsaved() {
    for (const Mutation& mutation : unsaved_) mutation.change(working_);
}

void AmbrelPresentationWriteChain::settle(std::optional<AmbrelPresentationState> stored,
                                          std::optional<uint64_t> savedThrough) {
    if (savedThrough) {
        std::erase_if(unsaved_, [through = *savedThrough](const Mutation& m) { return m.sequence <= through; });
    }
    if (!stored) return;
    working_ = std::move(*stored);
    replayUnsaved();
}

void AmbrelPresentationWriteChain::adoptStored(AmbrelPresentationState loaded) {
    settle(std::move(loaded), std::nullopt);
}

void AmbrelPresentationWriteChain::stage(Change change, StagedKind kind) {
    change(working_);
    if (kind != StagedKind::other) std::erase_if(unsaved_, [kind](const Mutation& m) { return m.kind == kind; });
    unsaved_.push_back({++sequence_, std::move(change), kind});
    // Staged changes wait for the next save; past a bound one is asked for,
    // so the list never grows without end while nothing else saves.
    if (unsaved_.size() >= stagedChangeLimit && isIdle()) persist(false);
}

bool AmbrelPresentationWriteChain::stageIfChanged(std::function<bool(AmbrelPresentationState&)> change) {
    AmbrelPresentationState tried = working_;
    if (!change(tried)) return false;
    working_ = std::move(tried);
    unsaved_.push_back({++sequence_, [change = std::move(change)](AmbrelPresentationState& s) { change(s); }});
    return true;
}

void AmbrelPresentationWriteChain::update(Change change, bool notifyHistory, std::function<void(bool)> done) {
    change(working_);
    unsaved_.push_back({++sequence_, std::move(change)});
    persist(notifyHistory, std::move(done));
}

void AmbrelPresentationWriteChain::persist(bool notifyHistory, std::function<void(bool)> done) {
    Step step;
    step.notify = notifyHistory;
    step.done = std::move(done);
    push(std::move(step));
}

void AmbrelPresentationWriteChain::reload(std::function<void(bool)> done) {
    Step step;
    step.isReload = true;
    step.done = std::move(done);
    push(std::move(step));
}

void AmbrelPresentationWriteChain::enqueue(Operation operation) {
    Step step;
    step.operation = std::move(operation);
    push(std::move(step));
}

void AmbrelPresentationWriteChain::push(Step step) {
    steps_.push_back(std::move(step));
    pump();
}

void AmbrelPresentationWriteChain::pump() {
    if (busy_ || steps_.empty()) return;
    busy_ = true;
    Step step = std::move(steps_.front());
    steps_.pop_front();
    quenby::OwnerGuard::Token alive = alive_;
    if (step.operation) {
        step.operation([this, alive] {
            if (!quenby::OwnerGuard::alive(alive)) return;
            busy_ = false;
            pump();
        });
        return;
    }
    if (step.isReload) {
        ActiveWorkStore* store = &store_;
        runPanelJob(
            storeWorker_, main_, alive, [store] { return store->loadPresentationState(); },
            [this, step = std::move(step)](std::optional<AmbrelPresentationState> loaded, std::exception_ptr) mutable {
                finishReload(std::move(loaded), std::move(step));
            });
        return;
    }
    // The write begins on the main thread's next turn, so it carries every
    // change made before then, not only those made before it was requested.
    main_.post([this, alive, step = std::move(step)]() mutable {
        if (!quenby::OwnerGuard::alive(alive)) return;
        beginWrite(std::move(step));
    });
}

void AmbrelPresentationWriteChain::beginWrite(Step step) {
    if (savesWaitUntil_ && main_.clock().now() < *savesWaitUntil_) {
        // The disk failed again and again: nothing is tried before the retry,
        // which saves this step's changes too.
        busy_ = false;
        if (step.done) step.done(false);
        pump();
        return;
    }
    // The unsaved changes are laid over the stored state under the folder
    // lock, so a decision the application side stored meanwhile is kept.
    std::vector<Mutation> changes = unsaved_;
    const uint64_t through = sequence_;
    ActiveWorkStore* store = &store_;
    runPanelJob(
        storeWorker_, main_, alive_,
        [store, changes = std::move(changes), working = working_] {
            AmbrelPresentationState saved;
            try {
                store->updatePresentationState([&](AmbrelPresentationState& stored) {
                    for (const Mutation& mutation : changes) mutation.change(stored);
                    saved = stored;
                    return true;
                });
            } catch (const DecodingError&) {
                // A stored state that does not read cannot be merged with: the
                // store sets it aside and the working state replaces it.
                store->savePresentationState(working);
                saved = working;
            }
            return saved;
        },
        [this, through, step = std::move(step)](std::optional<AmbrelPresentationState> saved,
                                                std::exception_ptr error) mutable {
            std::string failure = saved ? std::string() : quenby::describeException(error);
            finishWrite(std::move(saved), through, failure, std::move(step));
        });
}

void AmbrelPresentationWriteChain::finishWrite(std::optional<AmbrelPresentationState> saved, uint64_t savedThrough,
                                               const std::string& error, Step step) {
    const bool succeeded = saved.has_value();
    if (succeeded) {
        // What is stored now, with the changes made since this write began.
        settle(std::move(saved), savedThrough);
        reportedFailure_.reset();
        failuresInARow_ = 0;
        savesWaitUntil_.reset();
        retry_.cancel();
        if (step.notify && hooks_.onHistoryChanged) hooks_.onHistoryChanged();
    } else {
        // The working copy keeps the change; the next write saves it again. A
        // failure that only repeats the last one is told once.
        if (reportedFailure_ != error) {
            reportedFailure_ = error;
            if (hooks_.onFailure)
                hooks_.onFailure("presentation", "saving the panel's presentation state failed: " + error);
        }
        waitAfterFailure();
    }
    busy_ = false;
    if (step.done) step.done(succeeded);
    pump();
}

void AmbrelPresentationWriteChain::waitAfterFailure() {
    // One failure is tried again by the next save; a disk that keeps failing
    // is left alone for longer and longer.
    if (++failuresInARow_ < 2) return;
    double delay = firstRetryDelay;
    for (int i = 2; i < failuresInARow_ && delay < retryDelayCap; ++i) delay *= 2;
    delay = std::min(delay, retryDelayCap);
    savesWaitUntil_ = main_.clock().now().addingSeconds(delay);
    retry_.arm(delay, [this] {
        savesWaitUntil_.reset();
        if (!unsaved_.empty()) persist(false);
    });
}

void AmbrelPresentationWriteChain::finishReload(std::optional<AmbrelPresentationState> loaded, Step step) {
    const bool succeeded = loaded.has_value();
    if (succeeded) {
        settle(std::move(loaded), std::nullopt);
        if (!unsaved_.empty()) persist(false);
    }
    busy_ = false;
    if (step.done) step.done(succeeded);
    pump();
}

void AmbrelPresentationWriteChain::commit(std::function<Change()> commit,
                                          std::function<void(std::exception_ptr)> then) {
    std::vector<Mutation> changes = unsaved_;
    const uint64_t through = sequence_;
    struct Outcome {
        bool flushed = false;
        Change committed;
        std::optional<AmbrelPresentationState> stored;
    };
    auto outcome = std::make_shared<Outcome>();
    ActiveWorkStore* store = &store_;
    runPanelJob(
        storeWorker_, main_, alive_,
        [store, changes = std::move(changes), commit = std::move(commit), outcome] {
            const ActiveWorkFolderLock lock(store->rootURL(), true);
            if (!changes.empty()) {
                store->updatePresentationState([&](AmbrelPresentationState& state) {
                    for (const Mutation& mutation : changes) mutation.change(state);
                    return true;
                });
            }
            outcome->flushed = true;
            std::exception_ptr failure;
            try {
                outcome->committed = commit();
            } catch (...) {
                failure = std::current_exception();
            }
            try {
                outcome->stored = store->loadPresentationState();
            } catch (const std::exception& e) {
                chainLog().error(std::string("reading the presentation state after a commit failed: ") + e.what());
            }
            if (failure) std::rethrow_exception(failure);
            return true;
        },
        [this, through, outcome, then = std::move(then)](std::optional<bool>, std::exception_ptr error) {
            const bool readBack = outcome->stored.has_value();
            settle(std::move(outcome->stored), outcome->flushed ? std::optional(through) : std::nullopt);
            // Without the stored state, the working copy takes the commit's result as it stands.
            if (!error && !readBack && outcome->committed) outcome->committed(working_);
            then(error);
        });
}

}  // namespace ambrel
