#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "QuenbyCore/foundation/FileIO.h"
#include "QuenbyCore/foundation/Log.h"
#include "support/CapturedLog.h"
#include "support/TempDir.h"

#include <functional>
#include <iterator>
#include <system_error>
#include <optional>
#include <vector>

using namespace quenby;
namespace fs = std::filesystem;

namespace {
mode_t modeOf(const fs::path& p) {
    struct stat st {};
    ::stat(p.c_str(), &st);
    return st.st_mode & 0777;
}

// Runs `body` in a child allowed files of 4096 bytes at most; its wait status
// (-1, which is no exit, when it could not be started).
int statusUnderFileSizeLimit(const std::function<int()>& body) {
    pid_t pid = fork();
    if (pid == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{4096, 4096};
        setrlimit(RLIMIT_FSIZE, &limit);
        _exit(body());
    }
    int status = -1;
    if (pid > 0) waitpid(pid, &status, 0);
    return status;
}
}  // namespace

TEST(FileIO, AtomicWriteReplacesWholeFileWithPrivateMode) {
    quenby::testing::TempDir dir;
    const fs::path file = dir / "store.json";
    writeFileAtomically(file, "first");
    writeFileAtomically(file, "second, longer");
    EXPECT_EQ(readFile(file), "second, longer");
    EXPECT_EQ(modeOf(file), 0600u);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1)
        << "no temporary file left behind";
}

TEST(FileIO, InterruptedAtomicWriteLeavesTheOldFileWhole) {
    quenby::testing::TempDir dir;
    const fs::path file = dir / "store.json";
    writeFileAtomically(file, "old contents");
    // A child runs out of file-size allowance half way through the new bytes.
    const int status = statusUnderFileSizeLimit([&] {
        try {
            writeFileAtomically(file, std::string(1 << 20, 'x'));
            return 0;
        } catch (const std::system_error&) {
            return 3;
        }
    });
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 3) << "the failed write is reported";
    EXPECT_EQ(readFile(file), "old contents");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

TEST(FileIO, WriteAllWritesAtItsOffsetAndSaysHowFarItGot) {
    quenby::testing::TempDir dir;
    const fs::path file = dir / "lines";
    writeFileAtomically(file, "aaaaaaaa");
    const int fd = ::open(file.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(writeAll(fd, "bb", 2), 2u);
    EXPECT_EQ(writeAll(fd, "cc", 10), 2u);  // past the end: the gap reads as zeros
    EXPECT_EQ(::lseek(fd, 0, SEEK_CUR), 0) << "the descriptor's position stays";
    ::close(fd);
    EXPECT_EQ(readFile(file), std::string("aabbaaaa\0\0cc", 12));

    // A file-size allowance cuts the write short: the bytes before it are told.
    const int status = statusUnderFileSizeLimit([&] {
        const int child = ::open(file.c_str(), O_RDWR | O_CLOEXEC);
        const size_t written = writeAll(child, std::string(8192, 'x'), 0);
        return written == 4096 && errno == EFBIG ? 0 : 1;
    });
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);

    const int readOnly = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    errno = 0;
    EXPECT_EQ(writeAll(readOnly, "x", 0), 0u);
    EXPECT_EQ(errno, EBADF);
    ::close(readOnly);
    fsyncDirectory(dir.path());  // best-effort: no throw, for a folder as for a missing one
    fsyncDirectory(dir / "missing");
}

TEST(FileIO, AFailingAtomicWriteNamesTheFileItWasForEachTime) {
    // Callers tell a failure once while it only repeats; a message naming the
    // random temporary file would differ on every attempt.
    quenby::testing::TempDir dir;
    const fs::path file = dir / "store.json";
    const int status = statusUnderFileSizeLimit([&] {
        std::vector<std::string> messages;
        for (int attempt = 0; attempt < 2; ++attempt) {
            try {
                writeFileAtomically(file, std::string(1 << 20, 'x'));
                return 1;
            } catch (const std::system_error& error) {
                messages.push_back(error.what());
            }
        }
        if (messages[0] != messages[1]) return 4;
        if (messages[0].find(".tmp-") != std::string::npos) return 5;
        if (messages[0].find(file.string()) == std::string::npos) return 6;
        return 3;
    });
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 3) << "4: the messages differ, 5: they name the temporary file, 6: they omit the file";
}

TEST(FileIO, ReadIfExistsDistinguishesMissingFromUnreadable) {
    quenby::testing::TempDir dir;
    EXPECT_EQ(readFileIfExists(dir / "missing"), std::nullopt);
    EXPECT_THROW(readFileIfExists(dir.path()), std::system_error);  // a folder is not a file
}

TEST(FileIO, PrivateDirectoriesAndDamagedFiles) {
    quenby::testing::TempDir dir;
    const fs::path nested = dir / "a" / "b" / "c";
    createPrivateDirectories(nested);
    EXPECT_EQ(modeOf(nested), 0700u);
    EXPECT_EQ(modeOf(dir / "a"), 0700u);

    const fs::path file = nested / "index.json";
    writeFileAtomically(file, "{broken");
    const auto aside = moveDamagedFileAside(file, Timestamp::fromWholeUnixSeconds(1700000000));
    EXPECT_EQ(aside.filename(), "index.json.damaged-1700000000");
    EXPECT_FALSE(fs::exists(file));
    EXPECT_EQ(readFile(aside), "{broken");
    writeFileAtomically(file, "again");
    const auto second = moveDamagedFileAside(file, Timestamp::fromWholeUnixSeconds(1700000000));
    EXPECT_NE(second, aside) << "an earlier damaged copy is never overwritten";
}

TEST(FileIO, PathsFollowXdgVariables) {
    quenby::testing::ScopedEnv data("XDG_DATA_HOME", "/tmp/xdg-data");
    quenby::testing::ScopedEnv config("XDG_CONFIG_HOME", "relative/ignored");
    quenby::testing::ScopedEnv home("HOME", "/home/someone");
    EXPECT_EQ(paths::dataRoot(), fs::path("/tmp/xdg-data/Quenby"));
    EXPECT_EQ(paths::configRoot(), fs::path("/home/someone/.config/Quenby"));
}

TEST(FileIO, InstanceLockIsExclusiveUntilReleased) {
    quenby::testing::TempDir dir;
    const fs::path lockFile = dir / "com.quenby.ambrel-app.lock";
    auto first = InstanceLock::tryAcquire(lockFile);
    ASSERT_TRUE(first);
    EXPECT_FALSE(InstanceLock::tryAcquire(lockFile)) << "a second holder is refused";
    first.reset();
    EXPECT_TRUE(InstanceLock::tryAcquire(lockFile));
    EXPECT_EQ(modeOf(lockFile), 0600u);

    fs::create_symlink(dir / "elsewhere", dir / "link.lock");
    EXPECT_THROW(InstanceLock::tryAcquire(dir / "link.lock"), std::system_error) << "links are not followed";
}

TEST(FileIO, ProcessLockIsSharedPerNormalisedPath) {
    EXPECT_EQ(&processLockForPath("/tmp/x/../y/agent-bindings.json"), &processLockForPath("/tmp/y/agent-bindings.json"));
    EXPECT_NE(&processLockForPath("/tmp/y/a.json"), &processLockForPath("/tmp/y/b.json"));
}

namespace {
std::vector<std::string> loggedErrors;
void recordError(LogLevel level, const std::string&, const std::string& message) {
    if (level == LogLevel::error) loggedErrors.push_back(message);
}
}  // namespace

// Without $XDG_RUNTIME_DIR the runtime folder lies in the temporary directory,
// where another local user can make the name first: only a folder of this
// user's, no link, closed to others, is used.
TEST(FileIO, TheRuntimeFolderFallbackIsAlwaysPrivate) {
    const std::string base = "quenby-" + std::to_string(::getuid());
    struct Case {
        const char* name;
        std::function<void(const fs::path& temporary)> arrange;
        std::optional<std::string> expected;  // folder name; nullopt: refused
    };
    const std::vector<Case> cases = {
        {"missing: made private", [](const fs::path&) {}, base},
        {"already private", [&](const fs::path& t) { createPrivateDirectories(t / base); }, base},
        {"open to others",
         [&](const fs::path& t) {
             fs::create_directory(t / base);
             fs::permissions(t / base, fs::perms(0755));
         },
         base + "-1"},
        {"group may write",
         [&](const fs::path& t) {
             fs::create_directory(t / base);
             fs::permissions(t / base, fs::perms(0770));
         },
         base + "-1"},
        {"a link to a private folder",
         [&](const fs::path& t) {
             createPrivateDirectories(t / "elsewhere");
             fs::create_directory_symlink(t / "elsewhere", t / base);
         },
         base + "-1"},
        {"a file in its place", [&](const fs::path& t) { writeFileAtomically(t / base, "x"); }, base + "-1"},
        {"every name taken",
         [&](const fs::path& t) {
             for (int i = 0; i <= 7; ++i) {
                 const fs::path taken = t / (i == 0 ? base : base + "-" + std::to_string(i));
                 fs::create_directory(taken);
                 fs::permissions(taken, fs::perms(0777));
             }
         },
         std::nullopt},
    };
    setLogSinkForTesting(recordError);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        quenby::testing::TempDir dir;
        quenby::testing::ScopedEnv noRuntime("XDG_RUNTIME_DIR", "");
        quenby::testing::ScopedEnv tmp("TMPDIR", dir.path().string());
        c.arrange(dir.path());
        loggedErrors.clear();
        if (!c.expected) {
            try {
                paths::runtimeDirectory();
                ADD_FAILURE() << "a folder others can reach was used";
            } catch (const std::system_error& e) {
                EXPECT_EQ(e.code().value(), EACCES);
            }
            ASSERT_EQ(loggedErrors.size(), 1u);
            EXPECT_NE(loggedErrors[0].find("No private runtime folder"), std::string::npos) << loggedErrors[0];
            continue;
        }
        const fs::path folder = paths::runtimeDirectory();
        EXPECT_EQ(folder, dir / *c.expected);
        EXPECT_TRUE(isPrivateFolder(folder));
        EXPECT_EQ(modeOf(folder), 0700u);
        EXPECT_TRUE(loggedErrors.empty());
        // The same folder again, so every caller meets the same lock.
        EXPECT_EQ(paths::runtimeDirectory(), folder);
    }
    setLogSinkForTesting({});

    quenby::testing::ScopedEnv runtime("XDG_RUNTIME_DIR", "/run/user/4242");
    EXPECT_EQ(paths::runtimeDirectory(), fs::path("/run/user/4242"));
}

// A store reads only a regular file of its own, within its cap: anything else
// in its place is moved aside, with one line naming it, and reads as missing.
TEST(FileIO, StoreFilesAreReadOnlyAsRegularFilesWithinTheirCap) {
    struct Case {
        const char* name;
        std::function<void(const fs::path& file, const fs::path& outside)> arrange;
        std::optional<std::string> read;  // nullopt: reads as missing
        const char* reason;               // of the log line; null: nothing set aside
    };
    const Case cases[] = {
        {"missing", [](const fs::path&, const fs::path&) {}, std::nullopt, nullptr},
        {"a regular file at the cap", [](const fs::path& f, const fs::path&) { writeFileAtomically(f, "0123456789abcdef"); },
         "0123456789abcdef", nullptr},
        {"one byte over the cap",
         [](const fs::path& f, const fs::path&) { writeFileAtomically(f, "0123456789abcdefg"); }, std::nullopt,
         "it is larger than 16 bytes"},
        {"a link to a file outside", [](const fs::path& f, const fs::path& o) { fs::create_symlink(o, f); },
         std::nullopt, "it is a symbolic link"},
        {"a dangling link", [](const fs::path& f, const fs::path& o) { fs::create_symlink(o.string() + "-gone", f); },
         std::nullopt, "it is a symbolic link"},
        {"a folder",
         [](const fs::path& f, const fs::path&) {
             fs::create_directory(f);
             writeFileAtomically(f / "inside", "kept");
         },
         std::nullopt, "it is a folder"},
        {"a fifo", [](const fs::path& f, const fs::path&) { ASSERT_EQ(::mkfifo(f.c_str(), 0600), 0); }, std::nullopt,
         "it is not a regular file"},
    };
    quenby::testing::CapturedLog log;
    const Timestamp now = Timestamp::fromWholeUnixSeconds(1700000000);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        quenby::testing::TempDir dir;
        const fs::path file = dir / "store.json", outside = dir / "elsewhere" / "system-file";
        createPrivateDirectories(outside.parent_path());
        writeFileAtomically(outside, "{\"outside\": true}");
        c.arrange(file, outside);
        log.take();
        EXPECT_EQ(readStoreFile(file, now, 16), c.read);
        EXPECT_EQ(readFile(outside), "{\"outside\": true}");
        const std::vector<std::string> lines = log.take();
        if (!c.reason) {
            EXPECT_TRUE(lines.empty());
            continue;
        }
        const fs::path aside = dir / "store.json.damaged-1700000000";
        EXPECT_TRUE(fs::exists(fs::symlink_status(aside))) << "the entry itself is kept";
        EXPECT_FALSE(fs::exists(fs::symlink_status(file)));
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0], std::string("storage: Store file \"store.json\" moved aside as "
                                        "\"store.json.damaged-1700000000\": ") +
                                c.reason);
        if (fs::is_symlink(fs::symlink_status(aside))) {
            EXPECT_EQ(fs::read_symlink(aside).parent_path(), outside.parent_path());
        }
        if (fs::is_directory(fs::symlink_status(aside))) {
            EXPECT_EQ(readFile(aside / "inside"), "kept");
        }
    }
}

// A file laid out with the installation is read through a link as the copy
// lays it out, but only as a regular file within its cap, never hanging on a
// fifo and never moved.
TEST(FileIO, SuppliedFilesAreReadOnlyAsRegularFilesWithinTheirCap) {
    struct Case {
        const char* name;
        std::function<void(const fs::path& file, const fs::path& outside)> arrange;
        std::optional<std::string> read;  // the text; nullopt: missing, or the error below
        std::optional<std::errc> error;
    };
    const Case cases[] = {
        {"missing", [](const fs::path&, const fs::path&) {}, std::nullopt, std::nullopt},
        {"a regular file at the cap", [](const fs::path& f, const fs::path&) { writeFileAtomically(f, "0123456789abcdef"); },
         "0123456789abcdef", std::nullopt},
        {"a link to a file", [](const fs::path& f, const fs::path& o) { fs::create_symlink(o, f); }, "{}",
         std::nullopt},
        {"a dangling link", [](const fs::path& f, const fs::path& o) { fs::create_symlink(o.string() + "-gone", f); },
         std::nullopt, std::nullopt},
        {"one byte over the cap",
         [](const fs::path& f, const fs::path&) { writeFileAtomically(f, "0123456789abcdefg"); }, std::nullopt,
         std::errc::file_too_large},
        {"a folder", [](const fs::path& f, const fs::path&) { fs::create_directory(f); }, std::nullopt,
         std::errc::invalid_argument},
        {"a fifo", [](const fs::path& f, const fs::path&) { ASSERT_EQ(::mkfifo(f.c_str(), 0600), 0); }, std::nullopt,
         std::errc::invalid_argument},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        quenby::testing::TempDir dir;
        const fs::path file = dir / "installation.json", outside = dir / "elsewhere" / "file";
        createPrivateDirectories(outside.parent_path());
        writeFileAtomically(outside, "{}");
        c.arrange(file, outside);
        const bool present = fs::exists(fs::symlink_status(file));
        if (c.error) {
            try {
                readSuppliedFile(file, 16);
                ADD_FAILURE() << "read";
            } catch (const std::system_error& e) {
                EXPECT_EQ(e.code(), std::make_error_code(*c.error)) << e.what();
            }
        } else {
            EXPECT_EQ(readSuppliedFile(file, 16), c.read);
        }
        EXPECT_EQ(fs::exists(fs::symlink_status(file)), present) << "nothing is moved";
        EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), present ? 2 : 1);
    }
}

// The lock beside a store opens only a regular file: a link or a folder in its
// place is set aside, never followed or locked, and a fresh file made.
TEST(FileIO, StoreFilesOpenedForLockingNeverFollowALink) {
    quenby::testing::CapturedLog log;
    const Timestamp now = Timestamp::fromWholeUnixSeconds(1700000000);
    for (const bool asFolder : {false, true}) {
        SCOPED_TRACE(asFolder ? "folder" : "link");
        quenby::testing::TempDir dir;
        const fs::path file = dir / "store.lock", outside = dir / "system-file";
        writeFileAtomically(outside, "untouched");
        if (asFolder)
            fs::create_directory(file);
        else
            fs::create_symlink(outside, file);
        log.take();
        // Reading finds nothing once it is set aside.
        const int reader = openStoreFile(file, O_RDONLY, 0600, now);
        EXPECT_EQ(reader, -1);
        EXPECT_EQ(errno, ENOENT);
        EXPECT_EQ(log.take().size(), 1u);
        if (asFolder)
            fs::create_directory(file);
        else
            fs::create_symlink(outside, file);
        const int fd = openStoreFile(file, O_RDWR | O_CREAT, 0600, now);
        ASSERT_GE(fd, 0);
        struct stat opened {};
        ASSERT_EQ(::fstat(fd, &opened), 0);
        ::close(fd);
        EXPECT_TRUE(S_ISREG(opened.st_mode));
        EXPECT_EQ(modeOf(file), 0600u);
        EXPECT_EQ(fs::file_size(file), 0u);
        EXPECT_EQ(readFile(outside), "untouched");
        const std::vector<std::string> lines = log.take();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NE(lines[0].find("\"store.lock\" moved aside as \"store.lock.damaged-1700000000-1\""), std::string::npos)
            << lines[0];
    }
}

TEST(FileIO, AStoreFileThatCannotBeMovedAsideIsSaidInOneLine) {
    quenby::testing::TempDir dir;
    quenby::testing::CapturedLog log;
    EXPECT_THROW(setStoreFileAside(dir / "gone.json", Timestamp::fromWholeUnixSeconds(1), "it does not decode"),
                 std::system_error);
    const std::vector<std::string> lines = log.take();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("storage: Store file \"gone.json\" could not be moved aside (it does not decode): ", 0), 0u)
        << lines[0];
}
