// Every store file of the program spoiled, before start, as a user's disk
// spoils one: each store moves what it cannot use aside with one log line
// naming the file, never reads through a link, and goes on from a fresh state.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "QuenbyCore/activework/policies/PolicyFixtures.h"
#include "QuenbyCore/activework/store/ActiveWorkFolderLock.h"
#include "QuenbyCore/activework/store/ActiveWorkStore.h"
#include "QuenbyCore/agents/AgentBindingSettingsStore.h"
#include "QuenbyCore/capture/ActivityUsageReport.h"
#include "QuenbyCore/capture/ActivityUsageStore.h"
#include "QuenbyCore/events/ObservationSettingsStore.h"
#include "QuenbyCore/foundation/Clock.h"
#include "QuenbyCore/foundation/FileIO.h"
#include "QuenbyCore/foundation/NotificationCenter.h"
#include "QuenbyCore/foundation/Preferences.h"
#include "support/CapturedLog.h"
#include "support/StoreDamage.h"
#include "support/TempDir.h"

namespace quenby::testing {
namespace {

namespace fs = std::filesystem;

const Timestamp kStart = Timestamp::fromWholeUnixSeconds(1'735'776'000);  // 2025-01-02T00:00:00Z

// One store file: where it lies under the data folder, what it holds, and the
// program's use of it: the first read (a decoding error is the program's to
// show), a save of a fresh value, and a read that must give just that value.
struct StoreRow {
    const char* name;
    fs::path file;
    StoreFileSample sample;
    std::function<void(const fs::path& root, ManualClock& clock)> use;
    // The damage the store sets aside; an oversized file only where it has a cap.
    std::vector<StoreDamage> damages{std::begin(kEveryStoreDamage), std::end(kEveryStoreDamage)};
};

const std::vector<StoreDamage> kContentDamage = {StoreDamage::garbage, StoreDamage::truncated,
                                                 StoreDamage::wrongShape};

template <class Read>
void firstRead(Read read) {
    try {
        read();
    } catch (const DecodingError&) {
        // Shown by the program; the store goes on.
    }
}

std::vector<StoreRow> storeRows() {
    AgentBindingSettings savedAgents;
    savedAgents.automaticSummariesEnabled = true;
    ObservationSettings savedObservation = ObservationSettings::safeDefault();
    savedObservation.defaultURLBehavior = ObservationBehavior::doNotObserve;
    AmbrelPresentationState savedPresentation;
    savedPresentation.lastPresentedAt = kStart;
    const ActiveWorkSnapshot savedSnapshot = snapshot({item("saved")});
    const std::string wrongShape = R"({"pad":"A"})";

    return {
        {"preferences",
         "preferences.json",
         {R"({"saved": 7})", R"(["saved", 7])", JsonFilePreferences::kMaxFileBytes},
         [](const fs::path& root, ManualClock&) {
             JsonFilePreferences first(root / "preferences.json");
             EXPECT_FALSE(first.contains("saved"));
             first.set("fresh", true);
             JsonFilePreferences again(root / "preferences.json");
             EXPECT_TRUE(again.boolValue("fresh", false));
             EXPECT_FALSE(again.contains("saved"));
         }},
        {"agent bindings",
         AgentBindingSettingsStore::kFileName,
         {encodeJSON(savedAgents, {.pretty = true}), wrongShape, AgentBindingSettingsStore::kMaxFileBytes},
         [](const fs::path& root, ManualClock&) {
             AgentBindingSettingsStore store(root);
             firstRead([&] { EXPECT_FALSE(store.load().automaticSummariesEnabled); });
             AgentBindingSettings fresh;
             fresh.allowObservedContent = true;
             store.save(fresh);
             EXPECT_EQ(store.load(), fresh);
         }},
        {"observation settings",
         ObservationSettingsStore::kFileName,
         {encodePretty(json::encodeValue(savedObservation)), wrongShape, ObservationSettingsStore::kMaxFileBytes},
         [](const fs::path& root, ManualClock& clock) {
             ObservationSettingsStore store(root, clock);
             // The user's rules are unknown until saved again, never the default.
             EXPECT_ANY_THROW(store.load());
             EXPECT_THROW(store.load(), ObservationSettingsStoreError);
             ObservationSettings fresh = ObservationSettings::safeDefault();
             fresh.captureTypedText = false;
             store.save(fresh);
             EXPECT_EQ(store.load(), fresh);
         }},
        {"presentation",
         fs::path("ambrel") / ActiveWorkStore::kPresentationFileName,
         {encodePresentationFile(savedPresentation), wrongShape, ActiveWorkStore::kMaxPresentationFileBytes},
         [](const fs::path& root, ManualClock& clock) {
             NotificationCenter center;
             ActiveWorkStore store(root / "ambrel", clock, center);
             firstRead([&] { EXPECT_FALSE(store.loadPresentationState().lastPresentedAt); });
             AmbrelPresentationState fresh;
             fresh.lastUserActivityAt = kStart.addingSeconds(60);
             store.savePresentationState(fresh);
             EXPECT_EQ(store.loadPresentationState(), fresh);
         }},
        {"active work",
         fs::path("ambrel") / ActiveWorkStore::kSnapshotFileName,
         {encodeActiveWorkFile(savedSnapshot), wrongShape, 0},
         [](const fs::path& root, ManualClock& clock) {
             NotificationCenter center;
             ActiveWorkStore store(root / "ambrel", clock, center);
             firstRead([&] { EXPECT_FALSE(store.loadSnapshot()); });
             const ActiveWorkSnapshot fresh = snapshot({item("fresh")});
             store.saveSnapshot(fresh);
             EXPECT_EQ(store.loadSnapshot(), fresh);
         }},
        {"effective usage",
         fs::path("ambrel") / ActiveWorkEffectiveUsageFile::fileName,
         {R"({"intervals":[{"start":"2025-01-01T23:00:00Z","end":"2025-01-01T23:00:10Z"}]})", wrongShape,
          ActiveWorkEffectiveUsageFile::maxFileBytes},
         [](const fs::path& root, ManualClock& clock) {
             NotificationCenter center;
             ActiveWorkStore store(root / "ambrel", clock, center);
             EXPECT_TRUE(store.loadEffectiveUsage().intervals.empty());
             const Timestamp at = clock.now();
             store.recordEffectiveUsage({{at, at, true}});
             const auto saved = decodeJSON<ActiveWorkEffectiveUsage>(
                 readFile(root / "ambrel" / ActiveWorkEffectiveUsageFile::fileName));
             for (const auto& interval : saved.intervals) EXPECT_GE(interval.start, at);
         }},
        {"usage day",
         fs::path("activity-usage") / "day-20090.json",
         {R"({"intervals":[{"start":"2025-01-02T00:00:08Z","end":"2025-01-02T00:00:10Z","kind":"quiet"}],)"
          R"("schemaVersion":1})",
          wrongShape, 0},
         [](const fs::path& root, ManualClock& clock) {
             NotificationCenter center;
             ActivityUsageStore store(root / "activity-usage", clock, center);
             store.append(ActivityUsageInterval(kStart.addingSeconds(100), kStart.addingSeconds(105),
                                                ActivityUsageKind::quiet));
             store.flush();
             const ActivityUsageReport report =
                 ActivityUsageStore(root / "activity-usage", clock, center).report(kStart, kStart.addingSeconds(3600));
             EXPECT_EQ(report.issue, std::nullopt);
             EXPECT_EQ(report.quietDuration, 5);
         },
         // A folder in its place fails the day's appends, as the usage store has always done.
         kContentDamage},
        {"active-work lock",
         fs::path("ambrel") / ActiveWorkFolderLock::kFileName,
         {"", "", 0},
         [](const fs::path& root, ManualClock& clock) {
             NotificationCenter center;
             ActiveWorkStore store(root / "ambrel", clock, center);
             AmbrelPresentationState fresh;
             fresh.lastUserActivityAt = kStart.addingSeconds(60);
             store.savePresentationState(fresh);
             EXPECT_EQ(store.loadPresentationState(), fresh);
             EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(root / "ambrel" / ActiveWorkFolderLock::kFileName)));
         },
         // What a lock file holds does not matter.
         {StoreDamage::linkOutside, StoreDamage::folder}},
    };
}

bool applies(const StoreRow& row, StoreDamage damage) {
    if (damage == StoreDamage::oversized && row.sample.cap == 0) return false;
    return std::find(row.damages.begin(), row.damages.end(), damage) != row.damages.end();
}

TEST(StoreFileDamage, EveryStoreSetsWhatItCannotUseAsideOnceAndStartsAfresh) {
    CapturedLog log;
    for (const StoreRow& row : storeRows()) {
        for (const StoreDamage damage : kEveryStoreDamage) {
            if (!applies(row, damage)) continue;
            SCOPED_TRACE(std::string(row.name) + ", " + storeDamageName(damage));
            TempDir dir;
            const fs::path root = dir / "data", file = root / row.file, outside = dir / "system" / "file";
            const std::string planted = plantStoreDamage(damage, file, row.sample, outside);
            ManualClock clock(kStart);
            log.take();

            try {
                row.use(root, clock);
            } catch (const std::exception& e) {
                ADD_FAILURE() << "the store did not go on: " << e.what();
            }

            const std::vector<fs::path> copies = setAsideCopies(file);
            EXPECT_EQ(copies.size(), 1u) << "set aside once";
            if (copies.size() != 1) continue;
            const fs::file_status kept = fs::symlink_status(copies[0]);
            switch (damage) {
                case StoreDamage::linkOutside:
                    EXPECT_TRUE(fs::is_symlink(kept));
                    EXPECT_EQ(fs::read_symlink(copies[0]), outside);
                    EXPECT_EQ(readFile(outside), row.sample.valid) << "the linked file is left alone";
                    break;
                case StoreDamage::folder:
                    EXPECT_TRUE(fs::is_directory(kept));
                    EXPECT_EQ(readFile(copies[0] / "inside.json"), row.sample.valid);
                    break;
                default:
                    EXPECT_EQ(readFile(copies[0]), planted);
            }
            size_t naming = 0;
            for (const std::string& line : log.take()) {
                if (line.find('"' + row.file.filename().string() + '"') == std::string::npos) continue;
                ++naming;
                EXPECT_NE(line.find("moved aside"), std::string::npos) << line;
            }
            EXPECT_EQ(naming, 1u) << "one log line names the file";
        }
    }
}

}  // namespace
}  // namespace quenby::testing
