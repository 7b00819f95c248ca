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
#include "QuenbyCore/cloud/CloudAccountService.h"
#include "QuenbyCore/cloud/CloudPurchaseStore.h"
#include "QuenbyCore/connectors/ConnectorStore.h"
#include "QuenbyCore/events/ObservationSettingsStore.h"
#include "QuenbyCore/foundation/Clock.h"
#include "QuenbyCore/foundation/FileIO.h"
#include "QuenbyCore/foundation/NotificationCenter.h"
#include "QuenbyCore/foundation/Preferences.h"
#include "QuenbyCore/markers/WorkMarkerStore.h"
#include "QuenbyCore/memory/store/MemoryStore.h"
#include "support/FakeSecretStore.h"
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

// What is in the file's place rather than what it holds: for the stores whose
// unreadable content is the program's to show, not theirs to set aside.
const std::vector<StoreDamage> kPlacementDamage = {StoreDamage::oversized, StoreDamage::linkOutside,
                                                   StoreDamage::folder};

const Uuid kUser = *Uuid::parse("00000000-0000-0000-0000-0000000000AA");
const Uuid kMarker = *Uuid::parse("00000000-0000-0000-0000-0000000000BB");
const std::string kEndpoint = "https://cloud.example/";

markers::WorkMarker markerAt(Timestamp at) {
    return markers::WorkMarker::make(kMarker, at, at.addingSeconds(1), ApplicationContext{"Editor", 42, "org.gnome.TextEditor", false},
                                     WindowContext{"notes.txt", std::nullopt, 7}, {Uuid::random()});
}

MemoryResource memoryAt(Timestamp start, const std::string& title) {
    MemoryResource::Fields f;
    f.id = Uuid::random();
    f.createdAt = start.addingSeconds(600);
    f.windowStartedAt = start;
    f.windowEndedAt = start.addingSeconds(600);
    f.title = title;
    f.applications = {"Editor"};
    f.markdown = "Worked on " + title + ".";
    return MemoryResource(std::move(f));
}

CloudPurchaseIntent intentOf(const std::string& status) {
    CloudPurchaseIntent intent;
    intent.key = Uuid::random();
    intent.userId = kUser;
    intent.endpointDigest = sha256Hex(kEndpoint);
    intent.plan = {"month", "月度", 1990, "CNY", 30, 100, 1};
    intent.createdAt = kStart;
    intent.status = status;
    return intent;
}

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
          wrongShape, ActivityUsageStore::kMaxDayFileBytes},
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
         }},
        {"connector state",
         fs::path("connectors") / "tidewell.json",
         {encodeConnectorState([] {
              ConnectorState saved;
              saved.account = ConnectorAccount{"saved", "Saved", "tenant", "app"};
              return saved;
          }()),
          wrongShape, ConnectorStore::kMaxFileBytes},
         [](const fs::path& root, ManualClock&) {
             ConnectorStore store(root / "connectors");
             EXPECT_FALSE(store.load().account);
             ConnectorState fresh;
             fresh.selection.includeTasks = true;
             store.save(fresh);
             EXPECT_TRUE(store.load().selection.includeTasks);
         },
         kPlacementDamage},
        {"cloud settings",
         fs::path("cloud") / "settings.json",
         {encodeJSON([] {
              CloudLocalSettings saved = CloudLocalSettings::fresh();
              saved.endpoint = "https://saved.example";
              return saved;
          }()),
          wrongShape, CloudAccountService::kMaxSettingsBytes},
         [](const fs::path& root, ManualClock& clock) {
             FakeSecretStore secrets;
             NotificationCenter center;
             auto service = std::make_shared<CloudAccountService>(
                 root, CloudEnvironment{}, kEndpoint,
                 CloudAccountSupport{.secrets = &secrets, .clock = &clock, .notifications = &center});
             service->loadSettings();
             EXPECT_EQ(decodeJSON<CloudLocalSettings>(readFile(service->settingsPath())).endpoint, kEndpoint);
         },
         kPlacementDamage},
        {"purchase intent",
         CloudPurchaseStore("cloud/purchases").fileFor(kUser, kEndpoint),
         {encodeJSON(intentOf("saved")), wrongShape, CloudPurchaseStore::kMaxFileBytes},
         [](const fs::path& root, ManualClock& clock) {
             CloudPurchaseStore store(root / "cloud" / "purchases", clock);
             EXPECT_EQ(store.load(kUser, kEndpoint), std::nullopt);
             const CloudPurchaseIntent fresh = intentOf("creating");
             store.save(fresh, kEndpoint);
             EXPECT_EQ(store.load(kUser, kEndpoint), fresh);
         },
         kPlacementDamage},
        {"work marker",
         fs::path("markers") / "records" / (kMarker.string() + ".json"),
         {encodePretty(json::encodeValue(markerAt(kStart))), wrongShape, markers::WorkMarkerStore::kMaxRecordBytes},
         [](const fs::path& root, ManualClock&) {
             NotificationCenter center;
             markers::WorkMarkerStore store(root / "markers", center);
             EXPECT_TRUE(store.loadAll().empty());
             const markers::WorkMarker fresh = markerAt(kStart.addingSeconds(60));
             store.insert(fresh);
             EXPECT_EQ(store.loadAll(), std::vector<markers::WorkMarker>{fresh});
         },
         kPlacementDamage},
        {"memory index",
         fs::path("memories") / "index.json",
         {encodePretty(Json::array({memoryResourceToJSON(memoryAt(kStart, "saved"))})), wrongShape, 0},
         [](const fs::path& root, ManualClock&) {
             NotificationCenter center;
             MemoryStore store(root / "memories", center);
             EXPECT_TRUE(store.windows(MemoryGranularity::tenMinutes).empty());
             const MemoryResource fresh = memoryAt(kStart.addingSeconds(600), "fresh");
             store.save(fresh);
             const std::vector<MemoryWindow> windows = {
                 {MemoryGranularity::tenMinutes, fresh.windowStartedAt(), fresh.windowEndedAt()}};
             EXPECT_EQ(store.windows(MemoryGranularity::tenMinutes), windows);
         },
         kPlacementDamage},
        {"memory preview index",
         fs::path("memories") / "preview-index.json",
         {encodePretty(json::encodeValue(std::vector<MemoryPreview>{MemoryPreview(memoryAt(kStart, "saved"))})),
          wrongShape, 0},
         [](const fs::path& root, ManualClock&) {
             NotificationCenter center;
             MemoryStore store(root / "memories", center);
             EXPECT_TRUE(store.loadRecentPreviews(10).empty());
             store.save(memoryAt(kStart.addingSeconds(600), "fresh"));
             const std::vector<MemoryPreview> previews = store.loadRecentPreviews(10);
             ASSERT_EQ(previews.size(), 1u);
             EXPECT_EQ(previews[0].title, "fresh");
         },
         kPlacementDamage},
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
