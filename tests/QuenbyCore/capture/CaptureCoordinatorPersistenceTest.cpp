#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "CaptureCoordinatorTestSupport.h"
#include "QuenbyCore/foundation/FileIO.h"

// The coordinator's operations on stored data when a store fails, and the
// writes that pause and stop queue.

namespace quenby {
namespace {

using quenby::testing::CoordinatorFixture;
using quenby::testing::fillEventsFiles;
using quenby::testing::freeEventsFiles;
using quenby::testing::openEventsFiles;
namespace fs = std::filesystem;

// Closes the segment's open events file behind the store, so that the store's
// own close of it fails as a failing disk would make it.
bool breakOpenEventsFile() {
    bool found = false;
    for (const auto& [fd, file] : openEventsFiles()) found = ::close(fd) == 0 || found;
    return found;
}

// A coordinator that wrote its activation and then stopped with a failing close.
struct FailedCloseFixture : CoordinatorFixture {
    FailedCloseFixture() {
        coordinator->start();
        settle();
        coordinator->waitForPendingPersistence();
        ok = breakOpenEventsFile();
        coordinator->stop();
    }
    bool ok = false;
};

TEST(CaptureCoordinatorPersistenceTest, WaitingForPersistenceRethrowsTheFailedClose) {
    FailedCloseFixture f;
    ASSERT_TRUE(f.ok);
    EXPECT_THROW(f.coordinator->waitForPendingPersistence(), std::system_error);
}

TEST(CaptureCoordinatorPersistenceTest, ClearingHistoryAfterAFailedCloseDeletesNothing) {
    FailedCloseFixture f;
    ASSERT_TRUE(f.ok);
    EXPECT_ANY_THROW(f.coordinator->clearAllHistory());
    SegmentStore reader(f.dir / "event-stream", 600, f.clock);
    ASSERT_EQ(reader.loadRecentEvents(10).size(), 1u);
    EXPECT_TRUE(fs::exists(f.dir / "event-stream"));
}

TEST(CaptureCoordinatorPersistenceTest, AFullDiskIsToldOnceAndClearedByTheNextWrite) {
    CoordinatorFixture f;
    f.coordinator->start();
    f.settle();
    f.coordinator->waitForPendingPersistence();
    const auto filled = fillEventsFiles();
    ASSERT_EQ(filled.size(), 1u);
    const auto typeAndWrite = [&f](const std::string& text) {
        f.input->type(text);
        f.settle();
        f.input->flushPendingBurst();
        f.coordinator->waitForPendingPersistence();
        f.settle();
    };
    for (const char* lost : {"one", "two", "three"}) typeAndWrite(lost);
    ASSERT_EQ(f.writeFailures, (std::vector<std::optional<CaptureWriteFailure>>{CaptureWriteFailure::diskFull}));
    EXPECT_NE(f.writeErrors[0].find("events.jsonl"), std::string::npos) << "the error itself stays whole";
    EXPECT_TRUE(f.errors.empty()) << "lost events are not errors one by one";

    freeEventsFiles(filled);
    typeAndWrite("four");
    typeAndWrite("five");
    EXPECT_EQ(f.writeFailures,
              (std::vector<std::optional<CaptureWriteFailure>>{CaptureWriteFailure::diskFull, std::nullopt}));
    EXPECT_EQ(f.writeErrors.back(), "");
    EXPECT_EQ(f.kinds(),
              (std::vector<std::string>{"application.activated", "keyboard.text_input", "keyboard.text_input"}));
}

TEST(CaptureCoordinatorPersistenceTest, AFailedSettingsSaveAppliesNothing) {
    CoordinatorFixture f;
    const ObservationSettings before = f.coordinator->settings();
    ObservationSettings changed = before;
    changed.captureTypedText = !before.captureTypedText;
    // A file where the settings folder belongs: nothing can be saved.
    const fs::path folder = f.settingsStore.fileURL().parent_path();
    writeFileAtomically(folder, "in the way", 0600);
    EXPECT_ANY_THROW(f.coordinator->updateSettings(changed));
    EXPECT_EQ(f.coordinator->settings(), before);

    fs::remove(folder);
    f.coordinator->updateSettings(changed);
    EXPECT_EQ(f.coordinator->settings(), changed);
}

TEST(CaptureCoordinatorPersistenceTest, PauseWritesTheUsageRecordedSoFar) {
    CoordinatorFixture f;
    f.secondsSinceInput = 0.0;  // the user is at work
    const fs::path usage = f.dir / "event-stream" / "activity-usage";
    NotificationCenter elsewhere;
    auto observed = [&](ActivityUsageStore& store) {
        return store.report(Timestamp::fromWholeUnixSeconds(0), f.clock.now()).observedDuration();
    };
    auto onDisk = [&] {
        ActivityUsageStore reader(usage, f.clock, elsewhere);  // a fresh store reads only the files
        return observed(reader);
    };
    f.coordinator->start();
    f.settle();
    f.step(40);  // samples beyond the first write stay in memory for a minute
    f.coordinator->waitForPendingPersistence();
    const double inMemory = observed(f.coordinator->usageStore());
    ASSERT_GT(inMemory, 0);
    ASSERT_LT(onDisk(), inMemory);
    f.coordinator->pause();
    f.coordinator->waitForPendingPersistence();
    EXPECT_EQ(onDisk(), inMemory);
}

}  // namespace
}  // namespace quenby
