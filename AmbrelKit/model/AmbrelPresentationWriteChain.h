#pragma once

// The one path by which the panel changes its presentation state: the
// working copy the panel reads, the changes no save has included yet, and
// the chain of store steps (writes, reloads, commits) that run one at a time
// in the order asked for. Private to the panel's model.
//
// Main thread only. Each write starts after the previous step ended and
// stores every change made before it starts. Changes are kept as functions
// until a save that includes them succeeds, and a save lays them over the
// stored state under the folder lock, so neither this side nor the
// application side (nor a refresh) overwrites the other's newer decision; a
// reload or a commit replays the changes that are not on disk yet over what
// it read.

#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "AmbrelKit/model/AmbrelPanelTimer.h"
#include "QuenbyCore/activework/model/AmbrelPresentationState.h"
#include "QuenbyCore/activework/store/ActiveWorkStore.h"
#include "QuenbyCore/foundation/OwnerGuard.h"
#include "QuenbyCore/foundation/Scheduler.h"

namespace ambrel {

class AmbrelPresentationWriteChain {
public:
    using Change = std::function<void(quenby::AmbrelPresentationState&)>;
    // A staged change that a later one of the same kind supersedes whole.
    enum class StagedKind { other, userActivity };
    // A store operation that takes its turn in the chain: called on the main
    // thread once every earlier step has ended; it calls `next` (on the main
    // thread) when it has ended.
    using Operation = std::function<void(std::function<void()> next)>;
    struct Hooks {
        // A save failed; the working copy keeps its changes for the next one.
        // Saves failing alike one after another are told once, until one succeeds.
        std::function<void(const std::string& area, const std::string& description)> onFailure;
        // A save asked to tell the recommendation history succeeded.
        std::function<void()> onHistoryChanged;
    };
    // Staged changes that ask for a save of their own.
    static constexpr size_t stagedChangeLimit = 32;
    // After a second failure in a row, saves wait: a save asked for meanwhile
    // fails at once, without touching the disk, and one retry runs when the
    // wait is over. The wait doubles with each further failure, up to the cap.
    static constexpr double firstRetryDelay = 1;
    static constexpr double retryDelayCap = 300;

    AmbrelPresentationWriteChain(quenby::Scheduler& main, quenby::Scheduler& storeWorker,
                                 quenby::ActiveWorkStore& store, Hooks hooks);
    // Steps not begun are dropped and no callback runs after this; a save
    // already running on the worker finishes.
    ~AmbrelPresentationWriteChain();
    AmbrelPresentationWriteChain(const AmbrelPresentationWriteChain&) = delete;
    AmbrelPresentationWriteChain& operator=(const AmbrelPresentationWriteChain&) = delete;

    const quenby::AmbrelPresentationState& state() const { return working_; }
    // How many changes no save has included yet.
    size_t stagedCount() const { return unsaved_.size(); }
    // No step queued or running.
    bool isIdle() const { return !busy_ && steps_.empty(); }

    // Takes `loaded` (what the store held at start-up) as the stored state,
    // with the changes staged so far laid over it.
    void adoptStored(quenby::AmbrelPresentationState loaded);

    // Applies `change` to the working copy and keeps it for the next save; a
    // change of a kind other than `other` replaces the staged one of its kind.
    // Past `stagedChangeLimit` a save is asked for when the chain is idle.
    void stage(Change change, StagedKind kind = StagedKind::other);
    // Stages `change` only when it changes something, which it tells by
    // returning true (tried on a copy first); asks for no save.
    bool stageIfChanged(std::function<bool(quenby::AmbrelPresentationState&)> change);
    // Stages `change`, then saves after every earlier step. `done` (optional)
    // gets whether the save succeeded; on success with `notifyHistory`, the
    // history hook runs first.
    void update(Change change, bool notifyHistory, std::function<void(bool)> done = {});
    // Saves the staged changes after every earlier step (while saves wait
    // after repeated failures, see firstRetryDelay, `done` gets false at once).
    void persist(bool notifyHistory, std::function<void(bool)> done = {});
    // Reads the stored state after every earlier step and lays the unsaved
    // changes over it (saving them again); `done` gets whether it was read.
    void reload(std::function<void(bool)> done);
    // Runs `operation` in its turn.
    void enqueue(Operation operation);

    // A store commit (a card's decision, an organisation change, their undo),
    // to be called from an operation's turn: on the store's worker, under the
    // folder lock from first read to last write, the staged changes are saved
    // in their order, then `commit` runs; the stored state it leaves becomes
    // the working copy with the changes staged since laid over it. So a change
    // staged earlier never lands after, and over, the commit's newer decision.
    // `commit` returns what it stored as a change of the working copy, for
    // when the stored state cannot be read back (may be empty). `then` gets
    // the commit's error.
    void commit(std::function<Change()> commit, std::function<void(std::exception_ptr)> then);

private:
    struct Mutation {
        uint64_t sequence;
        Change change;
        StagedKind kind = StagedKind::other;
    };
    struct Step {
        bool isReload = false;
        bool notify = false;
        std::function<void(bool)> done;
        Operation operation;
    };

    void push(Step step);
    void pump();
    void beginWrite(Step step);
    void finishWrite(std::optional<quenby::AmbrelPresentationState> saved, uint64_t savedThrough,
                     const std::string& error, Step step);
    void finishReload(std::optional<quenby::AmbrelPresentationState> loaded, Step step);
    // `stored` with the changes after `savedThrough` laid over it becomes the
    // working copy, and the changes up to it are dropped.
    void settle(std::optional<quenby::AmbrelPresentationState> stored, std::optional<uint64_t> savedThrough);
    // Counts a failed save and, from the second in a row, makes saves wait.
    void waitAfterFailure();
    void replayUnsaved();

    quenby::Scheduler& main_;
    quenby::Scheduler& storeWorker_;
    quenby::ActiveWorkStore& store_;
    Hooks hooks_;
    quenby::AmbrelPresentationState working_;
    std::vector<Mutation> unsaved_;  // changes no successful save has included yet
    uint64_t sequence_ = 0;
    std::deque<Step> steps_;
    bool busy_ = false;
    std::optional<std::string> reportedFailure_;  // the last failure told, until a save succeeds
    int failuresInARow_ = 0;
    std::optional<quenby::Timestamp> savesWaitUntil_;
    AmbrelPanelTimer retry_;
    quenby::OwnerGuard alive_;
};

}  // namespace ambrel
