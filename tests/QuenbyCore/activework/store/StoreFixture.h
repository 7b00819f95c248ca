#pragma once

// A store over a temporary folder with a manual clock, its own notification
// center, captured log lines and file operations that fail on request.

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <mutex>
#include <set>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "QuenbyCore/activework/policies/PolicyFixtures.h"
#include "QuenbyCore/activework/store/ActiveWorkStore.h"
#include "QuenbyCore/foundation/FileIO.h"
#include "QuenbyCore/foundation/Log.h"
#include "support/CapturedLog.h"
#include "support/TempDir.h"

namespace quenby::testing {

// The real file operations, except those named to fail (operation and file
// name, the folder's own name for createFolder).
class FailingFiles : public ActiveWorkFileSystem {
public:
    enum class Op { read, write, remove, createFolder, moveAside };

    void failOn(Op op, std::string name) {
        std::lock_guard lock(mutex_);
        failures_.insert({op, std::move(name)});
    }
    void heal() {
        std::lock_guard lock(mutex_);
        failures_.clear();
    }

    std::optional<std::string> readIfExists(const std::filesystem::path& p, Timestamp now,
                                            uint64_t maxBytes) override {
        check(Op::read, p);
        return ActiveWorkFileSystem::readIfExists(p, now, maxBytes);
    }
    void createFolder(const std::filesystem::path& p) override {
        check(Op::createFolder, p);
        ActiveWorkFileSystem::createFolder(p);
    }
    void writeAtomically(const std::filesystem::path& p, std::string_view bytes) override {
        check(Op::write, p);
        ActiveWorkFileSystem::writeAtomically(p, bytes);
    }
    void remove(const std::filesystem::path& p) override {
        check(Op::remove, p);
        ActiveWorkFileSystem::remove(p);
    }
    std::filesystem::path moveAside(const std::filesystem::path& p, Timestamp now, std::string_view reason) override {
        check(Op::moveAside, p);
        return ActiveWorkFileSystem::moveAside(p, now, reason);
    }

private:
    void check(Op op, const std::filesystem::path& p) {
        std::lock_guard lock(mutex_);
        if (failures_.contains({op, p.filename().string()}))
            throw std::system_error(EIO, std::generic_category(), "injected failure " + p.filename().string());
    }

    std::mutex mutex_;
    std::set<std::pair<Op, std::string>> failures_;
};

inline constexpr const char* kHistoryFailed = "home-history: Could not save derived work history: ";
inline constexpr const char* kMarkFailed = "home-history: Could not mark work-history write: ";

class StoreTest : public ::testing::Test {
public:
    StoreTest() {
        subscription_ = center.addObserver(notifications::activeWorkStoreDidChange, [this](const Notification& n) {
            EXPECT_EQ(n.object, root.string());
            ++posted;
        });
    }

    std::optional<std::string> bytes(const char* name) const { return readFileIfExists(root / name); }
    ActiveWorkHistory history() const { return decodeWorkHistoryFile(readFile(root / ActiveWorkStore::kHistoryFileName)); }
    bool pending() const { return std::filesystem::exists(root / ActiveWorkStore::kPendingFileName); }
    void write(const char* name, const std::string& text) const {
        createPrivateDirectories(root);
        writeFileAtomically(root / name, text);
    }
    static std::vector<ActiveWorkHistoryEventKind> kinds(const ActiveWorkHistory& h, size_t from = 0) {
        std::vector<ActiveWorkHistoryEventKind> out;
        for (size_t i = from; i < h.events.size(); ++i) out.push_back(h.events[i].kind);
        return out;
    }

    TempDir dir;
    const std::filesystem::path root = dir / "data";
    ManualClock clock{Timestamp::fromWholeUnixSeconds(1'741'080'000)};
    NotificationCenter center;
    FailingFiles files;
    CapturedLog log;
    ActiveWorkStore store{root, clock, center, files};
    std::atomic<int> posted{0};

private:
    NotificationCenter::Subscription subscription_;
};

}  // namespace quenby::testing
