// The work-marker record and its store: round trips, ordering, cancellation,
// the guard that runs a commit only over unchanged markers, and records that
// cannot be used.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>

#include "QuenbyCore/foundation/FileIO.h"
#include "QuenbyCore/foundation/Log.h"
#include "QuenbyCore/markers/WorkMarkerStore.h"
#include "support/TempDir.h"

namespace quenby {
namespace {

using markers::WorkMarker;
using markers::WorkMarkerError;
using markers::WorkMarkerStore;

const Uuid kFirst = *Uuid::parse("00000000-0000-0000-0000-0000000000A1");
const Uuid kSecond = *Uuid::parse("00000000-0000-0000-0000-0000000000B2");
const Uuid kThird = *Uuid::parse("00000000-0000-0000-0000-0000000000C3");

WorkMarker markerAt(const Uuid& id, double seconds) {
    return WorkMarker::make(id, Timestamp::fromUnixSeconds(seconds), Timestamp::fromUnixSeconds(seconds + 1),
                            ApplicationContext{"Editor", 42, "org.gnome.TextEditor", false},
                            WindowContext{"notes.txt", "https://u:p@example.com/a?q=1#top", 7}, {Uuid::random()});
}

struct StoreFixture : ::testing::Test {
    quenby::testing::TempDir dir;
    NotificationCenter center;
    WorkMarkerStore store{dir / "work-markers", center};
    int posts = 0;
    NotificationCenter::Subscription subscription =
        center.addObserver(WorkMarkerStore::didChange, [this](const Notification&) { ++posts; });

    void writeRecord(const std::string& name, const std::string& bytes) {
        createPrivateDirectories(store.recordsDirectory());
        writeFileAtomically(store.recordsDirectory() / name, bytes, 0600);
    }
    static WorkMarkerError::Code codeOf(const std::function<void()>& call) {
        try {
            call();
        } catch (const WorkMarkerError& e) {
            return e.code();
        }
        ADD_FAILURE() << "no WorkMarkerError";
        return WorkMarkerError::Code::unavailable;
    }
};

std::atomic<int> loggedErrors{0};

}  // namespace

TEST_F(StoreFixture, RoundTripsInOccurrenceThenIdOrder) {
    EXPECT_TRUE(store.loadAll().empty());  // no records folder yet
    const auto later = markerAt(kFirst, 200.9);
    const auto b = markerAt(kSecond, 100.4);
    const auto a = markerAt(kThird, 100.2);
    store.insert(later);
    store.insert(b);
    store.insert(a);
    EXPECT_EQ(posts, 3);
    // Equal occurredAt (whole seconds) fall back to the id text.
    EXPECT_EQ(store.loadAll(), (std::vector<WorkMarker>{b, a, later}));

    const Json file = parseJSON(readFile(store.recordURL(kFirst)));
    EXPECT_EQ(file["schemaVersion"], 1);
    EXPECT_EQ(file["revision"], 1);
    EXPECT_FALSE(file.contains("cancelledAt"));
    EXPECT_EQ(file["occurredAt"], "1970-01-01T00:03:20Z");
    EXPECT_EQ(file["window"]["url"], "https://example.com/a");
    EXPECT_EQ(std::filesystem::status(store.recordURL(kFirst)).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}
TEST(WorkMarkerStoreTest, RefusesAnExistingRecordAndPostsOnlyOnSuccess) {
    quenby::testing::TempDir dir;
    NotificationCenter center;
    int posts = 0;
    std::string object;
    auto subscription = center.addObserver(WorkMarkerStore::didChange, [&](const Notification& n) {
        ++posts;
        object = n.object;
    });
    WorkMarkerStore store(dir / "markers", center);
    auto marker = WorkMarker::make(Uuid::random(), Timestamp::fromUnixSeconds(100.7), Timestamp::fromUnixSeconds(101.2),
                                   std::nullopt, std::nullopt, {});
    store.insert(marker);
    EXPECT_EQ(posts, 1);
    EXPECT_EQ(object, (dir / "markers").string());
    try {
        store.insert(marker);
        FAIL();
    } catch (const WorkMarkerError& e) {
        EXPECT_EQ(e.code(), WorkMarkerError::Code::staleMarker);
        EXPECT_STREQ(e.what(), "标记已变化，旧解释未覆盖当前状态。");
    }
    EXPECT_EQ(posts, 1);
}

TEST(WorkMarkerStoreTest, StrippedURLDropsCredentialsQueryAndFragment) {
    struct Case {
        std::string in;
        std::optional<std::string> out;
    };
    std::vector<Case> cases = {
        {"https://example.com/path?x=1#f", "https://example.com/path"},
        {"https://a:b@example.com:8443/p", "https://example.com:8443/p"},
        {"file:///home/me/doc.txt", "file:///home/me/doc.txt"},
        {"not a url", std::nullopt},
        {"relative/path", std::nullopt},
    };
    for (auto& c : cases) EXPECT_EQ(WorkMarker::strippedURL(c.in), c.out) << c.in;
}

TEST(WorkMarkerTest, NewMarkerCleansItsWindowAndNamesItsContext) {
    auto unparsable = WorkMarker::make(kFirst, Timestamp::fromUnixSeconds(1), Timestamp::fromUnixSeconds(1),
                                       std::nullopt, WindowContext{"Doc", "not a url", 9}, {});
    EXPECT_EQ(unparsable.window, (WindowContext{"Doc", std::nullopt, 9}));
    auto plain = WorkMarker::make(kFirst, Timestamp::fromUnixSeconds(1), Timestamp::fromUnixSeconds(1), std::nullopt,
                                  WindowContext{"Doc", std::nullopt, 9}, {});
    EXPECT_EQ(plain.window, (WindowContext{"Doc", std::nullopt, 9}));
    EXPECT_TRUE(plain.isActive());
    EXPECT_EQ(plain.schemaVersion, 1);
    EXPECT_EQ(plain.revision, 1);

    struct Case {
        std::optional<ApplicationContext> application;
        std::optional<WindowContext> window;
        std::string expected;
    };
    const Case cases[] = {
        {ApplicationContext{"Editor", {}, {}, false}, WindowContext{"", {}, {}}, ""},
        {ApplicationContext{"Editor", {}, {}, false}, WindowContext{std::nullopt, {}, {}}, "Editor"},
        {ApplicationContext{std::nullopt, {}, {}, false}, std::nullopt, "当时的工作现场"},
        {std::nullopt, std::nullopt, "当时的工作现场"},
    };
    for (const auto& c : cases) {
        auto m = WorkMarker::make(kFirst, Timestamp::fromUnixSeconds(1), Timestamp::fromUnixSeconds(1), c.application,
                                  c.window, {});
        EXPECT_EQ(m.displayContext(), c.expected);
    }
}

TEST_F(StoreFixture, CancelRaisesTheRevisionOnceAndAlwaysPosts) {
    store.insert(markerAt(kFirst, 100));
    store.cancel(kFirst, Timestamp::fromUnixSeconds(500.5));
    store.cancel(kFirst, Timestamp::fromUnixSeconds(900));
    store.cancel(kSecond, Timestamp::fromUnixSeconds(900));  // no such marker
    EXPECT_EQ(posts, 4);
    const auto all = store.loadAll();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].revision, 2);
    EXPECT_EQ(all[0].cancelledAt, Timestamp::fromUnixSeconds(500));
    EXPECT_FALSE(all[0].isActive());
}

TEST_F(StoreFixture, WithUnchangedRunsOnlyOverActiveUnchangedMarkers) {
    EXPECT_EQ(store.withUnchanged({}, [] { return 7; }), 7);  // no folder, no markers: runs
    EXPECT_EQ(codeOf([&] { store.withUnchanged({markerAt(kFirst, 100)}, [] { return 0; }); }),
              WorkMarkerError::Code::staleMarker);

    store.insert(markerAt(kFirst, 100));
    store.insert(markerAt(kSecond, 200));
    const auto loaded = store.loadAll();
    // The body may call back into the store: the lock is recursive.
    EXPECT_EQ(store.withUnchanged(loaded, [&] { return store.loadAll().size(); }), 2u);

    bool ran = false;
    auto rewritten = loaded;
    rewritten[1].revision = 5;
    EXPECT_EQ(codeOf([&] { store.withUnchanged(rewritten, [&] { ran = true; }); }), WorkMarkerError::Code::staleMarker);
    store.cancel(kFirst, Timestamp::fromUnixSeconds(300));
    EXPECT_EQ(codeOf([&] { store.withUnchanged(loaded, [&] { ran = true; }); }), WorkMarkerError::Code::staleMarker);
    // A cancelled marker given as loaded is not active either.
    EXPECT_EQ(codeOf([&] { store.withUnchanged({store.loadAll()[0]}, [&] { ran = true; }); }),
              WorkMarkerError::Code::staleMarker);
    EXPECT_FALSE(ran);
    // The body's own error passes through unchanged.
    EXPECT_THROW(store.withUnchanged({store.loadAll()[1]}, []() -> int { throw std::logic_error("body"); }),
                 std::logic_error);
}

TEST_F(StoreFixture, OneUnusableRecordIsLoggedAndSkippedWhileTheOthersLoad) {
    setLogSinkForTesting([](LogLevel level, const std::string& category, const std::string&) {
        if (level == LogLevel::error && category == "markers") ++loggedErrors;
    });
    store.insert(markerAt(kFirst, 100));
    const std::string good = readFile(store.recordURL(kFirst));
    auto edited = [&](const std::function<void(Json&)>& edit) {
        Json j = parseJSON(good);
        j["id"] = kSecond.string();
        edit(j);
        return encodePretty(j);
    };
    const std::string upper = kSecond.string() + ".json";
    std::string lower = upper;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    struct Case {
        const char* name;
        std::string file;
        std::string bytes;
    };
    const Case cases[] = {
        {"lower-case file name", lower, edited([](Json&) {})},
        {"schema version 2", upper, edited([](Json& j) { j["schemaVersion"] = 2; })},
        {"revision 0", upper, edited([](Json& j) { j["revision"] = 0; })},
        {"missing source events", upper, edited([](Json& j) { j.erase("sourceEventIDs"); })},
        {"not JSON", upper, "{"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        loggedErrors = 0;
        writeRecord(c.file, c.bytes);
        const auto all = store.loadAll();
        ASSERT_EQ(all.size(), 1u);
        EXPECT_EQ(all[0].id, kFirst);
        EXPECT_EQ(loggedErrors, 1);
        EXPECT_EQ(readFile(store.recordsDirectory() / c.file), c.bytes);  // kept for the user
        std::filesystem::remove(store.recordsDirectory() / c.file);
    }
    setLogSinkForTesting(nullptr);

    // Other extensions and hidden files are not records at all.
    writeRecord("notes.txt", "x");
    writeRecord(".hidden.json", "x");
    writeRecord(kSecond.string() + ".JSON", "x");
    EXPECT_EQ(store.loadAll().size(), 1u);
}

}  // namespace quenby
