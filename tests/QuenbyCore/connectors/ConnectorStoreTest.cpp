#include "QuenbyCore/connectors/ConnectorStore.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <thread>

#include "QuenbyCore/foundation/FileIO.h"
#include "QuenbyCore/foundation/NotificationCenter.h"
#include "QuenbyCore/foundation/UnicodeText.h"
#include "support/TempDir.h"

namespace quenby {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

mode_t modeOf(const fs::path& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

Timestamp at(const char* iso) { return *parseISO8601(iso); }

ConnectorState fullState() {
    ConnectorState s;
    s.account = ConnectorAccount{"acc-digest", "林 小满", "tenant-1", "cli_app"};
    s.calendars = {{"cal-1", "工作", true}, {"cal-2", "Team/Ops", false}};
    s.selection.calendarIDs = {"cal-1"};
    s.selection.includeTasks = true;
    s.authorizedAgentID = "agent-a";
    s.grantedScopes = {"calendar:read", "task:read"};
    ConnectorRecord event;
    event.id = "e1";
    event.kind = ConnectorRecordKind::event;
    event.title = "Review";
    event.detail = "Room 3/4";
    event.sourceName = "Tidewell 日历";
    event.containerID = "cal-1";
    event.status = "confirmed";
    event.startsAt = at("2026-12-16T09:00:00Z");
    event.endsAt = at("2026-12-16T10:00:00Z");
    event.sourceTimeZone = "Asia/Shanghai";
    event.updatedAt = at("2026-12-15T08:00:00Z");
    event.sourceURL = "https://tidewell.example/e/1";
    ConnectorRecord task;
    task.id = "t1";
    task.kind = ConnectorRecordKind::task;
    task.title = "Ship";
    task.sourceName = "Tidewell 任务";
    task.status = "todo";
    task.dueAt = at("2026-12-20T00:00:00Z");
    task.allDay = true;
    task.parentID = "t0";
    s.snapshot = ConnectorSnapshot{at("2026-12-16T08:00:00Z"), at("2026-12-16T00:00:00Z"),
                                   at("2026-12-23T00:00:00Z"), {event, task}, {"one calendar skipped"}};
    s.lastAttemptAt = Timestamp::fromMicroseconds(at("2026-12-16T08:00:00Z").microseconds() + 250'000);
    s.failureMessage = "网络不可用";
    s.needsReauthorization = true;
    return s;
}

// Counts the change notifications and the folders they name.
struct ChangeCounter {
    ChangeCounter() {
        subscription = NotificationCenter::shared().addObserver(notifications::connectorChanged,
                                                                [this](const Notification& n) {
                                                                    ++count;
                                                                    object = n.object;
                                                                    // Posted after the lock is released: another
                                                                    // thread can take it meanwhile.
                                                                    std::thread([this] {
                                                                        lockFreeWhenPosted =
                                                                            ConnectorStore::lock().try_lock();
                                                                        if (lockFreeWhenPosted)
                                                                            ConnectorStore::lock().unlock();
                                                                    }).join();
                                                                });
    }
    int count = 0;
    std::string object;
    bool lockFreeWhenPosted = false;
    NotificationCenter::Subscription subscription;
};

TEST(ConnectorStoreTest, MissingFileReadsAsAFreshStateAndWritesNothing) {
    TempDir dir;
    ConnectorStore store(dir.path());
    const auto a = store.load();
    const auto b = store.load();
    EXPECT_EQ(a.schemaVersion, 1);
    EXPECT_FALSE(a.account);
    EXPECT_TRUE(a.calendars.empty());
    EXPECT_EQ(a.selection, ConnectorSelection{});
    EXPECT_FALSE(a.selection.includeTasks);
    EXPECT_FALSE(a.authorizedAgentID);
    EXPECT_TRUE(a.grantedScopes.empty());
    EXPECT_FALSE(a.snapshot);
    EXPECT_FALSE(a.lastAttemptAt);
    EXPECT_FALSE(a.failureMessage);
    EXPECT_FALSE(a.needsReauthorization);
    EXPECT_NE(a.authorizationRevision, b.authorizationRevision);
    EXPECT_TRUE(fs::is_empty(dir.path()));
}

TEST(ConnectorStoreTest, SaveCreatesPrivateFolderAndFileAndLoadsBackEqual) {
    TempDir dir;
    struct Case {
        const char* name;
        bool folderExists;
    };
    for (const Case c : {Case{"new folder with parents", false}, Case{"existing wide folder", true}}) {
        SCOPED_TRACE(c.name);
        const fs::path root = dir.path() / c.name / "Quenby" / "connectors";
        if (c.folderExists) {
            fs::create_directories(root);
            fs::permissions(root, fs::perms::all);
        }
        ConnectorStore store(root);
        const ConnectorState saved = fullState();
        ChangeCounter changes;
        store.save(saved);
        EXPECT_EQ(modeOf(root), 0700u);
        EXPECT_EQ(modeOf(store.filePath()), 0600u);
        EXPECT_EQ(changes.count, 1);
        EXPECT_EQ(changes.object, root.string());
        EXPECT_TRUE(changes.lockFreeWhenPosted);

        const ConnectorState loaded = store.load();
        EXPECT_EQ(loaded.schemaVersion, saved.schemaVersion);
        EXPECT_EQ(loaded.authorizationRevision, saved.authorizationRevision);
        EXPECT_EQ(loaded.account, saved.account);
        EXPECT_EQ(loaded.calendars, saved.calendars);
        EXPECT_EQ(loaded.selection, saved.selection);
        EXPECT_EQ(loaded.authorizedAgentID, saved.authorizedAgentID);
        EXPECT_EQ(loaded.grantedScopes, saved.grantedScopes);
        EXPECT_EQ(loaded.snapshot, saved.snapshot);
        // The fraction of a second is not kept.
        EXPECT_EQ(loaded.lastAttemptAt, at("2026-12-16T08:00:00Z"));
        EXPECT_EQ(loaded.failureMessage, saved.failureMessage);
        EXPECT_EQ(loaded.needsReauthorization, saved.needsReauthorization);
    }
}

TEST(ConnectorStoreTest, FileFormIsSortedPrettyWithSlashesAsTheyAre) {
    TempDir dir;
    ConnectorStore store(dir.path());
    ConnectorState state;
    state.authorizationRevision = *Uuid::parse("0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d");
    state.account = ConnectorAccount{"id", "n", "t", "a/b"};
    state.lastAttemptAt = at("2026-12-16T08:00:00Z");
    store.save(state);
    const std::string text = readFile(store.filePath());
    const std::vector<std::string> keys = {"\"account\"",       "\"authorizationRevision\"", "\"calendars\"",
                                           "\"grantedScopes\"", "\"lastAttemptAt\"",         "\"needsReauthorization\"",
                                           "\"schemaVersion\"", "\"selection\""};
    size_t last = 0;
    for (const auto& key : keys) {
        const size_t at = text.find(key);
        ASSERT_NE(at, std::string::npos) << key;
        EXPECT_GT(at, last) << key;
        last = at;
    }
    EXPECT_NE(text.find("\"0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D\""), std::string::npos);
    EXPECT_NE(text.find("\"2026-12-16T08:00:00Z\""), std::string::npos);
    EXPECT_NE(text.find("\"a/b\""), std::string::npos);
    EXPECT_NE(text.find("\n  \"account\""), std::string::npos);
    for (const char* absent : {"authorizedAgentID", "snapshot", "failureMessage", "null"})
        EXPECT_EQ(text.find(absent), std::string::npos) << absent;
}

// A file written by hand: the record fields that matter are substituted.
std::string handWritten(const std::string& schema, const std::string& account, const std::string& kind,
                        const std::string& fetchedAt = "2026-12-16T08:00:00Z") {
    return R"({"schemaVersion": )" + schema +
           R"(, "authorizationRevision": "0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D", "account": )" + account +
           R"(, "calendars": [], "selection": {"calendarIDs": [], "includeTasks": false}, "grantedScopes": [],
 "needsReauthorization": false, "snapshot": {"fetchedAt": ")" +
           fetchedAt + R"(", "windowStart": "2026-12-16T00:00:00Z", "windowEnd": "2026-12-17T00:00:00Z",
 "warnings": [], "records": [{"id": "r", "kind": ")" +
           kind + R"(", "title": "", "detail": "", "sourceName": "", "status": "", "allDay": false}]}})";
}

TEST(ConnectorStoreTest, FilesThatAreNotReadAreLeftByteForByte) {
    const std::string account = R"({"id": "i", "name": "n", "tenantID": "t", "appID": "a"})";
    struct Case {
        const char* name;
        std::string text;
        bool otherVersion;
    };
    const std::vector<Case> cases = {
        {"schema 2", handWritten("2", account, "event"), true},
        {"schema 2 of another layout", R"({"schemaVersion": 2, "connections": {}})", true},
        {"unknown record kind", handWritten("1", account, "meeting"), false},
        {"fraction of a second", handWritten("1", account, "task", "2026-12-16T08:00:00.5Z"), false},
        {"missing required key", R"({"schemaVersion": 1})", false},
        {"not JSON", "{\"schemaVersion\": 1,", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        ConnectorStore store(dir.path());
        { std::ofstream(store.filePath(), std::ios::binary) << c.text; }
        fs::permissions(store.filePath(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
        ChangeCounter changes;
        if (c.otherVersion) {
            try {
                store.load();
                ADD_FAILURE() << "loaded";
            } catch (const ConnectorError& e) {
                EXPECT_EQ(e.errorCase(), ConnectorError::Case::message);
                EXPECT_STREQ(e.what(), "连接器数据来自其他版本，未覆盖已有内容。");
            }
        } else {
            EXPECT_THROW(store.load(), DecodingError);
        }
        EXPECT_EQ(readFile(store.filePath()), c.text);
        EXPECT_EQ(modeOf(store.filePath()), 0640u);
        EXPECT_EQ(changes.count, 0);
    }
}

TEST(ConnectorStoreTest, NullAccountReadsAsNoAccount) {
    TempDir dir;
    ConnectorStore store(dir.path());
    { std::ofstream(store.filePath()) << handWritten("1", "null", "task"); }
    const auto state = store.load();
    EXPECT_FALSE(state.account);
    ASSERT_TRUE(state.snapshot);
    EXPECT_EQ(state.snapshot->records.at(0).kind, ConnectorRecordKind::task);
}

TEST(ConnectorStoreTest, FailedSavePostsNothing) {
    TempDir dir;
    ChangeCounter changes;
    // The folder's place is taken by a file: nothing can be created there.
    const fs::path blocked = dir.path() / "blocked";
    { std::ofstream(blocked) << "x"; }
    EXPECT_ANY_THROW(ConnectorStore(blocked / "connectors").save(fullState()));
    // The file's place is taken by a folder: the replacing rename fails.
    ConnectorStore store(dir.path() / "connectors");
    fs::create_directories(store.filePath() / "inside");
    EXPECT_ANY_THROW(store.save(fullState()));
    EXPECT_TRUE(fs::is_directory(store.filePath() / "inside"));
    EXPECT_EQ(changes.count, 0);
    // And the lock is not left held.
    std::thread([] {
        EXPECT_TRUE(ConnectorStore::lock().try_lock());
        ConnectorStore::lock().unlock();
    }).join();
}

TEST(ConnectorStoreTest, IdentityIsTheDigestOfTheEscapedArray) {
    // The bytes hashed are the compact array with "/" escaped and non-ASCII raw.
    EXPECT_EQ(ConnectorStore::identity({"/a/b"}), sha256Hex("[\"\\/a\\/b\"]"));
    EXPECT_EQ(ConnectorStore::identity({"日程", "x"}), sha256Hex("[\"日程\",\"x\"]"));
    const std::string digest = ConnectorStore::identity({"a", "bc"});
    EXPECT_EQ(digest, ConnectorStore::identity({"a", "bc"}));
    EXPECT_EQ(digest.size(), 64u);
    EXPECT_EQ(digest.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_NE(digest, ConnectorStore::identity({"ab", "c"}));
    EXPECT_NE(digest, ConnectorStore::identity({"abc"}));
}

TEST(ConnectorStoreTest, LockIsRecursiveAndSharedAcrossStores) {
    TempDir dir;
    ConnectorStore store(dir.path());
    const int result = ConnectorStore::withLock([&] {
        store.save(ConnectorState());
        ConnectorStore(dir.path()).load();
        bool otherThreadGotIt = true;
        std::thread([&] { otherThreadGotIt = ConnectorStore::lock().try_lock(); }).join();
        EXPECT_FALSE(otherThreadGotIt);
        return 7;
    });
    EXPECT_EQ(result, 7);
    EXPECT_THROW(ConnectorStore::withLock([]() -> int { throw ConnectorError::staleOperation(); }), ConnectorError);
    EXPECT_TRUE(ConnectorStore::lock().try_lock());
    ConnectorStore::lock().unlock();
}

TEST(ConnectorRecordTest, SafeSourceURLOnlyForHttpsOnTheSuiteDomain) {
    const std::string domain(tidewellWebDomain());
    struct Case {
        std::string url;
        bool safe;
    };
    const std::vector<Case> cases = {
        {"https://" + domain + "/doc/1", true},
        {"https://docs." + domain + "/x?y=1", true},
        {"https://DOCS." + text::uppercased(domain) + "/x", true},
        {"http://" + domain + "/doc/1", false},
        {"HTTPS://" + domain + "/doc/1", false},
        {"https://user@" + domain + "/doc", false},
        {"https://user:pw@" + domain + "/doc", false},
        {"https://evil" + domain + "/doc", false},
        {"https://" + domain + ".evil.example/doc", false},
        {"https://other.example/doc", false},
        {"not a url", false},
        {"", false},
    };
    for (const auto& c : cases) {
        ConnectorRecord record;
        record.sourceURL = c.url;
        const auto safe = record.safeSourceURL();
        EXPECT_EQ(safe.has_value(), c.safe) << c.url;
        if (c.safe && safe) {
            EXPECT_EQ(*safe, c.url);
        }
    }
    EXPECT_FALSE(ConnectorRecord{}.safeSourceURL());
}

TEST(ConnectorVocabularyTest, ProvidersAndErrors) {
    const auto& all = allConnectorProviders();
    ASSERT_EQ(all.size(), 4u);
    EXPECT_STREQ(rawValue(all[0]), "tidewell");
    EXPECT_STREQ(rawValue(all[3]), "systemCalendar");
    EXPECT_EQ(connectorProviderTitle(ConnectorProvider::tidewell), "Tidewell");
    EXPECT_EQ(connectorProviderSummary(ConnectorProvider::systemCalendar), "计划关联电脑上的工作安排与个人提醒。");
    EXPECT_EQ(connectorProviderSymbol(ConnectorProvider::wecom), "bubble.left.and.bubble.right.fill");

    struct Case {
        ConnectorError error;
        const char* text;
    };
    const std::vector<Case> cases = {
        {ConnectorError::message("自定义"), "自定义"},
        {ConnectorError::keychain(-25308), "无法访问连接器凭据，请检查钥匙串是否已解锁后重试。"},
        {ConnectorError::authorization(), "Tidewell授权已失效或缺少读取权限，请重新连接。"},
        {ConnectorError::staleOperation(), "连接范围已改变，本次旧结果未保存。"},
        {ConnectorError::invalidResponse(), "Tidewell返回的数据不完整，未覆盖上次同步内容。"},
    };
    for (const auto& c : cases) EXPECT_STREQ(c.error.what(), c.text);
    EXPECT_EQ(ConnectorError::keychain(-25308).status(), -25308);
}

}  // namespace
}  // namespace quenby
