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

Uuid canonicalIdentifier(const std::string& text) {
    auto parsed = Uuid::parse(text);
    if (!parsed) throw CloudServiceError::authorizationChanged();
    return *parsed;
}

// "20261216T153000Z": the reset's time, safe in a folder name.
std::string compactUTC(Timestamp t) {
    std::string text = formatISO8601(t);
    std::erase_if(text, [](char c) { return c == '-' || c == ':'; });
    return text;
}

}  // namespace

// One store call: reads the key item at most once and shares it between the
// loads and saves of the call.
class CloudRequestStore::Call {
public:
    explicit Call(CloudRequestStore& store) : store_(store) {}

    // The item as read; a keychain failure is kept and thrown again on use.
    const std::optional<SecretBytes>& keyItem() {
        if (!itemRead_) {
            itemRead_ = true;
            try {
                item_ = store_.vault_.read(kKeyItemName);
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
            if (!keyIsUsable()) throw CloudServiceError::recoveryUnavailable();
            const auto plaintext = open(*keyItem(), std::move(*box), key);
            if (!plaintext) throw CloudServiceError::recoveryUnavailable();
            return decodeJSON<CloudJournalRecord>(*plaintext);
        } catch (const std::exception&) {
            // The file, the key and the decoding error are all the same to the caller.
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
    }

private:
    // The key to seal with; made when there is none and no sealed file could
    // need the old one. A replaced item was no usable key.
    const SecretBytes& sealingKey() {
        if (keyIsUsable()) return *item_;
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
        item_ = std::move(key);
        return *item_;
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
    return record;
}

std::optional<CloudJournalRecord> CloudRequestStore::load(const std::string& key) {
    std::lock_guard lock(mutex_);
    return Call(*this).load(key);
}

void CloudRequestStore::save(const CloudJournalRecord& record) {
    std::lock_guard lock(mutex_);
    Call(*this).save(record);
}

CloudJournalListing CloudRequestStore::records() {
    std::lock_guard lock(mutex_);
    Call call(*this);
    return listing(call);
}

CloudJournalListing CloudRequestStore::listing(Call& call) {
    CloudJournalListing listing;
    const std::vector<std::string> names = sealedNames(root_);
    if (names.empty()) return listing;
    if (!call.keyIsUsable()) {
        listing.needsReset = true;
        listing.skippedFiles = names.size();
        journalLog().error("Request journal key unavailable; " + std::to_string(names.size()) +
                           " sealed records left unopened");
        return listing;
    }
    for (const std::string& name : names) {
        try {
            if (auto record = call.load(name.substr(0, name.size() - kSealedSuffix.size())))
                listing.records.push_back(std::move(*record));
        } catch (const CloudServiceError&) {
            ++listing.skippedFiles;
            journalLog().error("Request journal record skipped: " + privateValue(name));
        }
    }
    return listing;
}

void CloudRequestStore::clearContent(const Uuid& userId) {
    std::lock_guard lock(mutex_);
    Call call(*this);
    for (CloudJournalRecord& record : listing(call).records) {
        if (record.userId != userId) continue;
        record.prompt.reset();
        record.result.reset();
        record.pendingAck.reset();
        record.phase = journal_phase::kTombstone;
        call.save(record);
    }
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

    const std::string stem = "orphaned-" + compactUTC(clock_->now());
    fs::path folder = root_ / stem;
    for (int n = 2; fs::exists(folder); ++n) folder = root_ / (stem + "-" + std::to_string(n));
    createPrivateDirectories(folder);
    for (const std::string& name : names) fs::rename(root_ / name, folder / name);
    journalLog().notice("Request journal reset; " + std::to_string(names.size()) + " sealed records moved aside");
    return folder;
}

}  // namespace quenby
