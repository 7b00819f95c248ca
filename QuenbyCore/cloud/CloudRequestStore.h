#pragma once

// The encrypted request journal of one data root: one AES-256-GCM sealed file
// per cloud model request ("<key>.gcm" in the folder "requests" of the cloud
// folder), so an interrupted job is found again by its key and resumed rather
// than submitted twice. The 256-bit key lives in the keychain item
// "request-encryption-key"; once read it is kept for the life of the store.
//
// The store keeps an index of what each record says about its account and
// state (never its content), built once from the files and kept up to date
// by every save, so counting open requests or finding pending
// acknowledgements opens no file. The build runs outside the store's lock.
// Finished records and tombstones are removed kFinishedRetentionSeconds
// after they were created.
//
// Thread-safe: calls run one at a time under the store's own lock and wait for
// nothing but the disk and the keychain. Blocking: call from a worker, never
// the main thread. Construction touches no file and no keychain item.
//
// Failures are CloudServiceError (keychain, recoveryUnavailable,
// authorizationChanged) or std::system_error/std::filesystem::filesystem_error
// from the file system. The key item is never deleted.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "QuenbyCore/agents/CloudServices.h"
#include "QuenbyCore/agents/ModelRequest.h"
#include "QuenbyCore/cloud/CloudJournalRecord.h"
#include "QuenbyCore/cloud/CloudKeychain.h"
#include "QuenbyCore/foundation/Clock.h"
#include "QuenbyCore/foundation/Uuid.h"

namespace quenby {

// What records() could read of the journal.
struct CloudJournalListing {
    // The records that could be read, in directory order.
    std::vector<CloudJournalRecord> records;
    // Sealed files that could not be read, opened or decoded; they are left as
    // they are. While any is skipped the listing is incomplete.
    size_t skippedFiles = 0;
    // Sealed files exist but the key item is missing or is not a 256-bit key:
    // nothing can open them until resetOrphanedRecords() moves them aside.
    bool needsReset = false;

    friend bool operator==(const CloudJournalListing&, const CloudJournalListing&) = default;
};

// The account a count of open requests is for.
struct CloudJournalScope {
    Uuid userId;
    Uuid deviceId;
    Uuid workspaceId;

    friend auto operator<=>(const CloudJournalScope&, const CloudJournalScope&) = default;
};

// What the account snapshot shows of the journal.
struct CloudJournalCount {
    // Open records of the scope (0 without one); absent while some sealed
    // file cannot be read, since it may hold an open request.
    std::optional<int64_t> open;
    // Sealed files exist but the key item is missing or is not a 256-bit key.
    bool needsReset = false;
};

class CloudRequestStore {
public:
    static constexpr const char* kKeyItemName = "request-encryption-key";
    // A record older than this many seconds comes back from prepare() as a tombstone.
    static constexpr double kContentLifetimeSeconds = 86'400;
    // A finished record (applied or discarded and acknowledged, failed,
    // cancelled) or a tombstone is removed once it is this many seconds old.
    // Asked again after that, a request starts afresh.
    static constexpr double kFinishedRetentionSeconds = 7 * 86'400;

    // `root` is the journal folder; `vault` the data root's keychain; `clock`
    // dates new records and ages old ones. `clock` and the vault's store
    // outlive the store.
    CloudRequestStore(std::filesystem::path root, CloudKeychain vault, const Clock& clock);
    CloudRequestStore(const CloudRequestStore&) = delete;
    CloudRequestStore& operator=(const CloudRequestStore&) = delete;

    const std::filesystem::path& root() const { return root_; }

    // The record key of `request` under `binding`: the same operation over the
    // same source, purpose and attempt kind under the same user, device and
    // workspace always gives the same key, whatever the prompt. Throws
    // authorizationChanged when the binding's identifiers are not UUIDs.
    static std::string recordKey(const ModelRequest& request, const CloudBinding& binding);

    // The record of `request` under `binding`: the stored one (as a tombstone
    // without prompt and result once older than a day), else a new "prepared"
    // record, saved. Throws authorizationChanged when the stored record has
    // another consent or prompt version, or a repair context does not fit; the
    // errors of load() and save().
    CloudJournalRecord prepare(const ModelRequest& request, const CloudBinding& binding);

    // The record of `key`, or none when it has no file. Throws
    // recoveryUnavailable when `key` is not a record key or the file cannot be
    // read, opened or decoded (a keychain failure included).
    std::optional<CloudJournalRecord> load(const std::string& key);

    // Seals and writes `record` atomically (0600; the folder 0700). Throws
    // authorizationChanged over a stored tombstone unless `record` is one too;
    // recoveryUnavailable when the key is not a record key or the stored file
    // cannot be opened; keychain(status) when the key item cannot be read or
    // made; file-system errors as they are.
    void save(const CloudJournalRecord& record);

    // Every readable record. Unreadable files are skipped and counted, never
    // changed. A journal folder that does not exist is an empty journal.
    // Throws keychain(status) when the key item cannot be read, and the
    // listing's file-system error.
    CloudJournalListing records();

    // The open records of `scope` and whether the journal needs a reset, from
    // the index (built on first use, outside the store's lock). Throws
    // keychain(status) when the key item cannot be read, and the folder's
    // listing error.
    CloudJournalCount openRequests(const std::optional<CloudJournalScope>& scope);

    // The readable records that still wait for their apply status to be
    // reported, from the index. Throws as openRequests().
    std::vector<CloudJournalRecord> pendingAcknowledgements();

    // Turns every readable record of `userId` into a tombstone without prompt,
    // result or pending acknowledgement, and removes every sealed file that
    // cannot be read and every folder a reset moved files into (they may hold
    // the user's content, and nothing can open them again); other users'
    // readable records stay as they are. Throws the errors of records(), the
    // first failing save() or removal (records already cleared stay cleared).
    void clearContent(const Uuid& userId);

    // Drops the pending acknowledgement of `key` when it equals `status` and
    // the record is no tombstone; otherwise nothing changes. Throws the errors
    // of load() and save().
    void finishAcknowledgement(const std::string& key, const std::string& status);

    // True when sealed files exist but the key item is missing or is not a
    // 256-bit key. Throws keychain(status) when the item cannot be read.
    bool needsReset();

    // When needsReset(): moves every sealed file into a new folder
    // "orphaned-<UTC time>" inside the journal folder (never opened again,
    // kept until the next clearContent()) and returns that folder, so the
    // next save makes a new key.
    // Otherwise changes nothing and returns none. Throws keychain(status) and
    // file-system errors; files already moved stay moved.
    std::optional<std::filesystem::path> resetOrphanedRecords();

private:
    class Call;
    // What the index keeps of one record.
    struct Entry {
        CloudJournalScope scope;
        bool open = false;
        bool pendingAck = false;  // and no tombstone: an acknowledgement to send
        bool removable = false;   // finished or a tombstone
        Timestamp createdAt;
    };

    std::filesystem::path fileOf(const std::string& key) const;
    CloudJournalListing listing(Call& call);
    // Builds the index from the files once; later calls return at once.
    void ensureIndexed();
    // The index's entry of `key` becomes what `record` says (none: the file is gone).
    void index(const std::string& key, const std::optional<CloudJournalRecord>& record);
    // Removes the file of `key` and its entry; a failure is thrown.
    void removeRecordFile(const std::string& key);
    // Removes the finished records and tombstones past their retention; a
    // file that cannot be removed stays for the next sweep.
    void sweep();
    // sweep() when the index is whole and an hour has passed since the last.
    void sweepWhenDue();

    std::filesystem::path root_;
    CloudKeychain vault_;
    const Clock* clock_;
    std::mutex mutex_;
    // Under mutex_: the key item once read as a usable key.
    std::optional<SecretBytes> key_;
    // Under mutex_: the index.
    bool indexed_ = false;                   // every file of the folder is in it
    std::map<std::string, Entry> entries_;   // readable records by key
    std::set<std::string> unreadable_;       // keys of sealed files that cannot be opened
    std::set<std::string> removed_;          // keys whose file this store removed
    std::map<CloudJournalScope, int64_t> openCounts_;
    bool keyMissing_ = false;                // the last build found no usable key
    std::optional<Timestamp> lastSweep_;
    // One build of the index at a time.
    std::mutex building_;
};

}  // namespace quenby
