#pragma once

// The only reader and writer of the active-work files of one data folder:
// "active-work.json" (the latest snapshot), "presentation.json" (the user's
// side), and, through the write transaction, the derived "work-history.json"
// with its marker "work-history-pending.json".
//
// Every write that can change the user's items runs inside the transaction,
// which records the change in the work history and then posts
// "Quenby.activeWorkStoreDidChange" with the folder's path as its object.
// Stores of the same folder (the application's and the panel's, in this or
// another process) meet only through the files and the folder lock
// (ActiveWorkFolderLock), which every read-modify-write holds from its read to
// its write, so a decision written by one is never reverted by the other.
//
// Thread-safe: besides its fixed paths the store keeps only the effective-usage
// record, which it touches only under the folder lock, and the last decoded
// form of each file, keyed by the file's whole text. Operations
// read and write files; do not call them on the main thread. Errors are the
// file system's (std::system_error) and the decoder's (DecodingError), passed
// through; the store has no error type of its own.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "QuenbyCore/activework/model/ActiveWorkSnapshot.h"
#include "QuenbyCore/activework/model/AmbrelPresentationState.h"
#include "QuenbyCore/activework/organization/ActiveWorkEffectiveUsageFile.h"
#include "QuenbyCore/activework/organization/ActiveWorkOrganizationAction.h"
#include "QuenbyCore/activework/store/ActiveWorkFileSystem.h"
#include "QuenbyCore/activework/store/ActiveWorkHistory.h"
#include "QuenbyCore/activework/store/ActiveWorkHomeState.h"
#include "QuenbyCore/activework/store/ActiveWorkItemFeedback.h"
#include "QuenbyCore/foundation/Clock.h"
#include "QuenbyCore/foundation/DecodedTextCache.h"
#include "QuenbyCore/foundation/NotificationCenter.h"

namespace quenby {

class ActiveWorkFolderLock;

class ActiveWorkStore {
public:
    using Aliases = std::map<std::string, std::string>;  // replaced stable key -> new key

    static constexpr const char* kSnapshotFileName = "active-work.json";
    static constexpr const char* kPresentationFileName = "presentation.json";
    static constexpr const char* kHistoryFileName = "work-history.json";
    static constexpr const char* kPendingFileName = "work-history-pending.json";
    // Far above any real "presentation.json" (its lists are bounded, its maps
    // gain an entry per decision): a larger one is moved aside unread.
    static constexpr uint64_t kMaxPresentationFileBytes = 32 << 20;

    // `rootURL` absent: the default folder, paths::dataRoot() / "ambrel".
    // Nothing is read or created here. The services must outlive the store.
    explicit ActiveWorkStore(std::optional<std::filesystem::path> rootURL = std::nullopt,
                             const Clock& clock = SystemClock::shared(),
                             NotificationCenter& notifications = NotificationCenter::shared(),
                             ActiveWorkFileSystem& files = ActiveWorkFileSystem::standard());
    // The reads and saves are virtual so that the models above can be tested over a fake store.
    virtual ~ActiveWorkStore() = default;
    ActiveWorkStore(const ActiveWorkStore&) = delete;
    ActiveWorkStore& operator=(const ActiveWorkStore&) = delete;

    const std::filesystem::path& rootURL() const { return rootURL_; }
    const std::filesystem::path& snapshotURL() const { return snapshotURL_; }
    const std::filesystem::path& presentationURL() const { return presentationURL_; }
    std::filesystem::path historyURL() const { return rootURL_ / kHistoryFileName; }

    // The stored snapshot with duplicate items collapsed; nullopt without a
    // file. When collapsing changes it, the collapse of what is on disk under
    // the folder lock is written back in a transaction (its error is thrown).
    // A snapshot without duplicates costs no lock, write or notification.
    virtual std::optional<ActiveWorkSnapshot> loadSnapshot();

    // Replaces "active-work.json" in a transaction. A file there that does not
    // decode is first moved aside as "active-work.json.damaged-<time>".
    virtual void saveSnapshot(const ActiveWorkSnapshot& snapshot);

    // The stored state, or the default state without a file. No lock; nothing
    // written, except that what is never a presentation file (a link, a
    // folder, a file over kMaxPresentationFileBytes) is moved aside (logged)
    // and reads as no file, as every read of the store's files does.
    virtual AmbrelPresentationState loadPresentationState() const;

    // Replaces "presentation.json". When the five per-item maps are unchanged,
    // the history exists and no transaction is unfinished, the file is written
    // directly and nothing is posted; otherwise a transaction runs. A stored
    // file that cannot be read is moved aside ("presentation.json.damaged-<time>",
    // logged) before the new state is written, never overwritten.
    virtual void savePresentationState(const AmbrelPresentationState& state);

    // Compare-and-save under the folder lock: saves `state` as above only when
    // the stored state (the default without a file) equals `expected`. Returns
    // whether it saved. An unreadable stored state throws; nothing is written.
    // Like every write, creates the folder (for its lock file) first.
    virtual bool savePresentationState(const AmbrelPresentationState& state,
                                       const AmbrelPresentationState& expected);

    // Update in place under the folder lock: `change` receives the stored state
    // (the default without a file) and returns whether to save it; the changed
    // state is then saved as by savePresentationState. Returns whether it saved.
    // An unreadable stored state throws and `change` is not called; an
    // exception from `change` propagates and nothing is written. `change`
    // runs with the lock held: it must not wait for another thread's store.
    virtual bool updatePresentationState(const std::function<bool(AmbrelPresentationState&)>& change);

    // In one transaction carrying `aliases`: writes `presentation` when it
    // differs from the stored state (whose read errors are thrown), then the
    // snapshot. A presentation written before a failed snapshot write stays.
    virtual void saveInferenceState(const ActiveWorkSnapshot& snapshot, const AmbrelPresentationState& presentation,
                                    const Aliases& aliases);

    // ---- the user's feedback ----
    // Each reads "presentation.json" under the folder lock, so an action taken
    // on an outdated view is refused with ActiveWorkItemFeedbackError
    // (changedSinceAction) instead of reverting a newer decision; a refusal
    // writes nothing. File and decoder errors are passed through.

    // Records the answer on a reminder card's item as its disposition (and,
    // for `completed`, the item as the user saw it). Refused when the saved
    // disposition is not `expectedDisposition` (compared in their file form).
    virtual ActiveWorkItemFeedbackChange applyItemFeedback(
        ActiveWorkItemUserIntent intent, const ActiveWorkItem& item, const Uuid& suggestionID,
        const std::optional<ActiveWorkItemDisposition>& expectedDisposition);

    // Takes the answer back: puts the item first into the stored snapshot when
    // an inference dropped it meanwhile, then restores the item's previous
    // disposition and completed item. Returns the stored snapshot afterwards.
    // Refused when the saved disposition is no longer the answer's. A snapshot
    // written before a failed presentation save stays written.
    virtual std::optional<ActiveWorkSnapshot> undoItemFeedback(const ActiveWorkItemFeedbackChange& change);

    // Records a batch of organisation decisions in order, all or nothing.
    // Refused without a snapshot or when the list no longer fits an action;
    // throws ActiveWorkOrganizationFeedbackError when a grouping would hide
    // an item with commitments of its own. The change holds the after-values
    // exactly as a later load of the file yields them.
    virtual ActiveWorkOrganizationFeedbackChange applyOrganizationFeedback(
        const std::vector<ActiveWorkOrganizationAction>& actions, Timestamp now);

    // Writes back the values from before the batch; refused when any decision
    // of the batch has been replaced since (so also on a second undo).
    virtual void undoOrganizationFeedback(const ActiveWorkOrganizationFeedbackChange& change);

    // The write transaction, with the folder lock held throughout: derives the
    // items before `action`, marks the write unfinished (file and process),
    // runs `action`, derives the items after it and records the change in the
    // work history, clears the mark and posts the change notification, also
    // when `action` or the recording failed. A failed recording is logged and
    // leaves the mark, which becomes a gap at the next complete recording.
    // The notification is posted on the calling thread with the lock still
    // held: observers must not wait for another thread's store. Rethrows the
    // action's error after posting. Creates the folder.
    void withHomeHistory(const Aliases& aliases, const std::function<void()>& action);

    // Everything the home page shows, read under the folder lock. Snapshot and
    // presentation read errors are thrown; an unreadable history gives no
    // history and the first issue text; an unfinished write or a checkpoint
    // that no longer matches adds a gap (in memory only) and the second text.
    // Writes nothing.
    ActiveWorkHomeState loadHomeState(Timestamp now) const;

    // The user's current items in history form: the visible items (decisions
    // applied), each item once, then the completed items no longer in the
    // snapshot, ascending by id.
    static std::vector<ActiveWorkHistory::Item> homeItems(const std::optional<ActiveWorkSnapshot>& snapshot,
                                                          const AmbrelPresentationState& presentation);

    // A copy of the effective-usage record of this folder ("effective-usage.json"),
    // taken under the folder lock: read on first use and again whenever the
    // file changed (an unreadable file is set aside), else kept in memory with
    // the samples not saved yet.
    ActiveWorkEffectiveUsage loadEffectiveUsage();
    // Samples it and, while the desktop is available, saves it at most once a
    // minute, under the folder lock: a batch takes the lock once. Throws when
    // the save fails; the samples stay.
    void recordEffectiveUsage(const std::vector<ActiveWorkUsageSample>& samples);

private:
    struct StoredPresentation;

    static ActiveWorkHistory::Item historyItem(const ActiveWorkItem& item, std::string status);

    std::filesystem::path pendingURL() const { return rootURL_ / kPendingFileName; }

    std::optional<ActiveWorkSnapshot> readSnapshotFile() const;
    AmbrelPresentationState readPresentationFile() const;
    StoredPresentation readPresentationForSave() const;
    // The home items of the files as they are; nullopt when either does not read.
    std::optional<std::vector<ActiveWorkHistory::Item>> readHomeItems(std::string* error) const;
    // nullopt when there is no history file; throws when it does not read or validate.
    std::optional<ActiveWorkHistory> readHistory() const;
    // When the earliest unfinished transaction in this folder began. Lock held.
    std::optional<Timestamp> interruptedHistoryStart(ActiveWorkFolderLock& lock) const;
    void markTransaction(ActiveWorkFolderLock& lock, Timestamp mark);
    void recordHistory(ActiveWorkFolderLock& lock, const std::vector<ActiveWorkHistory::Item>& before,
                       const std::vector<ActiveWorkHistory::Item>& after,
                       const std::optional<Timestamp>& interruptedStart, const Aliases& aliases);
    // Lock held: the save after the stored state was obtained.
    void savePresentationLocked(ActiveWorkFolderLock& lock, const AmbrelPresentationState& state,
                                const StoredPresentation& stored);
    // Moves a file that exists but cannot be read or decoded out of the way of a write.
    void keepDamagedAside(const std::filesystem::path& path, const std::function<void(std::string)>& decode) const;

    const std::filesystem::path rootURL_;
    const std::filesystem::path snapshotURL_;
    const std::filesystem::path presentationURL_;
    const Clock& clock_;
    NotificationCenter& notifications_;
    ActiveWorkFileSystem& files_;
    ActiveWorkEffectiveUsageFile effectiveUsage_;
    // Every transaction reads the snapshot and the presentation state twice and
    // the history once, and a refresh reads them again around it; after a few
    // years of decisions each parse is long. A text read again unchanged is not
    // parsed again.
    DecodedTextCache<ActiveWorkSnapshot> snapshotText_{decodeActiveWorkFile};
    DecodedTextCache<AmbrelPresentationState> presentationText_{decodePresentationFile};
    DecodedTextCache<ActiveWorkHistory> historyText_{decodeWorkHistoryFile};
};

}  // namespace quenby
