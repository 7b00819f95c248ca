#pragma once

// The encrypted request journal of one data root: one AES-256-GCM sealed file
// per cloud model request ("<key>.gcm" in the folder "requests" of the cloud
// folder), so an interrupted job is found again by its key and resumed rather
// than submitted twice. The 256-bit key lives only in the keychain item
// "request-encryption-key" and is read once per call, never kept in memory;
// nothing else is cached either.
//
// Thread-safe: calls run one at a time under the store's own lock and wait for
// nothing but the disk and the keychain. Blocking: call from a worker, never
// the main thread. Construction touches no file and no keychain item.
//
// Failures are CloudServiceError (keychain, recoveryUnavailable,
// authorizationChanged) or std::system_error/std::filesystem::filesystem_error
// from the file system. No call deletes a journal file or the key item.

#include <cstddef>
#include <filesystem>
#include <mutex>
#include <optional>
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

class CloudRequestStore {
public:
    static constexpr const char* kKeyItemName = "request-encryption-key";
    // A record older than this many seconds comes back from prepare() as a tombstone.
    static constexpr double kContentLifetimeSeconds = 86'400;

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

    // Turns every readable record of `userId` into a tombstone without prompt,
    // result or pending acknowledgement; other users' records and unreadable
    // files stay as they are. Throws the errors of records() and the first
    // failing save() (records already cleared stay cleared).
    void clearContent(const Uuid& userId);

    // Drops the pending acknowledgement of `key` when it equals `status` and
    // the record is no tombstone; otherwise nothing changes. Throws the errors
    // of load() and save().
    void finishAcknowledgement(const std::string& key, const std::string& status);

    // True when sealed files exist but the key item is missing or is not a
    // 256-bit key. Throws keychain(status) when the item cannot be read.
    bool needsReset();

    // When needsReset(): moves every sealed file into a new folder
    // "orphaned-<UTC time>" inside the journal folder (kept, never opened
    // again) and returns that folder, so the next save makes a new key.
    // Otherwise changes nothing and returns none. Throws keychain(status) and
    // file-system errors; files already moved stay moved.
    std::optional<std::filesystem::path> resetOrphanedRecords();

private:
    class Call;

    std::filesystem::path fileOf(const std::string& key) const;
    CloudJournalListing listing(Call& call);

    std::filesystem::path root_;
    CloudKeychain vault_;
    const Clock* clock_;
    std::mutex mutex_;
};

}  // namespace quenby
