#include "QuenbyCore/memory/store/MemoryStore.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <set>
#include <fcntl.h>
#include <fstream>
#include <thread>
#include <sys/stat.h>

#include "QuenbyCore/foundation/FileIO.h"
#include "QuenbyCore/foundation/UnicodeText.h"
#include "support/DeepJSON.h"
#include "support/TempDir.h"

namespace quenby {
namespace {

namespace fs = std::filesystem;
using G = MemoryGranularity;

const Timestamp kStart = *parseISO8601("2024-05-01T09:20:00Z");

Uuid idWithPrefix(const char* prefix) {
    std::string text = std::string(prefix) + "0000-0000-4000-8000-000000000000";
    return *Uuid::parse(text.substr(0, 36));
}

struct Recipe {
    Uuid id = Uuid::random();
    G granularity = G::tenMinutes;
    Timestamp start = kStart;
    std::optional<Timestamp> end;
    std::string title = "Title";
    std::string description = "Description";
    std::vector<std::string> applications = {"Mail"};
    std::string markdown = "Body";
    std::vector<Uuid> sourceMemoryIDs = {};
    std::vector<std::string> sourceMemoryPaths = {};
};

MemoryResource make(const Recipe& s) {
    MemoryResource::Fields f;
    f.id = s.id;
    f.createdAt = kStart.addingSeconds(700);
    f.windowStartedAt = s.start;
    f.windowEndedAt = s.end.value_or(s.start.addingSeconds(duration(s.granularity)));
    f.granularity = s.granularity;
    f.providerID = "agent";
    f.eventCount = 3;
    f.title = s.title;
    f.description = s.description;
    f.applications = s.applications;
    f.markdown = s.markdown;
    f.sourceMemoryIDs = s.sourceMemoryIDs;
    f.sourceMemoryPaths = s.sourceMemoryPaths;
    return MemoryResource(f);
}

mode_t modeOf(const fs::path& p) {
    struct stat st {};
    EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
    return st.st_mode & 0777;
}

std::vector<std::string> ids(const std::vector<MemoryResource>& memories) {
    std::vector<std::string> out;
    for (const auto& m : memories) out.push_back(m.id().string());
    return out;
}

class FakeAuthorization : public MemoryCommitAuthorization {
public:
    struct Changed : std::runtime_error {
        Changed() : std::runtime_error("authorization changed") {}
    };
    struct AlreadyApplied : std::runtime_error {
        AlreadyApplied() : std::runtime_error("already applied") {}
    };

    bool valid = true;
    std::optional<std::string> key;
    std::set<std::string>* committed = nullptr;

    void withValidity(const std::function<void()>& body) const override {
        if (!valid) throw Changed();
        if (key && committed->contains(*key)) throw AlreadyApplied();
        body();
        if (key) committed->insert(*key);
    }
    bool isSameAuthorization(const MemoryCommitAuthorization& other) const override { return &other == this; }
};

class MemoryStoreTest : public ::testing::Test {
protected:
    testing::TempDir temp;
    fs::path root = temp / "memories";
    NotificationCenter center;
    std::vector<std::string> posts;
    NotificationCenter::Subscription subscription = center.addObserver(
        notifications::memoryStoreDidChange, [this](const Notification& n) { posts.push_back(n.object); });
    MemoryStore store{root, center};

    std::string indexText() { return readFile(store.indexURL()); }
    std::vector<MemoryResource> everything() { return store.loadInferenceCatalog(); }
};

TEST_F(MemoryStoreTest, FirstSaveCreatesThePrivateFolder) {
    const auto m = make({});
    store.save(m);

    EXPECT_EQ(posts, std::vector<std::string>{root.string()});
    EXPECT_EQ(readFile(store.instructionsURL()), MemoryStore::instructionsText());
    EXPECT_EQ(readFile(store.resourceURL(m)), m.documentMarkdown());
    EXPECT_EQ(ids(everything()), ids({m}));
    EXPECT_EQ(store.loadRecentPreviews(400), std::vector<MemoryPreview>{MemoryPreview(m)});
    EXPECT_EQ(parseJSON(indexText()).size(), 1u);
    EXPECT_NE(indexText().find("\"title\" : \"Title\""), std::string::npos) << "pretty, sorted index";

    for (const auto& dir : {root, store.resourcesURL()}) EXPECT_EQ(modeOf(dir), 0700u) << dir;
    for (const auto& file : {store.indexURL(), store.previewIndexURL(), store.instructionsURL(), store.resourceURL(m)})
        EXPECT_EQ(modeOf(file), 0600u) << file;
}

TEST_F(MemoryStoreTest, SavingTheSameIdReplacesItsEntry) {
    const auto first = make({.title = "Old"});
    store.save(first);
    auto f = first.fields();
    f.title = "New";
    const MemoryResource second(f);
    store.save(second);
    const auto all = everything();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].title(), "New");
    EXPECT_EQ(readFile(store.resourceURL(second)), second.documentMarkdown());
}

TEST_F(MemoryStoreTest, DisplacementWithinHalfASecond) {
    struct Case {
        const char* name;
        double startDelta, endDelta;
        G granularity;
        bool displaced;
    };
    const Case cases[] = {
        {"same window", 0, 0, G::tenMinutes, true},
        {"start 0.4 s later", 0.4, 0, G::tenMinutes, true},
        {"end 0.49 s earlier", 0, -0.49, G::tenMinutes, true},
        {"start exactly 0.5 s later", 0.5, 0, G::tenMinutes, false},
        {"end exactly 0.5 s later", 0, 0.5, G::tenMinutes, false},
        {"other granularity", 0, 0, G::sixHours, false},
    };
    for (const auto& c : cases) {
        store.clearAll();
        const auto old = make({.id = idWithPrefix("AAAA")});
        store.save(old);
        const Timestamp start = kStart.addingSeconds(c.startDelta);
        const Timestamp end = kStart.addingSeconds(600 + c.endDelta);
        const auto fresh = make({.id = idWithPrefix("BBBB"), .granularity = c.granularity, .start = start, .end = end});
        store.save(fresh);

        const auto all = store.windows(G::tenMinutes).size() + store.windows(G::sixHours).size();
        EXPECT_EQ(all, c.displaced ? 1u : 2u) << c.name;
        EXPECT_EQ(fs::exists(store.resourceURL(old)), !c.displaced) << c.name;
        EXPECT_TRUE(fs::exists(store.resourceURL(fresh))) << c.name;
        EXPECT_EQ(store.loadRecentPreviews(10).size(), all) << c.name;
    }
}

TEST_F(MemoryStoreTest, CitedDocumentsOfDisplacedMemoriesAreKept) {
    for (bool byPath : {false, true}) {
        store.clearAll();
        const auto child = make({.id = idWithPrefix("AAAA")});
        Recipe rollup{.granularity = G::sixHours, .start = *parseISO8601("2024-05-01T06:00:00Z")};
        if (byPath) rollup.sourceMemoryPaths = {store.resourceURL(child).string()};
        else rollup.sourceMemoryIDs = {child.id()};
        store.save(child);
        store.save(make(rollup));
        const auto replacement = make({.id = idWithPrefix("BBBB")});
        store.save(replacement);

        EXPECT_EQ(store.windows(G::tenMinutes).size(), 1u);
        EXPECT_EQ(store.loadRecent(10, G::tenMinutes)[0].id(), replacement.id());
        EXPECT_TRUE(fs::exists(store.resourceURL(child))) << "cited by " << (byPath ? "path" : "id");
    }
}

TEST_F(MemoryStoreTest, StoreOrderPutsTheLongerWindowFirst) {
    const auto ten = make({.granularity = G::tenMinutes, .start = kStart});
    const auto six = make({.granularity = G::sixHours, .start = kStart});
    const auto later = make({.granularity = G::tenMinutes, .start = kStart.addingSeconds(600)});
    store.save(ten);
    store.save(later);
    store.save(six);
    const std::vector<std::string> expected{later.id().string(), six.id().string(), ten.id().string()};
    EXPECT_EQ(ids(everything()), expected);
    std::vector<std::string> previewIDs;
    for (const auto& p : json::decodeValue<std::vector<MemoryPreview>>(parseJSON(readFile(store.previewIndexURL())), "p"))
        previewIDs.push_back(p.id.string());
    EXPECT_EQ(previewIDs, expected);
}

TEST_F(MemoryStoreTest, ClearAllRemovesTheFolderAndAlwaysPosts) {
    store.clearAll();
    EXPECT_EQ(posts.size(), 1u);
    store.save(make({}));
    store.clearAll();
    EXPECT_FALSE(fs::exists(root));
    EXPECT_EQ(posts.size(), 3u);
    EXPECT_TRUE(everything().empty());
}

TEST_F(MemoryStoreTest, InstructionsAreWrittenOnlyWhenMissing) {
    store.save(make({}));
    writeFileAtomically(store.instructionsURL(), "mine");
    store.save(make({.start = kStart.addingSeconds(600)}));
    EXPECT_EQ(readFile(store.instructionsURL()), "mine");
    fs::remove(store.instructionsURL());
    store.loadRecent(1);
    EXPECT_EQ(readFile(store.instructionsURL()), MemoryStore::instructionsText());
}

TEST_F(MemoryStoreTest, AnUnreadableIndexIsNeverOverwritten) {
    store.save(make({}));
    writeFileAtomically(store.indexURL(), "[{\"id\": 1}");
    const std::string preview = readFile(store.previewIndexURL());
    const auto m = make({.start = kStart.addingSeconds(600)});
    posts.clear();

    try {
        store.save(m);
        FAIL() << "save succeeded over a broken index";
    } catch (const MemoryStoreError& e) {
        EXPECT_EQ(e.code(), MemoryStoreError::Code::unreadableIndex);
    }
    EXPECT_FALSE(fs::exists(store.resourceURL(m))) << "no document that no index lists";
    EXPECT_EQ(indexText(), "[{\"id\": 1}");
    EXPECT_EQ(readFile(store.previewIndexURL()), preview);
    EXPECT_TRUE(posts.empty());
    EXPECT_THROW(store.loadInferenceCatalog(), MemoryStoreError);
    EXPECT_THROW(store.search("x", {G::tenMinutes}, 5), MemoryStoreError);
    EXPECT_EQ(store.loadRecentPreviews(5).size(), 1u) << "a readable preview index needs no memory index";
    EXPECT_TRUE(store.memories(kStart, G::tenMinutes, 0).empty()) << "limit 0 reads nothing";
}

TEST_F(MemoryStoreTest, SavesUnderACloudAuthorization) {
    std::set<std::string> committed;
    FakeAuthorization authorization;
    authorization.committed = &committed;
    authorization.key = "result-1";

    store.save(make({}), &authorization);
    EXPECT_EQ(everything().size(), 1u);
    const std::string before = indexText();

    EXPECT_THROW(store.save(make({.start = kStart.addingSeconds(600)}), &authorization),
                 FakeAuthorization::AlreadyApplied);
    authorization.key = "result-2";
    authorization.valid = false;
    EXPECT_THROW(store.save(make({.start = kStart.addingSeconds(1200)}), &authorization), FakeAuthorization::Changed);
    EXPECT_EQ(indexText(), before);
    EXPECT_EQ(posts.size(), 1u);
    EXPECT_EQ(fs::directory_iterator(store.resourcesURL())->path().filename(),
              everything()[0].resourceFilename());
}

TEST_F(MemoryStoreTest, TamperedFileNamesNeverLeaveTheFolder) {
    store.save(make({}));
    // Sentinels where a path built from the tampered names would point.
    writeFileAtomically(root / "x", "keep");
    createPrivateDirectories(store.resourcesURL() / "a");
    writeFileAtomically(store.resourcesURL() / "a" / "b", "keep");

    Json index = Json::array();
    const char* tampered[] = {"../x", "/etc/passwd", "a/b"};
    for (size_t i = 0; i < 3; ++i) {
        Json j = memoryResourceToJSON(make({.id = Uuid::random(), .start = kStart.addingSeconds(600.0 * (i + 1))}));
        j["resourceFilename"] = tampered[i];
        index.push_back(j);
    }
    writeFileAtomically(store.indexURL(), encodePretty(index));

    for (const auto& m : everything()) {
        EXPECT_EQ(store.resourceURL(m).parent_path(), store.resourcesURL());
        EXPECT_EQ(m.resourceFilename(), MemoryResource::makeFilename(m.windowStartedAt(), m.id(), m.granularity()));
    }
    // Displace all three: removal may only touch the names made inside the folder.
    for (size_t i = 0; i < 3; ++i) store.save(make({.start = kStart.addingSeconds(600.0 * (i + 1))}));
    EXPECT_EQ(readFile(root / "x"), "keep");
    EXPECT_EQ(readFile(store.resourcesURL() / "a" / "b"), "keep");
    EXPECT_TRUE(fs::exists("/etc/passwd"));
    EXPECT_EQ(everything().size(), 3u);
}

TEST_F(MemoryStoreTest, LoadsWithoutAFolder) {
    EXPECT_TRUE(store.loadInferenceCatalog().empty());
    EXPECT_TRUE(store.load(kStart, kStart.addingSeconds(600)).empty());
    EXPECT_FALSE(store.workReviewAvailableStart());
    EXPECT_FALSE(store.existing(G::tenMinutes, kStart, kStart.addingSeconds(600)));
    EXPECT_FALSE(store.memory(kStart, G::tenMinutes));
    EXPECT_FALSE(fs::exists(root));
    EXPECT_TRUE(store.loadRecentPreviews(10).empty());
    EXPECT_TRUE(store.loadRecent(10).empty());
    EXPECT_TRUE(store.search("x", {G::tenMinutes}, 10).empty());
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(root)) names.push_back(e.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"instructions.md"});
}

TEST_F(MemoryStoreTest, SystemSessionMemoriesAreLeftOutOfLoads) {
    const auto login = make({.start = kStart, .applications = {"COM.APPLE.LOGINWINDOW"}});
    const auto mixed = make({.start = kStart.addingSeconds(600), .applications = {"com.apple.loginwindow", "Mail"}});
    const auto none = make({.start = kStart.addingSeconds(1200), .applications = {}});
    for (const auto& m : {login, mixed, none}) store.save(m);

    const std::vector<std::string> admitted{none.id().string(), mixed.id().string()};
    EXPECT_EQ(ids(store.loadRecent(10)), admitted);
    EXPECT_EQ(store.loadRecentPreviews(10).size(), 2u);
    EXPECT_EQ(store.loadInferenceCatalog().size(), 2u);
    EXPECT_EQ(store.search("", {G::tenMinutes}, 10).size(), 2u);
    EXPECT_EQ(store.workReviewAvailableStart(), mixed.windowStartedAt());
    EXPECT_TRUE(store.existing(G::tenMinutes, kStart.addingSeconds(0.3), kStart.addingSeconds(600)));
    EXPECT_EQ(store.windows(G::tenMinutes).size(), 3u);
}

TEST_F(MemoryStoreTest, PeriodLoadsAndLimits) {
    const Timestamp from = kStart, to = kStart.addingSeconds(1800);
    const auto before = make({.start = from.addingSeconds(-600)});          // ends exactly at from
    const auto first = make({.start = from});                                 // on the lower bound
    const auto last = make({.start = to.addingSeconds(-600)});                // ends exactly at to
    const auto after = make({.start = to.addingSeconds(-300), .end = to.addingSeconds(300)});
    for (const auto& m : {last, before, after, first}) store.save(m);

    EXPECT_EQ(ids(store.load(from, to)), ids({first, last}));
    EXPECT_EQ(ids(store.loadWorkReview(from, to)), ids({first, last}));
    EXPECT_EQ(ids(store.memories(to, G::tenMinutes, 2)), ids({last, first}));
    EXPECT_EQ(store.memory(from, G::tenMinutes)->id(), before.id());
    EXPECT_TRUE(store.loadRecentPreviews(-1).empty());
    EXPECT_EQ(store.loadRecent(2).size(), 2u);
}

TEST_F(MemoryStoreTest, ABuiltPreviewIndexIsWrittenOnce) {
    store.save(make({}));
    fs::remove(store.previewIndexURL());
    EXPECT_EQ(store.loadRecentPreviews(10).size(), 1u);
    EXPECT_TRUE(fs::exists(store.previewIndexURL()));
}

TEST_F(MemoryStoreTest, AnotherInstanceSeesEveryWrite) {
    MemoryStore reader(root, center);
    store.save(make({}));
    EXPECT_EQ(reader.loadInferenceCatalog().size(), 1u);
    store.save(make({.start = kStart.addingSeconds(600)}));
    EXPECT_EQ(reader.loadInferenceCatalog().size(), 2u);
    store.clearAll();
    EXPECT_TRUE(reader.loadInferenceCatalog().empty());
}

TEST_F(MemoryStoreTest, TheCatalogRevisionMovesOnlyWhenTheIndexChanges) {
    MemoryStore reader(root, center);
    const auto steady = [&](const char* when) {
        const uint64_t revision = reader.catalogRevision();
        reader.loadInferenceCatalog();
        reader.windows(MemoryGranularity::tenMinutes);
        EXPECT_EQ(reader.catalogRevision(), revision) << when;
        return revision;
    };
    uint64_t last = steady("no index yet");
    store.save(make({}));
    EXPECT_NE(steady("after another instance's save"), last);
    last = reader.catalogRevision();
    reader.save(make({.start = kStart.addingSeconds(600)}));
    EXPECT_NE(steady("after its own save"), last);
    last = reader.catalogRevision();
    store.clearAll();
    EXPECT_NE(steady("after the history was cleared"), last);
}

// A store can name the windows its own writes touched since a revision, and
// cannot once another writer replaced the index.
TEST_F(MemoryStoreTest, CatalogChangesNameTheWindowsOfOwnWrites) {
    const auto window = [](const MemoryResource& m) {
        return MemoryWindow{m.granularity(), m.windowStartedAt(), m.windowEndedAt()};
    };
    const uint64_t empty = store.catalogRevision();
    const auto first = make({});
    store.save(first);
    const uint64_t one = store.catalogRevision();
    auto changes = store.catalogChangesSince(empty);
    ASSERT_TRUE(changes);
    EXPECT_EQ(changes->revision, one);
    EXPECT_EQ(changes->windows, std::vector<MemoryWindow>{window(first)});
    EXPECT_EQ(store.catalogChangesSince(one)->windows, std::vector<MemoryWindow>{});

    // The same id in a new window, then a displacement: every window a memory left or entered.
    auto moved = first.fields();
    moved.windowStartedAt = kStart.addingSeconds(3600);
    moved.windowEndedAt = kStart.addingSeconds(4200);
    store.save(MemoryResource(moved));
    const auto displacing = make({.start = kStart.addingSeconds(3600.2)});
    store.save(displacing);
    changes = store.catalogChangesSince(one);
    ASSERT_TRUE(changes);
    EXPECT_EQ(changes->revision, store.catalogRevision());
    // The displacing memory's window as stored: to whole seconds.
    const MemoryWindow movedWindow = window(MemoryResource(moved));
    const std::vector<MemoryWindow> touched{movedWindow, movedWindow, movedWindow, window(first)};
    EXPECT_EQ(changes->windows, touched);

    MemoryStore(root, center).save(make({.start = kStart.addingSeconds(7200)}));
    EXPECT_FALSE(store.catalogChangesSince(one));
    EXPECT_FALSE(store.catalogChangesSince(empty));
}

TEST_F(MemoryStoreTest, ConcurrentSavesLoseNoEntry) {
    auto saveMany = [this](int offset) {
        for (int i = 0; i < 15; ++i) store.save(make({.start = kStart.addingSeconds(600.0 * (offset + 2 * i))}));
    };
    std::thread a(saveMany, 0), b(saveMany, 1);
    a.join();
    b.join();
    EXPECT_EQ(everything().size(), 30u);
    EXPECT_EQ(store.loadRecentPreviews(100).size(), 30u);
    EXPECT_EQ(posts.size(), 30u);
}

TEST_F(MemoryStoreTest, SearchScores) {
    const auto six = make({.granularity = G::sixHours, .start = kStart, .title = "Deploy notes",
                           .description = "x", .markdown = "y"});
    const auto ten = make({.start = kStart.addingSeconds(600), .title = "deploy", .description = "x",
                           .markdown = "y"});
    const auto other = make({.start = kStart.addingSeconds(1200), .title = "Other"});
    for (const auto& m : {six, ten, other}) store.save(m);
    const std::set<G> both{G::tenMinutes, G::sixHours};

    const auto hits = store.search("  DEPLOY ", both, 10);
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_EQ(hits[0].id(), six.id());
    EXPECT_EQ(hits[0].score, 29);
    EXPECT_EQ(hits[0].matchingTerms, std::vector<std::string>{"deploy"});
    EXPECT_EQ(hits[1].score, 28);
    EXPECT_EQ(store.search("deploy", {G::tenMinutes}, 10).size(), 1u);

    EXPECT_TRUE(MemoryStore::searchTerms("what did i do").empty());
    EXPECT_TRUE(store.search("what did i do", both, 10).empty());

    const auto empty = store.search(" \n", both, 2);
    ASSERT_EQ(empty.size(), 2u);
    EXPECT_EQ(empty[0].id(), other.id());
    EXPECT_EQ(empty[0].score, 0);
    EXPECT_TRUE(empty[0].matchingTerms.empty());
}

TEST_F(MemoryStoreTest, EqualScoresPreferTheLaterWindowEnd) {
    const auto earlier = make({.start = kStart, .title = "Mail triage"});
    const auto later = make({.start = kStart.addingSeconds(600), .title = "Mail triage"});
    store.save(later);
    store.save(earlier);
    const auto hits = store.search("triage", {G::tenMinutes}, 10);
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_EQ(hits[0].id(), later.id());
    EXPECT_EQ(hits[0].score, hits[1].score);
}

// Loads hand out memories that share their fields with the store's cached
// index: what a load returns must equal what was saved, field by field, on a
// first read, from the cache, and after the file changes on disk, and what a
// caller holds must not change with the file.
TEST_F(MemoryStoreTest, ALoadedCatalogEqualsWhatWasStored) {
    std::vector<MemoryResource> saved;
    for (int i = 0; i < 3; ++i) {
        MemoryResource::Fields f = make({.start = kStart.addingSeconds(600.0 * i),
                                         .title = "项目 " + std::to_string(i),
                                         .description = "Reviewed \"notes\" / plans",
                                         .applications = {"Mail", "Code"},
                                         .markdown = "## 进展\nline " + std::to_string(i),
                                         .sourceMemoryIDs = {Uuid::random()},
                                         .sourceMemoryPaths = {"/m/" + std::to_string(i) + ".md"}})
                                        .fields();
        f.suggestion = MemorySuggestion{"app", "Notes", "打开"};
        f.sourceEventIDs = {Uuid::random(), Uuid::random()};
        f.sourceSegmentPaths = {"/seg/" + std::to_string(i) + ".jsonl"};
        f.workActivities = std::vector<MemoryWorkActivity>{MemoryWorkActivity("Plan", "Wrote it", f.sourceEventIDs)};
        saved.emplace_back(f);
        store.save(saved.back());
    }
    const std::vector<MemoryResource> expected{saved[2], saved[1], saved[0]};  // store order
    // By their stored form as well, so the check does not rest on operator== alone.
    auto stored = [](const std::vector<MemoryResource>& memories) {
        std::vector<std::string> out;
        for (const auto& m : memories) out.push_back(encodeCompact(memoryResourceToJSON(m)));
        return out;
    };

    MemoryStore reader(root, center);
    const auto cold = reader.loadInferenceCatalog();
    EXPECT_EQ(cold, expected);
    EXPECT_EQ(stored(cold), stored(expected));
    const auto cached = reader.loadInferenceCatalog();
    EXPECT_EQ(cached, expected);
    EXPECT_EQ(stored(cached), stored(expected));
    EXPECT_EQ(reader.loadRecent(10), expected);
    EXPECT_EQ(reader.load(kStart, kStart.addingSeconds(1800)), (std::vector<MemoryResource>{saved[0], saved[1], saved[2]}));
    EXPECT_EQ(reader.existing(G::tenMinutes, kStart, kStart.addingSeconds(600)), saved[0]);
    const auto hits = reader.search("项目", {G::tenMinutes}, 10);
    ASSERT_EQ(hits.size(), 3u);
    for (const auto& hit : hits) EXPECT_NE(std::find(saved.begin(), saved.end(), hit.memory), saved.end());

    // The file is replaced behind the reader: by hand, then by the writer.
    Json index = parseJSON(indexText());
    index[1]["title"] = "Changed by hand";
    index[1]["markdown"] = "  New body  ";
    writeFileAtomically(store.indexURL(), encodePretty(index));
    const auto edited = reader.loadInferenceCatalog();
    ASSERT_EQ(edited.size(), 3u);
    EXPECT_EQ(edited[1].title(), "Changed by hand");
    EXPECT_EQ(edited[1].markdown(), "New body");
    EXPECT_EQ(edited[0], expected[0]);
    EXPECT_EQ(edited[2], expected[2]);
    EXPECT_EQ(cold, expected) << "a loaded catalog does not change with the file";
    EXPECT_EQ(stored(cold), stored(expected));

    auto f = saved[0].fields();
    f.title = "Changed by the writer";
    store.save(MemoryResource(f));
    const auto rewritten = reader.loadInferenceCatalog();
    ASSERT_EQ(rewritten.size(), 3u);
    EXPECT_EQ(rewritten[2].title(), "Changed by the writer");
    EXPECT_EQ(rewritten[1].title(), "Changed by hand");
    EXPECT_EQ(edited[1].title(), "Changed by hand");
    EXPECT_EQ(cached, expected);
}

// The writer keeps what it wrote as its parsed index: its loads equal a fresh
// reader's, and it does not read the file it has just written again (shown by
// bytes swapped in place behind it, keeping the file's identity).
TEST_F(MemoryStoreTest, TheWriterKeepsWhatItWroteAsItsIndex) {
    auto spaced = make({.start = kStart}).fields();
    spaced.title = std::string(99, 't') + "  tail";  // the cut falls on a blank
    spaced.description = std::string(299, 'd') + " tail";
    const std::vector<MemoryResource> saves{
        MemoryResource(spaced),
        make({.start = kStart.addingSeconds(600), .applications = {"com.apple.loginwindow"}}),
        make({.granularity = G::sixHours, .start = kStart}),
        make({.start = kStart.addingSeconds(1200)}),
        make({.start = kStart.addingSeconds(1200.2), .title = "displaces the one before"}),
    };
    for (const auto& m : saves) {
        store.save(m);
        MemoryStore reader(root, center);
        EXPECT_EQ(store.loadInferenceCatalog(), reader.loadInferenceCatalog());
        EXPECT_EQ(store.loadRecent(10), reader.loadRecent(10));
        EXPECT_EQ(store.windows(G::tenMinutes), reader.windows(G::tenMinutes));
    }
    ASSERT_EQ(store.loadInferenceCatalog().size(), 3u);

    const auto expected = store.loadInferenceCatalog();
    struct stat before {};
    ASSERT_EQ(::stat(store.indexURL().c_str(), &before), 0);
    {
        std::ofstream out(store.indexURL(), std::ios::binary | std::ios::in | std::ios::out);
        out << std::string(static_cast<size_t>(before.st_size), ' ');
    }
    const timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, store.indexURL().c_str(), times, 0), 0);
    EXPECT_EQ(store.loadInferenceCatalog(), expected);
    EXPECT_THROW(MemoryStore(root, center).loadInferenceCatalog(), MemoryStoreError);
}

// A save copies the elements it keeps from the two index files it wrote
// before. Both files stay what encoding the whole lists gives, through
// replacements and displacements, and also after the index was changed in
// place behind the store's back with its identity kept: the store then writes
// what it holds, never a mix of the two.
TEST_F(MemoryStoreTest, ASaveCopiesOnlyTheElementsOfTheFilesItWrote) {
    auto expectWholeFiles = [&](const std::string& step) {
        SCOPED_TRACE(step);
        for (const fs::path& file : {store.indexURL(), store.previewIndexURL()}) {
            const std::string text = readFile(file);
            EXPECT_EQ(encodePretty(parseJSON(text)), text) << file;
        }
        MemoryStore reader(root, center);
        EXPECT_EQ(store.loadInferenceCatalog(), reader.loadInferenceCatalog());
        std::vector<MemoryPreview> previews;
        for (const auto& m : store.loadRecent(100)) previews.emplace_back(m);
        EXPECT_EQ(reader.loadRecentPreviews(100), previews);
    };
    const MemoryResource kept = make({.start = kStart, .title = "kept"});
    store.save(kept);
    store.save(make({.start = kStart.addingSeconds(1200)}));
    store.save(make({.granularity = G::sixHours, .start = kStart}));
    expectWholeFiles("new memories");
    store.save(make({.id = kept.id(), .start = kStart, .title = "replaced"}));
    store.save(make({.start = kStart.addingSeconds(1200.2), .title = "displaces"}));
    expectWholeFiles("a replacement and a displacement");
    ASSERT_EQ(store.loadInferenceCatalog().size(), 3u);

    // The same size, inode and time, another text.
    std::string text = readFile(store.indexURL());
    const size_t at = text.find("\"replaced\"");
    ASSERT_NE(at, std::string::npos);
    text.replace(at, 10, "\"REPLACED\"");
    struct stat before {};
    ASSERT_EQ(::stat(store.indexURL().c_str(), &before), 0);
    {
        std::ofstream out(store.indexURL(), std::ios::binary | std::ios::in | std::ios::out);
        out << text;
    }
    const timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, store.indexURL().c_str(), times, 0), 0);
    store.save(make({.start = kStart.addingSeconds(2400)}));
    expectWholeFiles("after a change in place");
    EXPECT_EQ(readFile(store.indexURL()).find("REPLACED"), std::string::npos);
}

// The index is read by taking its parsed records apart; a broken record still
// fails the load with the message that names it.
TEST_F(MemoryStoreTest, AnUnreadableRecordIsNamedInTheError) {
    store.save(make({}));
    Json index = parseJSON(indexText());
    index.push_back(index[0]);
    index[1]["sourceSegmentPaths"] = {"/a", 3};
    writeFileAtomically(store.indexURL(), encodePretty(index));
    try {
        store.loadInferenceCatalog();
        FAIL() << "a broken record was read";
    } catch (const MemoryStoreError& e) {
        EXPECT_EQ(e.code(), MemoryStoreError::Code::unreadableIndex);
        EXPECT_EQ(std::string(e.what()), MemoryStoreError::describe(MemoryStoreError::Code::unreadableIndex) +
                                             " (index.json[1].sourceSegmentPaths[1]: expected a string)");
    }
}

// An index nested too deep to copy is unreadable as malformed text is, and is
// left as it is.
TEST_F(MemoryStoreTest, AnIndexNestedTooDeepIsUnreadable) {
    store.save(make({}));
    std::string index = indexText();
    index.insert(index.find('{') + 1, "\"detail\":" + quenby::testing::nestedArrays() + ",");
    writeFileAtomically(store.indexURL(), index);
    try {
        store.loadInferenceCatalog();
        FAIL() << "the deep index was read";
    } catch (const MemoryStoreError& e) {
        EXPECT_EQ(e.code(), MemoryStoreError::Code::unreadableIndex);
        const std::string unreadable = MemoryStoreError::describe(MemoryStoreError::Code::unreadableIndex);
        EXPECT_TRUE(std::string(e.what()).starts_with(unreadable + " (malformed JSON: ")) << e.what();
    }
    EXPECT_THROW(store.save(make({.start = kStart.addingSeconds(600)})), MemoryStoreError);
    EXPECT_TRUE(indexText() == index);
}

TEST(MemoryStoreSearchTerms, Terms) {
    EXPECT_EQ(MemoryStore::searchTerms("项目a进展"), (std::vector<std::string>{"目进", "进展", "项目", "项目a进展"}));
    // Han characters pair up across spaces; only the whole-word stop words go.
    EXPECT_EQ(MemoryStore::searchTerms("我 在 做什么 review, x"),
              (std::vector<std::string>{"review", "做什", "在做", "我在"}));
    std::string many;
    for (char c = 'a'; c <= 't'; ++c) many += std::string(2, c) + " ";
    const auto terms = MemoryStore::searchTerms(many);
    ASSERT_EQ(terms.size(), 16u);
    EXPECT_EQ(terms.front(), "aa");
    EXPECT_EQ(terms.back(), "pp");
}

TEST_F(MemoryStoreTest, RepairsRepliesStoredAsText) {
    const auto base = make({});
    Json stored = memoryResourceToJSON(base);
    stored["title"] = "Activity May 1, 2024 at 9:20 AM";
    stored["description"] = "```json";
    stored["markdown"] = "```json\n{\"title\":\"Fixed\",\"description\":\"Fixed description\",\"body\":\"Fixed body\"}\n```";
    createPrivateDirectories(store.resourcesURL());
    writeFileAtomically(store.indexURL(), encodePretty(Json::array({stored})));
    Json preview = stored;
    preview.erase("markdown");
    writeFileAtomically(store.previewIndexURL(), encodePretty(Json::array({preview})));

    const auto previews = store.loadRecentPreviews(10);
    ASSERT_EQ(previews.size(), 1u);
    EXPECT_EQ(previews[0].title, "Fixed");
    EXPECT_EQ(previews[0].description, "Fixed description");
    const std::string document = readFile(store.resourcesURL() / base.resourceFilename());
    EXPECT_NE(document.find("Fixed body"), std::string::npos);
    EXPECT_NE(indexText().find("\"title\" : \"Fixed\""), std::string::npos);
    EXPECT_NE(readFile(store.previewIndexURL()).find("Fixed description"), std::string::npos);
    EXPECT_TRUE(posts.empty());
}

}  // namespace
}  // namespace quenby
