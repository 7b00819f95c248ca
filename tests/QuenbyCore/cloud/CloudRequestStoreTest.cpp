#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <map>
#include <thread>
#include <vector>

#include "QuenbyCore/agents/CloudServiceError.h"
#include "QuenbyCore/cloud/CloudRecordTestSupport.h"
#include "QuenbyCore/cloud/CloudRequestStore.h"
#include "QuenbyCore/foundation/FileIO.h"
#include "support/FakeSecretStore.h"
#include "support/TempDir.h"

namespace quenby {
namespace {

namespace fs = std::filesystem;
using quenby::testing::FakeSecretStore;
using quenby::testing::TempDir;
using Case = CloudServiceError::Case;

constexpr const char* kService = "ambrel-cloud-test";
constexpr const char* kUser = "6F1C2A7E-0B41-4C55-9A3D-3E2F10A4B6C1";
constexpr const char* kOtherUser = "0A6D7C1E-2F34-4B5A-8C9D-1E2F3A4B5C6D";
constexpr const char* kDevice = "C3D4E5F6-A7B8-4C9D-8E0F-112233445566";
constexpr const char* kWorkspace = "9B8A7C6D-5E4F-4A3B-9C2D-1E0F9A8B7C6D";
constexpr const char* kConsent = "1A2B3C4D-2222-4333-8444-5555555555EF";
constexpr const char* kOtherConsent = "AAAAAAAA-BBBB-4CCC-8DDD-EEEEEEEEEEEE";

CloudBinding binding(const std::string& user = kUser) {
    CloudBinding b;
    b.userId = user;
    b.deviceId = kDevice;
    b.workspaceId = kWorkspace;
    b.consent = kConsent;
    b.maximumPromptBytes = 100'000;
    return b;
}

ModelRequest request(const std::string& operation = "memory-0900") {
    ModelRequest r;
    r.purpose = ModelPurpose::memoryTenMinutes;
    r.operationID = operation;
    r.sourceVersion = "source-7";
    r.prompt = "Summarise the last ten minutes.";
    r.promptVersion = "prompt-3";
    return r;
}

CloudRepairContext repairOf(const ModelRequest& r) {
    return {"3C1D5E7F-9A8B-4C6D-8E2F-0A1B2C3D4E5F", "7E6D5C4B-3A29-4817-8F6E-5D4C3B2A1908", r.sourceVersion, kConsent};
}

// The case of the CloudServiceError `call` threw, or nullopt when it threw none.
std::optional<Case> thrownCase(const std::function<void()>& call) {
    try {
        call();
    } catch (const CloudServiceError& e) {
        return e.errorCase();
    }
    return std::nullopt;
}

// Every file under `folder` with its bytes, by path relative to it.
std::map<std::string, std::string> filesUnder(const fs::path& folder) {
    std::map<std::string, std::string> files;
    if (!fs::exists(folder)) return files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file()) files[fs::relative(entry.path(), folder).string()] = readFile(entry.path());
    }
    return files;
}

mode_t permissionsOf(const fs::path& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0);
    return st.st_mode & 0777;
}

class CloudRequestStoreTest : public ::testing::Test {
protected:
    fs::path root() const { return temp_ / "cloud" / "requests"; }
    fs::path fileOf(const std::string& key) const { return root() / (key + ".gcm"); }
    std::optional<SecretBytes> item() const {
        const auto found = secrets_.items.find({kService, CloudRequestStore::kKeyItemName});
        if (found == secrets_.items.end()) return std::nullopt;
        return found->second;
    }
    void setKeyItem(SecretBytes bytes) { secrets_.items[{kService, CloudRequestStore::kKeyItemName}] = bytes; }
    void removeKeyItem() { secrets_.items.erase({kService, CloudRequestStore::kKeyItemName}); }

    // A stored record in `phase`, holding a result and a pending acknowledgement.
    CloudJournalRecord storedRecord(const ModelRequest& r, const CloudBinding& b, const char* phase) {
        CloudJournalRecord record = store_.prepare(r, b);
        record.jobId = Uuid::parse("5A4B3C2D-1E0F-4A9B-8C7D-6E5F4A3B2C1D");
        record.phase = phase;
        record.result = "The reply text.";
        record.pendingAck = "applied";
        store_.save(record);
        return record;
    }

    // Another store of the same journal and keychain, as the next run of the program has.
    CloudRequestStore reopened() { return CloudRequestStore(root(), CloudKeychain(kService, secrets_), clock_); }

    TempDir temp_;
    FakeSecretStore secrets_;
    ManualClock clock_;
    CloudRequestStore store_{root(), CloudKeychain(kService, secrets_), clock_};
};

TEST_F(CloudRequestStoreTest, RecordKeysFollowTheAccountOperationSourceAndAttemptButNotThePrompt) {
    const ModelRequest base = request();
    const std::string baseKey = CloudRequestStore::recordKey(base, binding());
    // The seven lines, joined by line feeds: a stored journal is found again
    // only while this form stays the same.
    EXPECT_EQ(baseKey, sha256Hex(std::string(kUser) + "\n" + kDevice + "\n" + kWorkspace +
                                 "\nmemory_10m\nmemory-0900\nsource-7\n0"));
    EXPECT_TRUE(isJournalRecordKey(baseKey));

    const struct {
        const char* change;
        std::function<void(ModelRequest&, CloudBinding&)> apply;
        bool sameKey;
    } cases[] = {
        {"prompt text", [](ModelRequest& r, CloudBinding&) { r.prompt = "Another prompt."; }, true},
        {"prompt version", [](ModelRequest& r, CloudBinding&) { r.promptVersion = "prompt-4"; }, true},
        {"consent", [](ModelRequest&, CloudBinding& b) { b.consent = kOtherConsent; }, true},
        {"identifiers in lower case",
         [](ModelRequest&, CloudBinding& b) {
             b.userId = "6f1c2a7e-0b41-4c55-9a3d-3e2f10a4b6c1";
             b.workspaceId = "9b8a7c6d-5e4f-4a3b-9c2d-1e0f9a8b7c6d";
         },
         true},
        {"operation", [](ModelRequest& r, CloudBinding&) { r.operationID = "memory-0910"; }, false},
        {"source version", [](ModelRequest& r, CloudBinding&) { r.sourceVersion = "source-8"; }, false},
        {"purpose", [](ModelRequest& r, CloudBinding&) { r.purpose = ModelPurpose::memorySixHours; }, false},
        {"workspace", [](ModelRequest&, CloudBinding& b) { b.workspaceId = kOtherConsent; }, false},
        {"device", [](ModelRequest&, CloudBinding& b) { b.deviceId = kOtherConsent; }, false},
        {"user", [](ModelRequest&, CloudBinding& b) { b.userId = kOtherUser; }, false},
        {"repair", [](ModelRequest& r, CloudBinding&) { r.repair = repairOf(r); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.change);
        ModelRequest r = base;
        CloudBinding b = binding();
        c.apply(r, b);
        EXPECT_EQ(CloudRequestStore::recordKey(r, b) == baseKey, c.sameKey);
    }
}

TEST_F(CloudRequestStoreTest, OnlySixtyFourLowerCaseHexDigitsNameAFile) {
    const std::string valid(64, 'a');
    const struct {
        std::string key;
        bool accepted;
    } cases[] = {
        {valid, true},
        {"0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef", true},
        {std::string(64, 'A'), false},
        {std::string(63, 'a'), false},
        {std::string(65, 'a'), false},
        {"", false},
        {std::string(63, 'a') + "g", false},
        {"../" + std::string(61, 'a'), false},
        {std::string(60, 'a') + ".gcm", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(isJournalRecordKey(c.key), c.accepted);
        CloudJournalRecord record = store_.prepare(request(), binding());
        record.key = c.key;
        EXPECT_EQ(thrownCase([&] { store_.save(record); }),
                  c.accepted ? std::nullopt : std::optional(Case::recoveryUnavailable));
        EXPECT_EQ(thrownCase([&] { (void)store_.load(c.key); }),
                  c.accepted ? std::nullopt : std::optional(Case::recoveryUnavailable));
    }
    // Nothing but the two valid keys and the prepared record was written, and nothing outside the folder.
    EXPECT_EQ(filesUnder(temp_.path()).size(), 3u);
}

TEST_F(CloudRequestStoreTest, TheSameRequestTwiceIsOneRecordInOnePrivateFile) {
    const CloudJournalRecord first = store_.prepare(request(), binding());
    clock_.advance(60);
    ModelRequest again = request();
    again.prompt = "The same operation with a rebuilt prompt.";
    const CloudJournalRecord second = store_.prepare(again, binding());

    EXPECT_EQ(second, first);
    EXPECT_EQ(first.phase, journal_phase::kPrepared);
    EXPECT_EQ(first.prompt, request().prompt);
    EXPECT_EQ(first.attemptIndex, 0);
    EXPECT_EQ(first.createdAt, clock_.now().addingSeconds(-60).truncatedToSeconds());
    EXPECT_EQ(first.consentId, Uuid::parse(kConsent));
    EXPECT_EQ(store_.load(first.key), first);

    const auto files = filesUnder(root());
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files.begin()->first, first.key + ".gcm");
    // Nonce, the sealed JSON, tag: nothing of the record in the clear.
    EXPECT_EQ(files.begin()->second.size(), 12 + encodeJSON(first).size() + 16);
    EXPECT_EQ(files.begin()->second.find("Summarise"), std::string::npos);
    EXPECT_EQ(permissionsOf(fileOf(first.key)), 0600u);
    EXPECT_EQ(permissionsOf(root()), 0700u);
    ASSERT_TRUE(item());
    EXPECT_EQ(item()->size(), 32u);
}

TEST_F(CloudRequestStoreTest, ARecordFileUnderAnotherKeysNameDoesNotOpen) {
    const CloudJournalRecord a = store_.prepare(request("op-a"), binding());
    const CloudJournalRecord b = store_.prepare(request("op-b"), binding());
    fs::copy_file(fileOf(a.key), fileOf(b.key), fs::copy_options::overwrite_existing);

    EXPECT_EQ(thrownCase([&] { (void)store_.load(b.key); }), Case::recoveryUnavailable);
    EXPECT_EQ(thrownCase([&] { (void)store_.prepare(request("op-b"), binding()); }), Case::recoveryUnavailable);
    EXPECT_EQ(store_.load(a.key), a);
}

TEST_F(CloudRequestStoreTest, AMissingFolderIsAnEmptyJournalAndIsNotCreatedByReading) {
    EXPECT_EQ(store_.records(), CloudJournalListing{});
    EXPECT_EQ(store_.load(std::string(64, 'a')), std::nullopt);
    EXPECT_FALSE(store_.needsReset());
    EXPECT_FALSE(fs::exists(root()));
    EXPECT_EQ(secrets_.reads, 0);
}

TEST_F(CloudRequestStoreTest, ARecordOlderThanADayComesBackAsATombstone) {
    const struct {
        double age;
        bool tombstone;
    } cases[] = {{86'399, false}, {86'400, false}, {86'401, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.age);
        const ModelRequest r = request("op-" + std::to_string(c.age));
        const CloudJournalRecord stored = storedRecord(r, binding(), "applied");
        clock_.advance(c.age);
        const CloudJournalRecord again = store_.prepare(r, binding());
        if (c.tombstone) {
            CloudJournalRecord expected = stored;
            expected.prompt.reset();
            expected.result.reset();
            expected.phase = journal_phase::kTombstone;
            EXPECT_EQ(again, expected) << "pendingAck and the identifiers stay";
        } else {
            EXPECT_EQ(again, stored);
        }
        EXPECT_EQ(store_.load(stored.key), again);
        clock_.advance(-c.age);
    }
}

TEST_F(CloudRequestStoreTest, AnotherConsentOrPromptVersionIsRefusedBeforeTheAgeIsLookedAt) {
    const struct {
        const char* change;
        std::function<void(ModelRequest&, CloudBinding&)> apply;
    } changes[] = {
        {"consent", [](ModelRequest&, CloudBinding& b) { b.consent = kOtherConsent; }},
        {"prompt version", [](ModelRequest& r, CloudBinding&) { r.promptVersion = "prompt-4"; }},
    };
    storedRecord(request(), binding(), "received");
    const auto before = filesUnder(root());
    for (const double age : {0.0, 86'401.0}) {
        for (const auto& c : changes) {
            SCOPED_TRACE(std::string(c.change) + " after " + std::to_string(age));
            clock_.advance(age);
            ModelRequest r = request();
            CloudBinding b = binding();
            c.apply(r, b);
            EXPECT_EQ(thrownCase([&] { (void)store_.prepare(r, b); }), Case::authorizationChanged);
            EXPECT_EQ(filesUnder(root()), before);
            clock_.advance(-age);
        }
    }
}

TEST_F(CloudRequestStoreTest, ARepairMustFitItsRequestAndConsent) {
    const struct {
        const char* name;
        std::function<void(ModelRequest&)> apply;
        bool accepted;
    } cases[] = {
        {"ten-minute memory", [](ModelRequest&) {}, true},
        {"six-hour memory", [](ModelRequest& r) { r.purpose = ModelPurpose::memorySixHours; }, true},
        {"active work", [](ModelRequest& r) { r.purpose = ModelPurpose::activeWork; }, false},
        {"history question", [](ModelRequest& r) { r.purpose = ModelPurpose::historyQuery; }, false},
        {"other source", [](ModelRequest& r) { r.repair->sourceVersion = "source-6"; }, false},
        {"other consent", [](ModelRequest& r) { r.repair->consentId = kOtherConsent; }, false},
        {"consent in lower case", [](ModelRequest& r) { r.repair->consentId = "1a2b3c4d-2222-4333-8444-5555555555ef"; },
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ModelRequest r = request(std::string("repair-") + c.name);
        r.repair = repairOf(r);
        c.apply(r);
        if (!c.accepted) {
            EXPECT_EQ(thrownCase([&] { (void)store_.prepare(r, binding()); }), Case::authorizationChanged);
            EXPECT_FALSE(fs::exists(fileOf(CloudRequestStore::recordKey(r, binding()))));
            continue;
        }
        const CloudJournalRecord record = store_.prepare(r, binding());
        EXPECT_EQ(record.attemptIndex, 1);
        EXPECT_EQ(record.intentId, Uuid::parse(r.repair->intentId));
        EXPECT_EQ(record.parentJobId, Uuid::parse(r.repair->parentJobId));
    }
}

TEST_F(CloudRequestStoreTest, OnlyATombstoneIsSavedOverATombstone) {
    CloudJournalRecord record = storedRecord(request(), binding(), "accepted");
    record.phase = journal_phase::kTombstone;
    record.prompt.reset();
    record.result.reset();
    store_.save(record);
    const auto tombstone = filesUnder(root());

    CloudJournalRecord revived = record;
    revived.phase = "accepted";
    revived.result = "written back";
    EXPECT_EQ(thrownCase([&] { store_.save(revived); }), Case::authorizationChanged);
    EXPECT_EQ(filesUnder(root()), tombstone);

    record.pendingAck.reset();
    EXPECT_EQ(thrownCase([&] { store_.save(record); }), std::nullopt);
    EXPECT_EQ(store_.load(record.key), record);
}

TEST_F(CloudRequestStoreTest, FinishingAnAcknowledgementDropsOnlyTheMatchingPendingStatus) {
    const struct {
        const char* phase;
        const char* status;
        bool dropped;
    } cases[] = {
        {"applied", "applied", true},
        {"applied", "not_applied", false},
        {"tombstone", "applied", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.phase) + " " + c.status);
        const CloudJournalRecord stored =
            storedRecord(request(std::string("ack-") + c.phase + c.status), binding(), c.phase);
        const auto before = filesUnder(root());
        store_.finishAcknowledgement(stored.key, c.status);
        CloudJournalRecord expected = stored;
        if (c.dropped) expected.pendingAck.reset();
        EXPECT_EQ(store_.load(stored.key), expected);
        if (!c.dropped) {
            EXPECT_EQ(filesUnder(root()), before);
        }
    }
    EXPECT_EQ(thrownCase([&] { store_.finishAcknowledgement(std::string(64, 'e'), "applied"); }), std::nullopt);
}

TEST_F(CloudRequestStoreTest, ClearingAUserTombstonesItsRecordsRemovesUnreadableFilesAndLeavesOthersAsTheyWere) {
    const CloudJournalRecord mine = storedRecord(request("mine-1"), binding(), "received");
    const CloudJournalRecord prepared = store_.prepare(request("mine-2"), binding());
    const CloudJournalRecord theirs = storedRecord(request("theirs"), binding(kOtherUser), "received");
    // Files no key opens: too short, the right length of zeros, sealed under
    // another key, and a name that is no record key.
    writeFileAtomically(fileOf(std::string(64, '1')), "short");
    writeFileAtomically(fileOf(std::string(64, '2')), std::string(40, '\0'));
    {
        FakeSecretStore elsewhere;
        CloudRequestStore other(temp_ / "elsewhere", CloudKeychain(kService, elsewhere), clock_);
        const CloudJournalRecord foreign = other.prepare(request("foreign"), binding());
        fs::copy_file(temp_ / "elsewhere" / (foreign.key + ".gcm"), fileOf(foreign.key));
    }
    writeFileAtomically(root() / "notes.gcm", "not a record");
    auto before = filesUnder(root());

    const CloudJournalListing listing = store_.records();
    EXPECT_EQ(listing.records.size(), 3u);
    EXPECT_EQ(listing.skippedFiles, 4u);
    EXPECT_FALSE(listing.needsReset);
    EXPECT_EQ(filesUnder(root()), before);

    store_.clearContent(Uuid::parse(kUser).value());
    for (const CloudJournalRecord& record : {mine, prepared}) {
        CloudJournalRecord expected = record;
        expected.prompt.reset();
        expected.result.reset();
        expected.pendingAck.reset();
        expected.phase = journal_phase::kTombstone;
        EXPECT_EQ(store_.load(record.key), expected);
        before.erase(record.key + ".gcm");
    }
    // What nothing can open may hold the user's content: it goes.
    for (const auto& [name, bytes] : before) {
        if (name != theirs.key + ".gcm") {
            EXPECT_FALSE(fs::exists(root() / name)) << name;
        }
    }
    auto after = filesUnder(root());
    after.erase(mine.key + ".gcm");
    after.erase(prepared.key + ".gcm");
    EXPECT_EQ(after, (std::map<std::string, std::string>{{theirs.key + ".gcm", before.at(theirs.key + ".gcm")}}))
        << "another user's record is untouched";
    EXPECT_EQ(store_.load(theirs.key), theirs);
    EXPECT_EQ(store_.records().skippedFiles, 0u);

    // Sign-out again: the tombstones are saved again and nothing is revived.
    store_.clearContent(Uuid::parse(kUser).value());
    EXPECT_EQ(store_.load(mine.key)->phase, journal_phase::kTombstone);
}

TEST_F(CloudRequestStoreTest, ALostKeyLeavesEverySealedFileAsItIsAndMakesNoNewKey) {
    const CloudJournalRecord record = storedRecord(request(), binding(), "received");
    removeKeyItem();
    const int writes = secrets_.writes;
    const auto before = filesUnder(root());
    CloudRequestStore store = reopened();

    EXPECT_EQ(thrownCase([&] { (void)store.load(record.key); }), Case::recoveryUnavailable);
    EXPECT_EQ(thrownCase([&] { store.save(record); }), Case::recoveryUnavailable);
    EXPECT_EQ(thrownCase([&] { (void)store.prepare(request("new operation"), binding()); }),
              Case::recoveryUnavailable);
    EXPECT_EQ(thrownCase([&] { (void)store.prepare(request(), binding()); }), Case::recoveryUnavailable);
    const CloudJournalListing listing = store.records();
    EXPECT_TRUE(listing.records.empty());
    EXPECT_EQ(listing.skippedFiles, 1u);
    EXPECT_TRUE(listing.needsReset);
    EXPECT_TRUE(store.needsReset());
    const CloudJournalCount count = store.openRequests(std::nullopt);
    EXPECT_TRUE(count.needsReset);
    EXPECT_EQ(count.open, std::nullopt);
    EXPECT_EQ(secrets_.writes, writes);
    EXPECT_FALSE(item());
    EXPECT_EQ(filesUnder(root()), before);

    // Clearing content removes what nobody can open any more, and still makes no key.
    EXPECT_EQ(thrownCase([&] { store.clearContent(record.userId); }), std::nullopt);
    EXPECT_EQ(filesUnder(root()), (std::map<std::string, std::string>{}));
    EXPECT_FALSE(store.needsReset());
    EXPECT_EQ(secrets_.writes, writes);
    EXPECT_FALSE(item());
}

// The store keeps the key it read: the key item going away while the program
// runs is found by the next run, not half-way through this one.
TEST_F(CloudRequestStoreTest, TheKeyItemIsReadOncePerStore) {
    storedRecord(request("a"), binding(), "applied");
    storedRecord(request("b"), binding(), "received");
    const CloudJournalRecord old = storedRecord(request("c"), binding(), "received");
    clock_.advance(86'401);
    const struct {
        const char* call;
        std::function<void(CloudRequestStore&)> run;
    } cases[] = {
        {"prepare of a new request", [&](CloudRequestStore& s) { (void)s.prepare(request("d"), binding()); }},
        {"prepare that tombstones", [&](CloudRequestStore& s) { (void)s.prepare(request("c"), binding()); }},
        {"load", [&](CloudRequestStore& s) { (void)s.load(old.key); }},
        {"save over a file", [&](CloudRequestStore& s) { s.save(*s.load(old.key)); }},
        {"records", [&](CloudRequestStore& s) { EXPECT_EQ(s.records().records.size(), 4u); }},
        {"open requests", [&](CloudRequestStore& s) { (void)s.openRequests(std::nullopt); }},
        {"pending acknowledgements", [&](CloudRequestStore& s) { (void)s.pendingAcknowledgements(); }},
        {"finishAcknowledgement", [&](CloudRequestStore& s) { s.finishAcknowledgement(old.key, "applied"); }},
        {"clearContent", [&](CloudRequestStore& s) { s.clearContent(old.userId); }},
        {"needsReset", [&](CloudRequestStore& s) { (void)s.needsReset(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.call);
        CloudRequestStore store = reopened();
        const int reads = secrets_.reads;
        c.run(store);
        EXPECT_EQ(secrets_.reads - reads, 1) << "the first call reads it";
        for (const auto& again : cases) again.run(store);
        EXPECT_EQ(secrets_.reads - reads, 1) << "later calls do not";
    }
}

TEST_F(CloudRequestStoreTest, WithoutSealedFilesTheFirstSaveMakesTheKey) {
    // An item that is no 256-bit key seals nothing that could be lost while no
    // sealed file exists.
    const std::optional<SecretBytes> items[] = {std::nullopt, SecretBytes(31, 7), SecretBytes(33, 7), SecretBytes{}};
    for (const auto& initial : items) {
        SCOPED_TRACE(initial ? std::to_string(initial->size()) + " bytes" : "no item");
        TempDir temp;
        FakeSecretStore secrets;
        if (initial) secrets.items[{kService, CloudRequestStore::kKeyItemName}] = *initial;
        CloudRequestStore store(temp / "requests", CloudKeychain(kService, secrets), clock_);
        EXPECT_FALSE(store.needsReset());
        const CloudJournalRecord record = store.prepare(request(), binding());
        EXPECT_EQ(secrets.items.at({kService, CloudRequestStore::kKeyItemName}).size(), 32u);
        EXPECT_EQ(store.load(record.key), record);
        EXPECT_TRUE(fs::exists(temp / "requests" / (record.key + ".gcm")));
    }
}

TEST_F(CloudRequestStoreTest, AKeyOfTheWrongLengthBesideSealedFilesNeedsAReset) {
    for (const size_t length : {0u, 16u, 31u, 33u, 64u}) {
        SCOPED_TRACE(length);
        TempDir temp;
        FakeSecretStore secrets;
        CloudRequestStore store(temp / "requests", CloudKeychain(kService, secrets), clock_);
        const CloudJournalRecord record = store.prepare(request(), binding());
        secrets.items[{kService, CloudRequestStore::kKeyItemName}] = SecretBytes(length, 1);
        const auto before = filesUnder(temp / "requests");

        CloudRequestStore next(temp / "requests", CloudKeychain(kService, secrets), clock_);
        EXPECT_TRUE(next.needsReset());
        EXPECT_TRUE(next.records().needsReset);
        EXPECT_EQ(thrownCase([&] { (void)next.load(record.key); }), Case::recoveryUnavailable);
        EXPECT_EQ(thrownCase([&] { (void)next.prepare(request("other"), binding()); }), Case::recoveryUnavailable);
        EXPECT_EQ(secrets.items.at({kService, CloudRequestStore::kKeyItemName}).size(), length);
        EXPECT_EQ(filesUnder(temp / "requests"), before);
    }
}

TEST_F(CloudRequestStoreTest, ALockedKeychainFailsEachCallAsItsFileDecides) {
    const CloudJournalRecord record = storedRecord(request(), binding(), "received");
    CloudJournalRecord tombstone = record;
    tombstone.phase = journal_phase::kTombstone;
    CloudJournalRecord fresh = record;
    fresh.key = std::string(64, 'f');
    const auto before = filesUnder(root());
    secrets_.readFailure = secret_status::kLocked;
    CloudRequestStore store = reopened();

    const struct {
        const char* call;
        std::function<void()> run;
        Case expected;
    } cases[] = {
        {"load", [&] { (void)store.load(record.key); }, Case::recoveryUnavailable},
        {"prepare", [&] { (void)store.prepare(request(), binding()); }, Case::recoveryUnavailable},
        {"save over a file", [&] { store.save(record); }, Case::recoveryUnavailable},
        {"save of a new file", [&] { store.save(fresh); }, Case::keychain},
        {"save of a tombstone", [&] { store.save(tombstone); }, Case::keychain},
        {"records", [&] { (void)store.records(); }, Case::keychain},
        {"clearContent", [&] { store.clearContent(record.userId); }, Case::keychain},
        {"finishAcknowledgement", [&] { store.finishAcknowledgement(record.key, "applied"); },
         Case::recoveryUnavailable},
        {"needsReset", [&] { (void)store.needsReset(); }, Case::keychain},
        {"resetOrphanedRecords", [&] { (void)store.resetOrphanedRecords(); }, Case::keychain},
        {"openRequests", [&] { (void)store.openRequests(std::nullopt); }, Case::keychain},
        {"pendingAcknowledgements", [&] { (void)store.pendingAcknowledgements(); }, Case::keychain},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.call);
        EXPECT_EQ(thrownCase(c.run), c.expected);
    }
    EXPECT_EQ(filesUnder(root()), before);
    try {
        (void)store.records();
    } catch (const CloudServiceError& e) {
        EXPECT_EQ(e.keychainStatus(), secret_status::kLocked);
    }
}

TEST_F(CloudRequestStoreTest, CallsFromManyThreadsRunOneAtATime) {
    // The same request from several workers: one record, one file, one key.
    std::vector<CloudJournalRecord> seen(8);
    {
        std::vector<std::jthread> workers;
        for (size_t i = 0; i < seen.size(); ++i)
            workers.emplace_back([&, i] { seen[i] = store_.prepare(request(), binding()); });
    }
    for (const CloudJournalRecord& record : seen) EXPECT_EQ(record, seen.front());
    EXPECT_EQ(filesUnder(root()).size(), 1u);
    EXPECT_EQ(secrets_.writes, 1);
}

TEST_F(CloudRequestStoreTest, AResetMovesTheSealedFilesAsideAndTheNextRequestWorks) {
    const CloudJournalRecord a = storedRecord(request("a"), binding(), "received");
    store_.prepare(request("b"), binding());
    const auto sealed = filesUnder(root());

    // Refused while the key opens the files.
    EXPECT_EQ(store_.resetOrphanedRecords(), std::nullopt);
    EXPECT_EQ(filesUnder(root()), sealed);

    removeKeyItem();
    clock_.set(Timestamp::fromWholeUnixSeconds(1'797'430'800));  // 2026-12-16T14:20:00Z
    CloudRequestStore store = reopened();
    const auto folder = store.resetOrphanedRecords();
    ASSERT_TRUE(folder);
    EXPECT_EQ(*folder, root() / "orphaned-20261216T142000Z");
    EXPECT_EQ(permissionsOf(*folder), 0700u);
    EXPECT_EQ(filesUnder(*folder), sealed) << "kept byte for byte";
    EXPECT_FALSE(store.needsReset());
    EXPECT_EQ(store.records(), CloudJournalListing{});
    EXPECT_EQ(store.resetOrphanedRecords(), std::nullopt) << "nothing left to move";

    const CloudJournalRecord again = store.prepare(request("a"), binding());
    EXPECT_NE(again.intentId, a.intentId);
    EXPECT_EQ(again.phase, journal_phase::kPrepared);
    ASSERT_TRUE(item());
    EXPECT_EQ(item()->size(), 32u);
    const CloudJournalListing listing = store.records();
    ASSERT_EQ(listing.records.size(), 1u);
    EXPECT_EQ(listing.records[0], again);
    EXPECT_EQ(listing.skippedFiles, 0u);
    EXPECT_EQ(filesUnder(*folder), sealed);
}

TEST_F(CloudRequestStoreTest, TwoResetsInOneSecondKeepBothFolders) {
    for (int round = 0; round < 2; ++round) {
        reopened().prepare(request(), binding());
        removeKeyItem();
        ASSERT_TRUE(reopened().resetOrphanedRecords());
    }
    const auto kept = filesUnder(root());
    EXPECT_EQ(kept.size(), 2u);
    for (const auto& [path, bytes] : kept) EXPECT_TRUE(path.starts_with("orphaned-")) << path;
}

// The counts and pending acknowledgements come from the index: the same as
// the records say, kept up to date by every save, and the same when a new
// store builds its index from the files.
TEST_F(CloudRequestStoreTest, TheIndexCountsWhatTheRecordsSay) {
    const CloudJournalScope mine{*Uuid::parse(kUser), *Uuid::parse(kDevice), *Uuid::parse(kWorkspace)};
    const CloudJournalScope theirs{*Uuid::parse(kOtherUser), *Uuid::parse(kDevice), *Uuid::parse(kWorkspace)};
    auto expectCounts = [&](CloudRequestStore& store, int64_t open, int64_t other, size_t pending) {
        EXPECT_EQ(store.openRequests(mine).open, open);
        EXPECT_EQ(store.openRequests(theirs).open, other);
        EXPECT_EQ(store.openRequests(std::nullopt).open, 0);
        EXPECT_EQ(store.pendingAcknowledgements().size(), pending);
    };
    expectCounts(store_, 0, 0, 0);
    // Open: prepared, received; finished and acknowledged: applied without a pending status.
    const CloudJournalRecord prepared = store_.prepare(request("p"), binding());
    CloudJournalRecord received = storedRecord(request("r"), binding(), "received");
    CloudJournalRecord applied = storedRecord(request("a"), binding(), "applied");
    storedRecord(request("t"), binding(kOtherUser), "failed");
    // Pending: received and applied carry "applied"; the other user's failed one too.
    expectCounts(store_, 3, 1, 3);
    applied.pendingAck.reset();
    store_.save(applied);
    expectCounts(store_, 2, 1, 2);
    store_.finishAcknowledgement(received.key, "applied");
    expectCounts(store_, 2, 1, 1);
    {
        CloudRequestStore next = reopened();
        expectCounts(next, 2, 1, 1);
    }
    store_.clearContent(*Uuid::parse(kUser));
    expectCounts(store_, 0, 1, 1);
    CloudRequestStore next = reopened();
    expectCounts(next, 0, 1, 1);
    EXPECT_EQ(next.load(prepared.key)->phase, journal_phase::kTombstone);
}

// Finished records and tombstones go a week after they were made; open ones,
// and those still waiting to report their apply status, stay.
TEST_F(CloudRequestStoreTest, FinishedRecordsAndTombstonesAreRemovedAfterTheirRetention) {
    const struct {
        const char* phase;
        bool pendingAck;
        bool removed;
    } cases[] = {
        {"applied", false, true},    {"discarded", false, true},  {"failed", false, true},
        {"cancelled", false, true},  {"tombstone", false, true},  {"tombstone", true, true},
        {"applied", true, false},    {"failed", true, false},     {"prepared", false, false},
        {"submitting", false, false}, {"accepted", false, false}, {"received", false, false},
        {"unknown", false, false},
    };
    std::vector<std::string> keys;
    for (const auto& c : cases) {
        CloudJournalRecord record =
            storedRecord(request(std::string("op-") + c.phase + (c.pendingAck ? "-pending" : "")), binding(), c.phase);
        if (!c.pendingAck) record.pendingAck.reset();
        store_.save(record);
        keys.push_back(record.key);
    }
    const auto retention = CloudRequestStore::kFinishedRetentionSeconds;

    // Not yet: a new store's index keeps them all.
    clock_.advance(retention);
    EXPECT_EQ(reopened().openRequests(std::nullopt).open, 0);
    EXPECT_EQ(filesUnder(root()).size(), std::size(cases));

    // A second more: the next store's index removes the finished ones.
    clock_.advance(1);
    CloudRequestStore next = reopened();
    EXPECT_EQ(next.openRequests(std::nullopt).open, 0);
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(std::string(cases[i].phase) + (cases[i].pendingAck ? " pending" : ""));
        EXPECT_EQ(fs::exists(fileOf(keys[i])), !cases[i].removed);
        if (cases[i].removed) {
            EXPECT_EQ(next.load(keys[i]), std::nullopt);
        }
    }
    // Asked again, a removed request starts afresh.
    const CloudJournalRecord again = next.prepare(request("op-applied"), binding());
    EXPECT_EQ(again.phase, journal_phase::kPrepared);

    // A running store sweeps on its saves, at most once an hour.
    CloudJournalRecord finished = next.prepare(request("later"), binding());
    finished.phase = journal_phase::kFailed;
    next.save(finished);
    clock_.advance(retention + 1);
    next.save(*next.load(again.key));
    EXPECT_FALSE(fs::exists(fileOf(finished.key)));
    EXPECT_TRUE(fs::exists(fileOf(again.key)));
}

TEST_F(CloudRequestStoreTest, RecordsLeaveEmptyOptionalsOutAndRequireTheRest) {
    CloudJournalRecord record = store_.prepare(request(), binding());
    const Json bare = json::encodeValue(record);
    for (const char* absent : {"parentJobId", "jobId", "result", "pendingAck"}) EXPECT_FALSE(bare.contains(absent));
    EXPECT_EQ(bare.at("purpose"), std::string("memory_10m"));
    EXPECT_EQ(bare.at("userId"), std::string(kUser));
    EXPECT_DOUBLE_EQ(bare.at("createdAt").get<double>(), record.createdAt.referenceSeconds());

    record.parentJobId = Uuid::random();
    record.jobId = Uuid::random();
    record.result = "reply";
    record.pendingAck = "not_applied";
    const Json full = json::encodeValue(record);
    EXPECT_EQ(json::decodeValue<CloudJournalRecord>(full, {}), record);
    expectEachRequiredKeyStrict<CloudJournalRecord>(
        full, {"key", "intentId", "attemptIndex", "userId", "deviceId", "workspaceId", "consentId", "purpose",
               "sourceVersion", "promptVersion", "createdAt", "phase"});
}

TEST(CloudJournalRecordTest, OpenWhileUnfinishedOrAwaitingAcknowledgement) {
    const struct {
        const char* phase;
        bool pendingAck;
        bool open;
    } cases[] = {
        {"prepared", false, true},   {"submitting", false, true}, {"accepted", false, true},
        {"received", false, true},   {"unknown", false, true},    {"applied", false, false},
        {"discarded", false, false}, {"failed", false, false},    {"cancelled", false, false},
        {"tombstone", false, false}, {"applied", true, true},     {"tombstone", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.phase) + (c.pendingAck ? " pending" : ""));
        CloudJournalRecord record;
        record.phase = c.phase;
        if (c.pendingAck) record.pendingAck = "applied";
        EXPECT_EQ(record.isOpen(), c.open);
    }
}

}  // namespace
}  // namespace quenby
