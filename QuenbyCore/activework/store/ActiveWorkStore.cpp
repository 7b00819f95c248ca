#include "QuenbyCore/activework/store/ActiveWorkStore.h"

#include <exception>
#include <system_error>
#include <utility>

#include "QuenbyCore/activework/ActiveWorkDuplicatePolicy.h"
#include "QuenbyCore/activework/store/ActiveWorkFolderLock.h"
#include "QuenbyCore/foundation/FileIO.h"
#include "QuenbyCore/foundation/Log.h"

namespace quenby {

namespace fs = std::filesystem;

namespace {

const Logger& historyLog() {
    static const Logger log("home-history");
    return log;
}

void logHistoryFailure(const std::string& error) {
    historyLog().error("Could not save derived work history: " + privateValue(error));
}

// The start of year 1: how far back an unreadable marker's gap reaches.
constexpr Timestamp distantPast = Timestamp::fromWholeUnixSeconds(-62'135'596'800);

// The maps the work history is derived from; a change to anything else needs no recording.
bool sameItemMaps(const AmbrelPresentationState& a, const AmbrelPresentationState& b) {
    return a.itemDispositionsByStableKey == b.itemDispositionsByStableKey &&
           a.completedItemSnapshotsByStableKey == b.completedItemSnapshotsByStableKey &&
           a.itemStatusCorrectionsByStableKey == b.itemStatusCorrectionsByStableKey &&
           a.itemAttentionByStableKey == b.itemAttentionByStableKey &&
           a.itemGroupingByStableKey == b.itemGroupingByStableKey;
}

}  // namespace

struct ActiveWorkStore::StoredPresentation {
    std::optional<AmbrelPresentationState> state;  // absent: the file could not be read
    std::string damage;                            // then why, for the log
};

ActiveWorkStore::ActiveWorkStore(std::optional<fs::path> rootURL, const Clock& clock,
                                 NotificationCenter& notifications, ActiveWorkFileSystem& files)
    : rootURL_(rootURL ? std::move(*rootURL) : paths::dataRoot() / "ambrel"),
      snapshotURL_(rootURL_ / kSnapshotFileName),
      presentationURL_(rootURL_ / kPresentationFileName),
      clock_(clock),
      notifications_(notifications),
      files_(files),
      effectiveUsage_(rootURL_) {}

ActiveWorkEffectiveUsage ActiveWorkStore::loadEffectiveUsage() {
    ActiveWorkFolderLock lock(rootURL_, ActiveWorkFolderLock::Access::read);
    return effectiveUsage_.load(clock_.now());
}

void ActiveWorkStore::recordEffectiveUsage(const std::vector<ActiveWorkUsageSample>& samples) {
    if (samples.empty()) return;
    ActiveWorkFolderLock lock(rootURL_, true);
    effectiveUsage_.record(samples);
}

// ---- reads ----

std::optional<ActiveWorkSnapshot> ActiveWorkStore::readSnapshotFile() const {
    auto text = files_.readIfExists(snapshotURL_, clock_.now());
    if (!text) return std::nullopt;
    return snapshotText_.decode(std::move(*text));
}

AmbrelPresentationState ActiveWorkStore::readPresentationFile() const {
    auto text = files_.readIfExists(presentationURL_, clock_.now(), kMaxPresentationFileBytes);
    if (!text) return AmbrelPresentationState{};
    return presentationText_.decode(std::move(*text));
}

ActiveWorkStore::StoredPresentation ActiveWorkStore::readPresentationForSave() const {
    try {
        return {readPresentationFile(), {}};
    } catch (const DecodingError& e) {
        return {std::nullopt, storeFileDamage(e)};
    } catch (const std::system_error& e) {
        return {std::nullopt, storeFileDamage(e)};
    }
}

std::optional<std::vector<ActiveWorkHistory::Item>> ActiveWorkStore::readHomeItems(std::string* error) const {
    try {
        const std::optional<ActiveWorkSnapshot> snapshot = readSnapshotFile();
        return homeItems(snapshot, readPresentationFile());
    } catch (const std::exception& e) {
        if (error) *error = e.what();
        return std::nullopt;
    }
}

std::optional<ActiveWorkHistory> ActiveWorkStore::readHistory() const {
    auto text = files_.readIfExists(historyURL(), clock_.now());
    if (!text) return std::nullopt;
    return historyText_.decode(std::move(*text));
}

std::optional<Timestamp> ActiveWorkStore::interruptedHistoryStart(ActiveWorkFolderLock& lock) const {
    std::optional<Timestamp> entry;
    if (lock.interruptedWrite()) entry = *lock.interruptedWrite();
    Timestamp marked = distantPast;
    try {
        auto text = files_.readIfExists(pendingURL(), clock_.now());
        if (!text) return entry;
        marked = decodeJSON<StoredDate>(*text);
    } catch (const DecodingError&) {
    } catch (const std::system_error&) {
    }
    return entry && *entry < marked ? *entry : marked;
}

std::optional<ActiveWorkSnapshot> ActiveWorkStore::loadSnapshot() {
    const std::optional<ActiveWorkSnapshot> decoded = readSnapshotFile();
    if (!decoded) return std::nullopt;
    ActiveWorkSnapshot collapsed = ActiveWorkDuplicatePolicy::collapse(*decoded);
    if (collapsed == *decoded) return collapsed;

    // Collapse what is on disk now, under the lock: the other store may have
    // written a newer snapshot since the read above, which must not be reverted.
    ActiveWorkFolderLock lock(rootURL_, true);
    const std::optional<ActiveWorkSnapshot> current = readSnapshotFile();
    if (!current) return std::nullopt;
    collapsed = ActiveWorkDuplicatePolicy::collapse(*current);
    if (collapsed == *current) return collapsed;
    withHomeHistory({}, [&] {
        files_.createFolder(rootURL_);
        files_.writeAtomically(snapshotURL_, encodeActiveWorkFile(collapsed));
    });
    return collapsed;
}

AmbrelPresentationState ActiveWorkStore::loadPresentationState() const { return readPresentationFile(); }

// ---- writes ----

void ActiveWorkStore::keepDamagedAside(const fs::path& path, const std::function<void(std::string)>& decode) const {
    std::string damage;
    try {
        auto text = files_.readIfExists(path, clock_.now());
        if (!text) return;
        decode(std::move(*text));
        return;
    } catch (const DecodingError& e) {
        damage = storeFileDamage(e);
    } catch (const std::system_error& e) {
        damage = storeFileDamage(e);
    }
    files_.moveAside(path, clock_.now(), damage);
}

void ActiveWorkStore::saveSnapshot(const ActiveWorkSnapshot& snapshot) {
    withHomeHistory({}, [&] {
        const std::string bytes = encodeActiveWorkFile(snapshot);
        files_.createFolder(rootURL_);
        keepDamagedAside(snapshotURL_, [this](std::string text) { (void)snapshotText_.shared(std::move(text)); });
        files_.writeAtomically(snapshotURL_, bytes);
    });
}

void ActiveWorkStore::savePresentationLocked(ActiveWorkFolderLock& lock, const AmbrelPresentationState& state,
                                             const StoredPresentation& stored) {
    if (stored.state && sameItemMaps(*stored.state, state) && files_.exists(historyURL()) &&
        !interruptedHistoryStart(lock)) {
        files_.writeAtomically(presentationURL_, encodePresentationFile(state));
        return;
    }
    withHomeHistory({}, [&] {
        const std::string bytes = encodePresentationFile(state);
        files_.createFolder(rootURL_);
        // The user's decisions in a file we cannot read are kept for recovery, not overwritten.
        if (!stored.state && files_.exists(presentationURL_))
            files_.moveAside(presentationURL_, clock_.now(), stored.damage);
        files_.writeAtomically(presentationURL_, bytes);
    });
}

void ActiveWorkStore::savePresentationState(const AmbrelPresentationState& state) {
    // The folder is created first so that the file lock covers the read too.
    ActiveWorkFolderLock lock(rootURL_, true);
    savePresentationLocked(lock, state, readPresentationForSave());
}

bool ActiveWorkStore::savePresentationState(const AmbrelPresentationState& state,
                                            const AmbrelPresentationState& expected) {
    // The comparison is made under the lock, so a write by the other store
    // between comparing and saving is seen too.
    ActiveWorkFolderLock lock(rootURL_, true);
    StoredPresentation stored{readPresentationFile()};
    if (*stored.state != expected) return false;
    savePresentationLocked(lock, state, stored);
    return true;
}

bool ActiveWorkStore::updatePresentationState(const std::function<bool(AmbrelPresentationState&)>& change) {
    ActiveWorkFolderLock lock(rootURL_, true);
    StoredPresentation stored{readPresentationFile()};
    AmbrelPresentationState updated = *stored.state;
    if (!change(updated)) return false;
    savePresentationLocked(lock, updated, stored);
    return true;
}

void ActiveWorkStore::saveInferenceState(const ActiveWorkSnapshot& snapshot,
                                         const AmbrelPresentationState& presentation, const Aliases& aliases) {
    withHomeHistory(aliases, [&] {
        files_.createFolder(rootURL_);
        const AmbrelPresentationState stored = readPresentationFile();
        if (stored != presentation) files_.writeAtomically(presentationURL_, encodePresentationFile(presentation));
        const std::string bytes = encodeActiveWorkFile(snapshot);
        keepDamagedAside(snapshotURL_, [this](std::string text) { (void)snapshotText_.shared(std::move(text)); });
        files_.writeAtomically(snapshotURL_, bytes);
    });
}

// ---- the transaction ----

void ActiveWorkStore::markTransaction(ActiveWorkFolderLock& lock, Timestamp mark) {
    lock.interruptedWrite() = StoredDate(mark);
    try {
        const std::string bytes = encodeJSON(StoredDate(mark));
        files_.createFolder(rootURL_);
        files_.writeAtomically(pendingURL(), bytes);
    } catch (const std::exception& e) {
        historyLog().error("Could not mark work-history write: " + privateValue(e.what()));
    }
}

void ActiveWorkStore::recordHistory(ActiveWorkFolderLock& lock, const std::vector<ActiveWorkHistory::Item>& before,
                                    const std::vector<ActiveWorkHistory::Item>& after,
                                    const std::optional<Timestamp>& interruptedStart, const Aliases& aliases) {
    try {
        const Timestamp now = clock_.now();
        std::optional<ActiveWorkHistory> stored = readHistory();
        const bool fileExists = stored.has_value();
        ActiveWorkHistory history = stored ? std::move(*stored) : ActiveWorkHistory::started(before, now);
        const ActiveWorkHistory read = history;
        if (interruptedStart) history.gaps.push_back({*interruptedStart, now});
        history.record(before, after, aliases, now);
        if (!fileExists || history.events != read.events || history.gaps != read.gaps) {
            std::string bytes = encodeWorkHistoryFile(history);
            files_.writeAtomically(historyURL(), bytes);
            // Its dates are whole seconds: the history is what reading the file gives.
            historyText_.keep(std::move(bytes), std::move(history));
        }
        files_.remove(pendingURL());
        lock.interruptedWrite().reset();
    } catch (const std::exception& e) {
        // The history file is left as it was; the mark stays and becomes a gap later.
        logHistoryFailure(e.what());
    }
}

void ActiveWorkStore::withHomeHistory(const Aliases& aliases, const std::function<void()>& action) {
    ActiveWorkFolderLock lock(rootURL_, true);
    const std::optional<std::vector<ActiveWorkHistory::Item>> before = readHomeItems(nullptr);
    const std::optional<Timestamp> interruptedStart = interruptedHistoryStart(lock);
    markTransaction(lock, interruptedStart.value_or(clock_.now()));

    std::exception_ptr actionError;
    try {
        action();
    } catch (...) {
        actionError = std::current_exception();
    }

    std::string afterError;
    const std::optional<std::vector<ActiveWorkHistory::Item>> after = readHomeItems(&afterError);
    if (!after) {
        logHistoryFailure(afterError);
    } else if (before) {
        recordHistory(lock, *before, *after, interruptedStart, aliases);
    }
    notifications_.post(notifications::activeWorkStoreDidChange, rootURL_.string());
    if (actionError) std::rethrow_exception(actionError);
}

}  // namespace quenby
