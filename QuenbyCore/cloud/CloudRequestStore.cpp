#include "QuenbyCore/cloud/CloudRequestStore.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <system_error>

#include "QuenbyCore/foundation/FileIO.h"
#include "QuenbyCore/foundation/Log.h"

namespace quenby {

namespace {

namespace fs = std::filesystem;

constexpr size_t kKeyBytes = 32;
constexpr size_t kNonceBytes = 12;
constexpr size_t kTagBytes = 16;
constexpr std::string_view kSealedSuffix = ".gcm";
// The folders a reset moves unreadable sealed files into.
constexpr std::string_view kOrphanedPrefix = "orphaned-";

const Logger& journalLog() {
    static const Logger logger("cloud-journal");
    return logger;
}

struct CipherContextFree {
    void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherContextFree>;

const unsigned char* bytesOf(std::string_view text) {
    return reinterpret_cast<const unsigned char*>(text.data());
}
unsigned char* bytesOf(std::string& text) {
    return reinterpret_cast<unsigned char*>(text.data());
}

int lengthOf(size_t size) {
    if (size > static_cast<size_t>(INT32_MAX)) throw CloudServiceError::recoveryUnavailable();
    return static_cast<int>(size);
}

// The combined sealed box: nonce, ciphertext, tag. `aad` binds the box to its
// record key, so a file copied to another key's name fails to open.
std::string seal(const SecretBytes& key, std::string_view plaintext, std::string_view aad) {
    std::string box = randomBytes(kNonceBytes);
    box.resize(kNonceBytes + plaintext.size() + kTagBytes);
    CipherContext context(EVP_CIPHER_CTX_new());
    int written = 0;
    int finalWritten = 0;
    unsigned char* out = bytesOf(box) + kNonceBytes;
    const bool sealed =
        context && EVP_EncryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(kNonceBytes), nullptr) == 1 &&
        EVP_EncryptInit_ex(context.get(), nullptr, nullptr, key.data(), bytesOf(box)) == 1 &&
        EVP_EncryptUpdate(context.get(), nullptr, &written, bytesOf(aad), lengthOf(aad.size())) == 1 &&
        EVP_EncryptUpdate(context.get(), out, &written, bytesOf(plaintext), lengthOf(plaintext.size())) == 1 &&
        EVP_EncryptFinal_ex(context.get(), out + written, &finalWritten) == 1 &&
        static_cast<size_t>(written + finalWritten) == plaintext.size() &&
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(kTagBytes), out + plaintext.size()) ==
            1;
    if (!sealed) throw CloudServiceError::recoveryUnavailable();
    return box;
}

// The plaintext of a combined box, or none when it is too short or fails
// authentication.
std::optional<std::string> open(const SecretBytes& key, std::string box, std::string_view aad) {
    if (box.size() < kNonceBytes + kTagBytes) return std::nullopt;
    const size_t textSize = box.size() - kNonceBytes - kTagBytes;
    std::string plaintext(textSize, '\0');
    CipherContext context(EVP_CIPHER_CTX_new());
    int written = 0;
    int finalWritten = 0;
    unsigned char* in = bytesOf(box) + kNonceBytes;
    const bool opened =
        context && EVP_DecryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(kNonceBytes), nullptr) == 1 &&
        EVP_DecryptInit_ex(context.get(), nullptr, nullptr, key.data(), bytesOf(box)) == 1 &&
        EVP_DecryptUpdate(context.get(), nullptr, &written, bytesOf(aad), lengthOf(aad.size())) == 1 &&
        EVP_DecryptUpdate(context.get(), bytesOf(plaintext), &written, in, lengthOf(textSize)) == 1 &&
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(kTagBytes), in + textSize) == 1 &&
        EVP_DecryptFinal_ex(context.get(), bytesOf(plaintext) + written, &finalWritten) == 1;
    if (!opened) return std::nullopt;
    return plaintext;
}

// The record sealed in `box` under `key`; recoveryUnavailable when the box
// cannot be opened with `sealingKey` or its JSON does not decode.
CloudJournalRecord openRecord(const std::optional<SecretBytes>& sealingKey, std::string box, const std::string& key) {
    try {
        if (!sealingKey || sealingKey->size() != kKeyBytes) throw CloudServiceError::recoveryUnavailable();
        const auto plaintext = open(*sealingKey, std::move(box), key);
        if (!plaintext) throw CloudServiceError::recoveryUnavailable();
        return decodeJSON<CloudJournalRecord>(*plaintext);
    } catch (const std::exception&) {
        // The file, the key and the decoding error are all the same to the caller.
        throw CloudServiceError::recoveryUnavailable();
    }
}

bool isSealedName(const std::string& name) {
    return name.size() > kSealedSuffix.size() && name.ends_with(kSealedSuffix);
}

// The sealed file names directly in `root`, in listing order; none when the
// folder does not exist. A listing error throws.
std::vector<std::string> sealedNames(const fs::path& root) {
    std::vector<std::string> names;
    std::error_code missing;
    const fs::file_status status = fs::status(root, missing);
    if (status.type() == fs::file_type::not_found) return names;
    if (missing) throw fs::filesystem_error("journal folder", root, missing);
    for (const fs::directory_entry& entry : fs::directory_iterator(root)) {
        std::string name = entry.path().filename().string();
        if (isSealedName(name)) names.push_back(std::move(name));
    }
    return names;
}

// The folders of earlier resets directly in `root`; none when it does not exist.
std::vector<fs::path> orphanedFolders(const fs::path& root) {
    std::vector<fs::path> folders;
    std::error_code missing;
    if (fs::symlink_status(root, missing).type() == fs::file_type::not_found) return folders;
    for (const fs::directory_entry& entry : fs::directory_iterator(root)) {
        if (entry.path().filename().string().starts_with(kOrphanedPrefix)) folders.push_back(entry.path());
    }
    return folders;
}

Uuid canonicalIdentifier(const std::string& text) {
    auto parsed = Uuid::parse(text);
    if (!parsed) throw CloudServiceError::authorizationChanged();
    return *parsed;
}

// "20261216T153000Z": the reset's time, safe in a folder name.
std::string stemOf(const std::string& sealedName) {
    return sealedName.substr(0, sealedName.size() - kSealedSuffix.size());
}

// How often saves look for records past their retention.
constexpr double kSweepIntervalSeconds = 3'600;

std::string compactUTC(Timestamp t) {
    std::string text = formatISO8601(t);
    std::erase_if(text, [](char c) { return c == '-' || c == ':'; });
    return text;
}

}  // namespace

// One store call: reads the key item at most once (and not at all once the
// store holds a usable key) and shares it between the loads and saves of the call.
class CloudRequestStore::Call {
public:
    explicit Call(CloudRequestStore& store) : store_(store) {}

    // The item as read; a keychain failure is kept and thrown again on use.
    const std::optional<SecretBytes>& keyItem() {
        if (store_.key_) return store_.key_;
        if (!itemRead_) {
            itemRead_ = true;
            try {
                item_ = store_.vault_.read(kKeyItemName);
                if (item_ && item_->size() == kKeyBytes) store_.key_ = item_;
            } catch (const CloudServiceError& e) {
                failure_ = e;
            }
        }
        if (failure_) throw *failure_;
        return item_;
    }

    bool keyIsUsable() { return keyItem() && keyItem()->size() == kKeyBytes; }

    std::optional<CloudJournalRecord> load(const std::string& key) {
        if (!isJournalRecordKey(key)) throw CloudServiceError::recoveryUnavailable();
        std::optional<std::string> box;
        try {
            box = readFileIfExists(store_.fileOf(key));
        } catch (const std::exception&) {
            throw CloudServiceError::recoveryUnavailable();
        }
        if (!box) return std::nullopt;
        try {
            return openRecord(keyItem(), std::move(*box), key);
        } catch (const std::exception&) {
            throw CloudServiceError::recoveryUnavailable();
        }
    }

    void save(const CloudJournalRecord& record) {
        if (!isJournalRecordKey(record.key)) throw CloudServiceError::recoveryUnavailable();
        if (!record.isTombstone()) {
            const auto stored = load(record.key);
            if (stored && stored->isTombstone()) throw CloudServiceError::authorizationChanged();
        }
        createPrivateDirectories(store_.root_);
        const std::string plaintext = encodeJSON(record);
        const std::string box = seal(sealingKey(), plaintext, record.key);
        writeFileAtomically(store_.fileOf(record.key), box, 0600);
        store_.index(record.key, record);
    }

private:
    // The key to seal with; made when there is none and no sealed file could
    // need the old one. A replaced item was no usable key.
    const SecretBytes& sealingKey() {
        if (keyIsUsable()) return *keyItem();
        std::vector<std::string> sealed;
        try {
            sealed = sealedNames(store_.root_);
        } catch (const std::exception&) {
            // A listing that fails counts as empty.
        }
        if (!sealed.empty()) throw CloudServiceError::recoveryUnavailable();
        const std::string random = randomBytes(kKeyBytes);
        SecretBytes key(random.begin(), random.end());
        store_.vault_.write(key, kKeyItemName);
        store_.key_ = std::move(key);
        return *store_.key_;
    }

    CloudRequestStore& store_;
    bool itemRead_ = false;
    std::optional<SecretBytes> item_;
    std::optional<CloudServiceError> failure_;
};

CloudRequestStore::CloudRequestStore(std::filesystem::path root, CloudKeychain vault, const Clock& clock)
    : root_(std::move(root)), vault_(std::move(vault)), clock_(&clock) {}

std::filesystem::path CloudRequestStore::fileOf(const std::string& key) const {
    return root_ / (key + std::string(kSealedSuffix));
}

std::string CloudRequestStore::recordKey(const ModelRequest& request, const CloudBinding& binding) {
    const std::string lines =
        canonicalIdentifier(binding.userId).string() + "\n" + canonicalIdentifier(binding.deviceId).string() + "\n" +
        canonicalIdentifier(binding.workspaceId).string() + "\n" + rawValue(request.purpose) + "\n" +
        request.operationID + "\n" + request.sourceVersion + "\n" + (request.repair ? "1" : "0");
    return ModelRequest::digest(lines);
}

CloudJournalRecord CloudRequestStore::prepare(const ModelRequest& request, const CloudBinding& binding) {
    std::lock_guard lock(mutex_);
    Call call(*this);
    const std::string key = recordKey(request, binding);
    const Uuid consentId = canonicalIdentifier(binding.consent);
    if (auto stored = call.load(key)) {
        if (stored->consentId != consentId || stored->promptVersion != request.promptVersion)
            throw CloudServiceError::authorizationChanged();
        if (stored->createdAt < clock_->now().addingSeconds(-kContentLifetimeSeconds)) {
            stored->prompt.reset();
            stored->result.reset();
            stored->phase = journal_phase::kTombstone;
            call.save(*stored);
        }
        return *stored;
    }

    CloudJournalRecord record;
    record.key = key;
    if (const auto& repair = request.repair) {
        const bool memoryPurpose =
            request.purpose == ModelPurpose::memoryTenMinutes || request.purpose == ModelPurpose::memorySixHours;
        const auto repairConsent = Uuid::parse(repair->consentId);
        if (!memoryPurpose || repair->sourceVersion != request.sourceVersion || repairConsent != consentId)
            throw CloudServiceError::authorizationChanged();
        record.intentId = canonicalIdentifier(repair->intentId);
        record.parentJobId = canonicalIdentifier(repair->parentJobId);
        record.attemptIndex = 1;
    } else {
        record.intentId = Uuid::random();
    }
    record.userId = canonicalIdentifier(binding.userId);
    record.deviceId = canonicalIdentifier(binding.deviceId);
    record.workspaceId = canonicalIdentifier(binding.workspaceId);
    record.consentId = consentId;
    record.purpose = request.purpose;
    record.sourceVersion = request.sourceVersion;
    record.promptVersion = request.promptVersion;
    record.prompt = request.prompt;
    record.createdAt = clock_->now().truncatedToSeconds();
    record.phase = journal_phase::kPrepared;
    call.save(record);
    sweepWhenDue();
    return record;
}

std::optional<CloudJournalRecord> CloudRequestStore::load(const std::string& key) {
    std::lock_guard lock(mutex_);
    return Call(*this).load(key);
}

void CloudRequestStore::save(const CloudJournalRecord& record) {
    std::lock_guard lock(mutex_);
    Call(*this).save(record);
    sweepWhenDue();
}

CloudJournalListing CloudRequestStore::records() {
    std::lock_guard lock(mutex_);
    Call call(*this);
    return listing(call);
}

CloudJournalListing CloudRequestStore::listing(Call& call) {
    CloudJournalListing listing;
    const std::vector<std::string> names = sealedNames(root_);
    // A whole listing under the lock is the index afresh, once it got past the key.
    const bool usable = names.empty() || call.keyIsUsable();
    entries_.clear();
    openCounts_.clear();
    unreadable_.clear();
    removed_.clear();
    keyMissing_ = false;
    indexed_ = true;
    if (names.empty()) return listing;
    if (!usable) {
        listing.needsReset = true;
        listing.skippedFiles = names.size();
        keyMissing_ = true;
        for (const std::string& name : names) unreadable_.insert(stemOf(name));
        journalLog().error("Request journal key unavailable; " + std::to_string(names.size()) +
                           " sealed records left unopened");
        return listing;
    }
    for (const std::string& name : names) {
        try {
            if (auto record = call.load(stemOf(name))) {
                index(record->key, *record);
                listing.records.push_back(std::move(*record));
            }
        } catch (const CloudServiceError&) {
            ++listing.skippedFiles;
            unreadable_.insert(stemOf(name));
            journalLog().error("Request journal record skipped: " + privateValue(name));
        }
    }
    return listing;
}

void CloudRequestStore::ensureIndexed() {
    std::lock_guard build(building_);
    std::vector<std::string> names;
    std::optional<SecretBytes> key;
    {
        std::lock_guard lock(mutex_);
        if (indexed_) return;
        names = sealedNames(root_);
        key = key_;
    }
    // Read and opened without the lock: saves, loads and clearing go on meanwhile.
    if (!key && !names.empty()) {
        auto item = vault_.read(kKeyItemName);
        if (item && item->size() == kKeyBytes) key = std::move(item);
    }
    std::map<std::string, CloudJournalRecord> read;
    std::vector<std::string> failed;
    for (const std::string& name : names) {
        const std::string stem = stemOf(name);
        try {
            if (!isJournalRecordKey(stem)) throw CloudServiceError::recoveryUnavailable();
            if (auto box = readFileIfExists(fileOf(stem))) read.emplace(stem, openRecord(key, std::move(*box), stem));
        } catch (const std::exception&) {
            failed.push_back(stem);
        }
    }

    std::lock_guard lock(mutex_);
    if (indexed_) return;  // a whole listing ran meanwhile
    if (key && !key_) key_ = key;
    keyMissing_ = !key && !names.empty();
    // What changed since the files were read is in the index already and wins.
    for (const auto& [stem, record] : read) {
        if (!entries_.contains(stem) && !removed_.contains(stem) && !unreadable_.contains(stem)) index(stem, record);
    }
    for (const std::string& stem : failed) {
        if (!entries_.contains(stem) && !removed_.contains(stem)) unreadable_.insert(stem);
    }
    if (!failed.empty())
        journalLog().error("Request journal: " + std::to_string(failed.size()) + " sealed records cannot be opened");
    indexed_ = true;
    removed_.clear();
    sweep();
}

void CloudRequestStore::index(const std::string& key, const std::optional<CloudJournalRecord>& record) {
    if (const auto found = entries_.find(key); found != entries_.end()) {
        if (found->second.open) {
            const auto count = openCounts_.find(found->second.scope);
            if (count != openCounts_.end() && --count->second == 0) openCounts_.erase(count);
        }
        entries_.erase(found);
    }
    unreadable_.erase(key);
    // Removals matter only to an index still being built from older reads.
    if (!record) {
        if (!indexed_) removed_.insert(key);
        return;
    }
    removed_.erase(key);
    Entry entry;
    entry.scope = CloudJournalScope{record->userId, record->deviceId, record->workspaceId};
    entry.open = record->isOpen();
    entry.pendingAck = record->pendingAck && !record->isTombstone();
    entry.removable = record->isTombstone() || !record->isOpen();
    entry.createdAt = record->createdAt;
    if (entry.open) ++openCounts_[entry.scope];
    entries_.emplace(key, entry);
}

void CloudRequestStore::removeRecordFile(const std::string& stem) {
    fs::remove(fileOf(stem));
    index(stem, std::nullopt);
}

void CloudRequestStore::sweep() {
    const Timestamp now = clock_->now();
    lastSweep_ = now;
    const Timestamp cutoff = now.addingSeconds(-kFinishedRetentionSeconds);
    std::vector<std::string> expired;
    for (const auto& [key, entry] : entries_) {
        if (entry.removable && entry.createdAt < cutoff) expired.push_back(key);
    }
    size_t kept = 0;
    for (const std::string& key : expired) {
        try {
            removeRecordFile(key);
        } catch (const std::exception&) {
            ++kept;  // tried again at the next sweep
        }
    }
    if (kept > 0) journalLog().error("Request journal: " + std::to_string(kept) + " expired records not removed");
}

void CloudRequestStore::sweepWhenDue() {
    if (indexed_ && (!lastSweep_ || clock_->now().secondsSince(*lastSweep_) >= kSweepIntervalSeconds)) sweep();
}

CloudJournalCount CloudRequestStore::openRequests(const std::optional<CloudJournalScope>& scope) {
    ensureIndexed();
    std::lock_guard lock(mutex_);
    CloudJournalCount count;
    count.needsReset = keyMissing_ && !unreadable_.empty();
    if (!unreadable_.empty()) return count;
    count.open = 0;
    if (scope) {
        if (const auto found = openCounts_.find(*scope); found != openCounts_.end()) count.open = found->second;
    }
    return count;
}

std::vector<CloudJournalRecord> CloudRequestStore::pendingAcknowledgements() {
    ensureIndexed();
    std::lock_guard lock(mutex_);
    Call call(*this);
    std::vector<std::string> keys;
    for (const auto& [key, entry] : entries_) {
        if (entry.pendingAck) keys.push_back(key);
    }
    std::vector<CloudJournalRecord> pending;
    for (const std::string& key : keys) {
        try {
            if (auto record = call.load(key)) pending.push_back(std::move(*record));
        } catch (const CloudServiceError&) {
            // Unreadable now: the other statuses still go out.
        }
    }
    return pending;
}

void CloudRequestStore::clearContent(const Uuid& userId) {
    std::lock_guard lock(mutex_);
    Call call(*this);
    // Never waits for a build that may be running: a whole listing here is the index afresh.
    if (!indexed_) (void)listing(call);
    std::vector<std::string> keys;
    for (const auto& [key, entry] : entries_) {
        if (entry.scope.userId == userId) keys.push_back(key);
    }
    for (const std::string& key : keys) {
        auto record = call.load(key);
        if (!record) {
            index(key, std::nullopt);
            continue;
        }
        record->prompt.reset();
        record->result.reset();
        record->pendingAck.reset();
        record->phase = journal_phase::kTombstone;
        call.save(*record);
    }
    // Nothing can tell whose these are, and nothing can open them again: they go.
    const std::vector<std::string> unreadable(unreadable_.begin(), unreadable_.end());
    for (const std::string& stem : unreadable) removeRecordFile(stem);
    if (!unreadable.empty()) {
        keyMissing_ = false;
        journalLog().notice("Request journal: " + std::to_string(unreadable.size()) + " unreadable records removed");
    }
    // Files a reset moved aside are as unreadable, and as much the user's.
    const std::vector<fs::path> orphaned = orphanedFolders(root_);
    for (const fs::path& folder : orphaned) fs::remove_all(folder);
    if (!orphaned.empty())
        journalLog().notice("Request journal: " + std::to_string(orphaned.size()) + " set-aside folders removed");
}

void CloudRequestStore::finishAcknowledgement(const std::string& key, const std::string& status) {
    std::lock_guard lock(mutex_);
    Call call(*this);
    auto record = call.load(key);
    if (!record || record->pendingAck != status || record->isTombstone()) return;
    record->pendingAck.reset();
    call.save(*record);
}

bool CloudRequestStore::needsReset() {
    std::lock_guard lock(mutex_);
    Call call(*this);
    return !sealedNames(root_).empty() && !call.keyIsUsable();
}

std::optional<std::filesystem::path> CloudRequestStore::resetOrphanedRecords() {
    std::lock_guard lock(mutex_);
    Call call(*this);
    const std::vector<std::string> names = sealedNames(root_);
    if (names.empty() || call.keyIsUsable()) return std::nullopt;

    const std::string stem = std::string(kOrphanedPrefix) + compactUTC(clock_->now());
    fs::path folder = root_ / stem;
    for (int n = 2; fs::exists(folder); ++n) folder = root_ / (stem + "-" + std::to_string(n));
    createPrivateDirectories(folder);
    for (const std::string& name : names) fs::rename(root_ / name, folder / name);
    entries_.clear();
    openCounts_.clear();
    unreadable_.clear();
    removed_.clear();
    keyMissing_ = false;
    indexed_ = true;
    journalLog().notice("Request journal reset; " + std::to_string(names.size()) + " sealed records moved aside");
    return folder;
}

}  // namespace quenby
