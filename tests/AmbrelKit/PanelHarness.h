#pragma once

// The panel model over a real active-work store in a temporary folder, a
// scripted inference engine and virtual time: every job of the model runs on
// the one manual scheduler, so a test drives it with run() and never sleeps.

#include <deque>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AmbrelKit/model/AmbrelPrototypeModel.h"
#include "QuenbyCore/activework/inference/ActiveWorkInferenceEngine.h"
#include "QuenbyCore/capture/AutomaticWorkAvailability.h"
#include "QuenbyCore/foundation/Preferences.h"
#include "QuenbyCore/delivery/DeliveryFixtures.h"
#include "QuenbyCore/recommendations/RecommendationFixtures.h"
#include "support/FakeDesktopSession.h"
#include "support/FakeWorkspace.h"
#include "support/TempDir.h"

namespace ambrel::testing {

using namespace quenby;
using namespace quenby::testing;

// The real store, whose presentation saves can be made to fail and are counted.
class PanelStore final : public ActiveWorkStore {
public:
    using ActiveWorkStore::ActiveWorkStore;
    using ActiveWorkStore::savePresentationState;
    bool failSaves = false;
    int saves = 0;
    int failedSaves = 0;
    bool updatePresentationState(const std::function<bool(AmbrelPresentationState&)>& change) override {
        failIfAsked();
        ++saves;
        return ActiveWorkStore::updatePresentationState(change);
    }
    void savePresentationState(const AmbrelPresentationState& state) override {
        failIfAsked();
        ++saves;
        ActiveWorkStore::savePresentationState(state);
    }
    void failIfAsked() {
        if (!failSaves) return;
        ++failedSaves;
        throw std::runtime_error("disk full");
    }

    bool failPresentationLoads = false;
    AmbrelPresentationState loadPresentationState() const override {
        if (failPresentationLoads) throw std::runtime_error("presentation state unreadable");
        return ActiveWorkStore::loadPresentationState();
    }

    // The user's feedback and the snapshot file can fail on their own.
    bool failFeedback = false;
    bool failSnapshotSaves = false;
    bool failSnapshotLoads = false;
    bool failLoadsAfterOrganization = false;  // the commit lands, the reload after it fails
    ActiveWorkItemFeedbackChange applyItemFeedback(ActiveWorkItemUserIntent intent, const ActiveWorkItem& item,
                                                   const Uuid& suggestionID,
                                                   const std::optional<ActiveWorkItemDisposition>& expected) override {
        if (failFeedback) throw std::runtime_error("disk full");
        return ActiveWorkStore::applyItemFeedback(intent, item, suggestionID, expected);
    }
    std::optional<ActiveWorkSnapshot> undoItemFeedback(const ActiveWorkItemFeedbackChange& change) override {
        if (failFeedback) throw std::runtime_error("disk full");
        return ActiveWorkStore::undoItemFeedback(change);
    }
    ActiveWorkOrganizationFeedbackChange applyOrganizationFeedback(const std::vector<ActiveWorkOrganizationAction>& actions,
                                                                   Timestamp now) override {
        auto change = ActiveWorkStore::applyOrganizationFeedback(actions, now);
        failSnapshotLoads = failSnapshotLoads || failLoadsAfterOrganization;
        return change;
    }
    void undoOrganizationFeedback(const ActiveWorkOrganizationFeedbackChange& change) override {
        ActiveWorkStore::undoOrganizationFeedback(change);
        failSnapshotLoads = failSnapshotLoads || failLoadsAfterOrganization;
    }
    std::optional<ActiveWorkSnapshot> loadSnapshot() override {
        if (failSnapshotLoads) throw std::runtime_error("snapshot unreadable");
        return ActiveWorkStore::loadSnapshot();
    }
    void saveSnapshot(const ActiveWorkSnapshot& snapshot) override {
        if (failSnapshotSaves) throw std::runtime_error("disk full");
        ActiveWorkStore::saveSnapshot(snapshot);
    }
};

// Each refresh takes the next scripted step: it returns the result or throws.
class ScriptedEngine final : public ActiveWorkInferenceEngine {
public:
    using Step = std::function<ActiveWorkRefreshResult()>;
    using ActiveWorkInferenceEngine::ActiveWorkInferenceEngine;
    std::deque<Step> script;
    std::vector<bool> forcedCalls;

    ActiveWorkRefreshResult refreshWithChangesIfNeeded(bool force, Timestamp, const MemoryWorkPolicy&,
                                                       std::stop_token) override {
        forcedCalls.push_back(force);
        if (script.empty()) throw std::runtime_error("no scripted refresh");
        Step step = std::move(script.front());
        script.pop_front();
        return step();
    }
};

// A memory-folder watcher that reports when the test says so.
struct FakeFolderWatcher final : FolderChangeWatcher {
    std::function<void()> onChange;
    int starts = 0;
    bool start() override {
        ++starts;
        return true;
    }
    bool isWatching() const override { return starts > 0; }
};

struct RecordingReceipts final : AmbrelCapsuleReceipts {
    int updates = 0;
    int remembered = 0;
    bool lastUpdateHadReceipt = false;
    void update(const std::vector<ActiveWorkItem>&, const std::vector<ActiveWorkItemDisposition>&,
                const ActiveWorkRefreshResult* receipt) override {
        ++updates;
        lastUpdateHadReceipt = receipt != nullptr;
    }
    void remember(const std::vector<ActiveWorkItem>&, const std::vector<ActiveWorkItemDisposition>&) override {
        ++remembered;
    }
    bool presenting = false;
    bool session = false;
    int cancels = 0;
    std::optional<AmbrelFieldEventKind> playing;
    bool presentationAvailable() const override { return presenting; }
    void setPresentationAvailable(bool value) override { presenting = value; }
    bool sessionAvailable() const override { return session; }
    void setSessionAvailable(bool value) override { session = value; }
    void cancel() override { ++cancels; }
    std::optional<AmbrelFieldEventKind> currentFieldEventKind() const override { return playing; }
};

inline ActiveWorkSnapshot snapshotOf(std::vector<ActiveWorkItem> items,
                                     std::optional<AmbrelSuggestion> suggestion = std::nullopt) {
    return ActiveWorkSnapshot::make(ActiveWorkSnapshot::currentSchemaVersion, at(kNow - 60), "agent", {},
                                    at(kNow - 60), std::move(items), std::move(suggestion));
}

inline ActiveWorkRefreshResult resultOf(ActiveWorkSnapshot snapshot,
                                        std::vector<ActiveWorkCommittedChange> changes = {}) {
    return ActiveWorkRefreshResult{std::move(snapshot), std::move(changes), Uuid::random(), at(kNow)};
}

struct PanelHarness : ::testing::Test {
    TempDir dir;
    ManualClock clock{at(kNow)};
    ManualScheduler main{clock};
    ManualScheduler storeWorker{clock};  // the model's store jobs, apart so a test can hold them
    FakeDesktopSession desktop;
    FakeWorkspace workspace;
    NotificationCenter center;
    InMemoryPreferences defaults;
    AutomaticWorkAvailability availability{desktop, workspace, main, center};
    std::unique_ptr<AmbrelRuntime> runtime;
    PanelStore store{dir / "ambrel", clock, center};
    MemoryStore memories{dir / "memories", center};
    AgentBindingSettingsStore settings{dir.path()};
    SegmentStore segments{dir / "event-stream", 600, clock};
    ScriptedEngine engine{memories, settings, store, segments, nullptr, nullptr, clock};
    ActiveWorkInferenceEngine* engineInUse = &engine;  // a test may put a real engine here before build()
    RecordingReceipts receipts;
    FakeActivityProbe probe;  // the desktop the session monitor samples
    bool desktopAvailable = true;
    FakeFolderWatcher* watcher = nullptr;  // the model's memory watcher, once started
    // How the model watches its memory folder; default: the fake above.
    FolderChangeWatcherFactory watcherFactory = [this](const std::filesystem::path&, std::function<void()> onChange) {
        auto fake = std::make_unique<FakeFolderWatcher>();
        fake->onChange = std::move(onChange);
        watcher = fake.get();
        return std::unique_ptr<FolderChangeWatcher>(std::move(fake));
    };
    // The delivery gate's connector check; absent: every card with a connector authorisation fails it.
    std::function<bool(const ConnectorContextAuthorization&, Timestamp)> connectorGate;
    std::vector<std::string> failures;
    int historyNotifications = 0;
    std::vector<std::string> statuses;  // each status line the model published, in order
    std::unique_ptr<AmbrelPrototypeModel> model;

    // `runtimeOn`: switched on with an authorised agent; off: switched off, no agent.
    void build(bool runtimeOn = true, AmbrelPanelEnvironment environment = {}) {
        defaults.set(AmbrelRuntime::enabledDefaultsKey, runtimeOn);
        runtime = std::make_unique<AmbrelRuntime>(defaults, availability, center);
        if (runtimeOn) runtime->setObservedContentAuthorized(true, std::string("agent"));
        model = std::make_unique<AmbrelPrototypeModel>(AmbrelPanelServices{
            .main = main,
            .runtime = *runtime,
            .store = store,
            .engine = *engineInUse,
            .storeWorker = &storeWorker,
            .refreshWorker = &main,
            .receipts = &receipts,
            .environment = std::move(environment),
            .onBackgroundFailure = [this](const std::string& area, const std::string&) { failures.push_back(area); },
            .activityProbe = &probe,
            .isDesktopAvailable = [this] { return desktopAvailable; },
            .center = &center,
            .connectorContextIsCurrent = connectorGate,
            .memoryFolder = dir / "memories",
            .memoryWatcherFactory = watcherFactory,
        });
        model->setRecommendationHistoryChangeHandler([this] { ++historyNotifications; });
        statuses = {model->state().statusMessage};
        QObject::connect(model.get(), &AmbrelPrototypeModel::changed, [this] {
            if (statuses.back() != model->state().statusMessage) statuses.push_back(model->state().statusMessage);
        });
    }
    void start(bool runtimeOn = true, AmbrelPanelEnvironment environment = {}) {
        build(runtimeOn, std::move(environment));
        model->start();
        run();
    }
    void run() {
        while (main.runUntilIdle() + storeWorker.runUntilIdle() > 0) {
        }
    }
    void TearDown() override {
        if (model) run();
        model.reset();
    }
    AmbrelPresentationState stored() const { return store.loadPresentationState(); }
};

}  // namespace ambrel::testing
