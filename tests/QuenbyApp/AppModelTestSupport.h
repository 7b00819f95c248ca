#pragma once

// The application model on virtual time: fakes of capture, the agent toolkit,
// the cloud account and a scripted memory engine, and a fixture that builds
// the model over them with every blocking call run on the main scheduler.

#include <algorithm>
#include <deque>
#include <exception>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "QuenbyApp/shell/AppAssembly.h"
#include "QuenbyApp/shell/AppModel.h"
#include "QuenbyCore/events/ObservationSettingsStore.h"
#include "QuenbyCore/agents/LocalAgentAuthentication.h"
#include "QuenbyCore/agents/LocalAgentError.h"
#include "QuenbyCore/agents/ProcessRunner.h"
#include "QuenbyCore/foundation/FileIO.h"
#include "QuenbyCore/memory/worker/MemoryWorkerError.h"
#include "FakeGlobalHotKey.h"
#include "support/FakeDesktopSession.h"
#include "support/FakeWorkspace.h"
#include "support/TempDir.h"

namespace quenby::app::model_testing {

using Journal = std::vector<std::string>;

struct FakeCapture final : CaptureControl {
    Journal& journal;
    CaptureState current = CaptureState::stopped;
    std::optional<std::string> startError;
    std::function<void(CaptureState)> onState;
    std::function<void(const std::string&)> onError;
    explicit FakeCapture(Journal& j) : journal(j) {}

    // Whether loadSettings() finds the user's rules; a successful save makes them known.
    bool rulesKnown = true;
    bool loadSettings() override {
        journal.push_back("capture.loadSettings");
        return rulesKnown;
    }
    ObservationSettings settings() const override {
        if (applied) return *applied;
        auto s = ObservationSettings::safeDefault();
        s.captureTypedText = false;
        return s;
    }
    CaptureState state() const override { return current; }
    void start(bool prompt) override {
        journal.push_back(prompt ? "capture.start(prompt)" : "capture.start");
        if (startError) throw std::runtime_error(*startError);
        current = CaptureState::running;
    }
    void stop() override {
        journal.push_back("capture.stop");
        current = CaptureState::stopped;
    }
    void waitForPendingPersistence() override { journal.push_back("capture.wait"); }
    std::optional<std::string> flushError;  // thrown by stopAndFlush() once capture has stopped
    void stopAndFlush() override {
        journal.push_back("capture.stopAndFlush");
        current = CaptureState::stopped;
        if (flushError) throw std::runtime_error(*flushError);
    }
    // The settings in effect once saved; a set failure refuses the save.
    std::optional<ObservationSettings> applied;
    std::optional<std::string> saveError;
    std::vector<ObservationSettings> saved;
    ObservationSettingsStore* store = nullptr;  // writes the file when set
    void updateSettings(const ObservationSettings& s) override {
        journal.push_back("capture.updateSettings");
        if (saveError) throw std::runtime_error(*saveError);
        if (store) store->save(s);
        saved.push_back(s);
        applied = s;
        rulesKnown = true;
    }
    std::optional<std::string> clearError;
    void clearAllHistory() override {
        journal.push_back("capture.clearAllHistory");
        if (clearError) throw std::runtime_error(*clearError);
    }
    int panelCount = 0;
    void beginSystemPanelInteraction() override { ++panelCount; }
    void endSystemPanelInteraction() override { panelCount = std::max(0, panelCount - 1); }
    void setOnStateChange(std::function<void(CaptureState)> c) override { onState = std::move(c); }
    void setOnError(std::function<void(const std::string&)> c) override { onError = std::move(c); }
    std::function<void(std::optional<CaptureWriteFailure>, const std::string&)> onWriteFailureChange;
    void setOnWriteFailureChange(
        std::function<void(std::optional<CaptureWriteFailure>, const std::string&)> c) override {
        onWriteFailureChange = std::move(c);
    }
    std::function<void(const std::string&, const std::string&)> onUsageStoreFailure;
    void setOnUsageStoreFailure(std::function<void(const std::string&, const std::string&)> c) override {
        onUsageStoreFailure = std::move(c);
    }
};

struct FakeToolkit final : AgentToolkit {
    Journal& journal;
    std::vector<LocalAgentConfiguration> agents;
    std::map<std::string, AgentConnectionStatus> inspected;
    std::string reply = LocalAgentAuthentication::syntheticMarker;
    std::optional<std::string> failure;
    mutable int tests = 0;
    explicit FakeToolkit(Journal& j) : journal(j) {}

    std::optional<std::string> discoveryFailure;  // thrown by discover() when set
    std::vector<LocalAgentConfiguration> discover() const override {
        if (discoveryFailure) throw std::runtime_error(*discoveryFailure);
        return agents;
    }
    AgentConnectionStatus inspect(const LocalAgentConfiguration& c, Timestamp now, std::stop_token) const override {
        journal.push_back("inspect " + c.id);
        if (auto it = inspected.find(c.id); it != inspected.end()) return it->second;
        return {AgentConnectionState::needsVerification, "login present", now, {}, {}};
    }
    std::function<void()> duringTest;  // runs inside each connection test
    LocalAgentResponse complete(const LocalAgentConfiguration& c, const std::string& prompt,
                                std::stop_token stop) const override {
        ++tests;
        if (duringTest) duringTest();
        if (stop.stop_requested()) throw ProcessCancelled();
        journal.push_back("test " + c.id);
        EXPECT_NE(prompt.find(LocalAgentAuthentication::syntheticMarker), std::string::npos);
        if (failure) throw LocalAgentError::unavailable(*failure);
        return {reply, 1.25, c.id, std::nullopt};
    }
};

struct FakeCloud final : CloudAccountAccess {
    Journal& journal;
    bool loaded = true;
    bool busy = false;
    CloudAccountSnapshot snap;
    std::function<void()> onChange;
    explicit FakeCloud(Journal& j) : journal(j) {}
    bool hasLoaded() const override { return loaded; }
    CloudAccountSnapshot snapshot() const override { return snap; }
    bool isBusy() const override { return busy; }
    void refresh(std::function<void()> done) override {
        journal.push_back("cloud.refresh");
        done();
    }
    void selectMode(ModelExecutionMode mode, std::function<void()> done) override {
        journal.push_back(std::string("cloud.selectMode ") + rawValue(mode));
        snap.mode = mode;
        done();
    }
    void invalidateForUserAction() override { journal.push_back("cloud.invalidate"); }
    void setOnChange(std::function<void()> c) override { onChange = std::move(c); }
};


// Answers from a script and records every call. Summaries succeed with a
// memory of the window unless `failures` holds an error for its start.
struct ScriptedMemoryEngine final : MemoryEngine {
    Journal& journal;
    AgentBindingSettingsStore& settingsStore;
    std::vector<MemoryWindow> missing;
    std::exception_ptr missingError;
    std::vector<MemoryWindow> stale;
    std::exception_ptr staleError;
    std::map<int64_t, std::exception_ptr> failures;  // by window start, Unix seconds
    bool sixHourHasChildren = false;
    std::vector<MemoryPreview> stored;
    std::exception_ptr loadError;
    std::function<HistoryAnswer(const std::string&)> answerer;
    std::function<void(const MemoryWindow&)> beforeSummary;
    // Memories that stand, by window start: a summary that is not forced hands them back unchanged.
    std::map<int64_t, MemoryResource> standing;
    std::vector<MemoryWindow> summarized;  // in call order, both granularities
    std::vector<bool> forced;
    std::vector<BackgroundWorkPolicy::Kind> policies;
    std::vector<AgentBindingSettings> saves;
    int64_t eventCount = 7;

    ScriptedMemoryEngine(Journal& j, AgentBindingSettingsStore& s) : journal(j), settingsStore(s) {}

    std::vector<MemoryWindow> missingTenMinuteWindows(Timestamp, Timestamp endingAtOrBefore, int64_t,
                                                      const BackgroundWorkPolicy& policy, std::stop_token) override {
        journal.push_back("memory.missing");
        policies.push_back(policy.kind());
        if (missingError) std::rethrow_exception(missingError);
        std::vector<MemoryWindow> due;
        for (const auto& w : missing)
            if (w.endedAt <= endingAtOrBefore) due.push_back(w);
        return due;
    }
    MemoryResource make(const MemoryWindow& w, bool force, const BackgroundWorkPolicy& policy,
                        std::stop_token stop = {}) {
        if (beforeSummary) beforeSummary(w);
        summarized.push_back(w);
        forced.push_back(force);
        policies.push_back(policy.kind());
        journal.push_back(std::string("memory.summarize ") + rawValue(w.granularity));
        // Like the worker: a run asked to stop while its agent ran makes no memory.
        if (stop.stop_requested()) throw CancellationError();
        if (auto it = failures.find(w.startedAt.wholeUnixSeconds()); it != failures.end())
            std::rethrow_exception(it->second);
        if (auto it = standing.find(w.startedAt.wholeUnixSeconds()); it != standing.end() && !force)
            return it->second;
        MemoryResource::Fields f;
        f.id = Uuid::random();
        f.createdAt = w.endedAt;
        f.windowStartedAt = w.startedAt;
        f.windowEndedAt = w.endedAt;
        f.granularity = w.granularity;
        f.eventCount = eventCount;
        f.title = "T" + std::to_string(w.startedAt.wholeUnixSeconds());
        f.markdown = "body";
        MemoryResource memory(f);
        std::erase_if(stored, [&](const MemoryPreview& p) {
            return p.granularity == w.granularity && p.windowStartedAt == w.startedAt;
        });
        stored.insert(stored.begin(), MemoryPreview(memory));
        return memory;
    }
    MemoryResource summarizeTenMinutes(const MemoryWindow& w, const AgentBindingSettings&, bool force,
                                       const BackgroundWorkPolicy& policy, std::stop_token stop) override {
        return make(w, force, policy, stop);
    }
    MemoryResource summarizeSixHours(const MemoryWindow& w, const AgentBindingSettings&, bool force,
                                     const BackgroundWorkPolicy& policy, std::stop_token) override {
        if (!sixHourHasChildren && !failures.count(w.startedAt.wholeUnixSeconds())) {
            summarized.push_back(w);
            forced.push_back(force);
            journal.push_back("memory.summarize 6h");
            throw MemoryWorkerError::noChildMemories(w.startedAt, w.endedAt);
        }
        return make(w, force, policy);
    }
    std::vector<MemoryWindow> staleSixHourWindows(Timestamp, int64_t, const BackgroundWorkPolicy&,
                                                  std::stop_token) override {
        journal.push_back("memory.stale");
        if (staleError) std::rethrow_exception(staleError);
        return stale;
    }
    std::vector<MemoryPreview> loadRecentPreviews(int64_t limit) override {
        journal.push_back("memory.load");
        if (loadError) std::rethrow_exception(loadError);
        EXPECT_EQ(limit, 400);
        return stored;
    }
    HistoryAnswer answer(const std::string& question, const AgentBindingSettings&, Timestamp,
                         const BackgroundWorkPolicy& policy, std::stop_token) override {
        journal.push_back("memory.answer " + question);
        policies.push_back(policy.kind());
        return answerer(question);
    }
    std::exception_ptr clearError;
    void clearAllMemories() override {
        journal.push_back("memory.clearAll");
        if (clearError) std::rethrow_exception(clearError);
        stored.clear();
    }
    std::filesystem::path folder;
    std::filesystem::path memoryFolder() const override { return folder; }
    void saveSettings(const AgentBindingSettings& settings) override {
        journal.push_back("memory.save");
        saves.push_back(settings);
        settingsStore.save(settings);
    }
    std::function<void(const std::string&)> onMarkerLoadFailure;
    void setOnMarkerLoadFailure(std::function<void(const std::string&)> c) override {
        onMarkerLoadFailure = std::move(c);
    }
};

inline LocalAgentConfiguration agent(std::string id, std::optional<Timestamp> verified = std::nullopt) {
    LocalAgentConfiguration a;
    a.id = id;
    a.kind = LocalAgentKind::customCLI;
    a.displayName = "Agent " + id;
    a.executablePath = "/usr/bin/" + id;
    a.isAvailable = true;
    a.lastVerifiedAt = verified;
    return a;
}

// Records the panel calls as journal lines.
struct FakeSurface final : AmbrelSurfaceControl {
    Journal calls;
    void start(bool showCapsule, bool recommendationsEnabled) override {
        calls.push_back(std::string("start(") + (showCapsule ? "capsule" : "no capsule") +
                        (recommendationsEnabled ? ", cards)" : ", no cards)"));
    }
    void show() override { calls.push_back("show"); }
    void hide() override { calls.push_back("hide"); }
    void showWorkItems() override { calls.push_back("showWorkItems"); }
    void setRecommendationsEnabled(bool enabled) override {
        calls.push_back(enabled ? "recommendations on" : "recommendations off");
    }
    void showMarkerReceipt(const std::string& text, bool isError) override {
        calls.push_back("receipt " + text + (isError ? " (error)" : ""));
    }
};

struct AppModelFixture : ::testing::Test {
    quenby::testing::TempDir dir;
    ManualClock clock;
    ManualScheduler main{clock};
    quenby::testing::FakeDesktopSession desktop;
    quenby::testing::FakeWorkspace workspace;
    NotificationCenter center;
    InMemoryPreferences defaults;
    AutomaticWorkAvailability availability{desktop, workspace, main, center};
    std::unique_ptr<AmbrelRuntime> runtime;
    Journal journal;
    FakeCapture capture{journal};
    FakeToolkit toolkit{journal};
    FakeCloud cloud{journal};
    AgentBindingSettingsStore store{dir.path()};
    ScriptedMemoryEngine memory{journal, store};
    bool trusted = true;
    bool withCloud = false;
    // The data root's cloud service, over which the model builds its own controller.
    std::shared_ptr<CloudAccountService> cloudService;
    MemoryEngine* engine = nullptr;  // replaces the scripted engine when set
    std::function<void()> beforeModel;  // runs once the runtime exists, before the model
    AgentTerminalFlows* terminalFlows = nullptr;
    std::function<bool()> requestAccessibility;
    std::function<void(const std::filesystem::path&)> scheduleRelaunch;
    const AmbrelRuntimeEnvironment* runtimeEnvironment = nullptr;
    ActiveWorkStore activeWork{dir / "ambrel", clock, center};
    // The work markers, given to the model only with `withMarkers`.
    bool withMarkers = false;
    marker_testing::FakeHotKey markerHotKey;
    std::shared_ptr<markers::WorkMarkerStore> workMarkers =
        std::make_shared<markers::WorkMarkerStore>(dir / "work-markers", center);
    MemoryStore memoryStore{dir / "memories", center};
    // The memory store also without the markers (the home page reads it).
    bool withMemoryStore = false;
    // The capture's stores for the home page; absent unless set.
    ActivityUsageStore* usageStore = nullptr;
    SegmentStore* segmentStore = nullptr;
    // Where the model's jobs run; the main scheduler unless set.
    Scheduler* jobs = nullptr;
    WorkMarkerControllerDependencies::Capture captureWorkMarker;
    // The floating panel, given to the model only with `withSurface`.
    bool withSurface = false;
    FakeSurface surface;
    // The review's memory-file opener and context restorer; absent unless set.
    DesktopOpener* desktopOpener = nullptr;
    WorkContextRestoration restoreContext;
    // The file manager: records the folder and answers `folderOpens`.
    bool folderOpens = true;
    // The diagnostic package's save dialog, file manager and build options.
    std::function<std::optional<std::filesystem::path>(const std::string&)> chooseDiagnosticDestination;
    std::function<bool(const std::filesystem::path&)> revealFile;
    AmbrelDiagnosticExporter::Options diagnosticExport;
    // The self-updater; absent unless set.
    std::function<std::unique_ptr<AmbrelUpdater>(std::function<void(const std::filesystem::path&)>)> makeUpdater;
    // The suite connector's keychain and API; the model has no connector without the keychain.
    SecretStore* connectorSecrets = nullptr;
    std::shared_ptr<TidewellSuiteAccess> connectorClient;
    std::unique_ptr<AppModel> model;

    void build(std::optional<bool> runtimeOn = true) {
        if (runtimeOn) defaults.set(AmbrelRuntime::enabledDefaultsKey, *runtimeOn);
        runtime = std::make_unique<AmbrelRuntime>(defaults, availability, center);
        if (beforeModel) beforeModel();
        model = AppAssembly::assemble(AppModelDependencies{
            .capture = capture,
            .agentSettingsStore = store,
            .runtime = *runtime,
            .availability = availability,
            .defaults = defaults,
            .toolkit = toolkit,
            .accessibilityTrusted = [this] { return trusted; },
            .dataRoot = dir.path(),
            .main = main,
            .writer = main,
            .jobScheduler = jobs ? jobs : &main,
            .cloud = withCloud ? &cloud : nullptr,
            .memory = engine ? engine : &memory,
            .cloudService = cloudService,
            .terminalFlows = terminalFlows,
            .requestAccessibility = requestAccessibility,
            .scheduleRelaunch = scheduleRelaunch,
            .runtimeEnvironment = runtimeEnvironment,
            .activeWorkStore = &activeWork,
            .usageStore = usageStore,
            .segmentStore = segmentStore,
            .center = center,
            .markerHotKey = withMarkers ? &markerHotKey : nullptr,
            .workMarkers = withMarkers ? workMarkers : nullptr,
            .memoryStore = withMarkers || withMemoryStore ? &memoryStore : nullptr,
            .captureWorkMarker = captureWorkMarker,
            .surface = withSurface ? &surface : nullptr,
            .desktopOpener = desktopOpener,
            .restoreContext = restoreContext,
            .openFolder =
                [this](const std::filesystem::path& folder, std::stop_token) {
                    journal.push_back("open folder " + folder.filename().string());
                    return folderOpens ? OpenerVerdict::opened : OpenerVerdict::failed;
                },
            .chooseDiagnosticDestination = chooseDiagnosticDestination,
            .revealFile = revealFile,
            .diagnosticExport = diagnosticExport,
            .makeUpdater = makeUpdater,
            .connectorSecrets = connectorSecrets,
            .connectorClient = connectorClient,
        });
    }
    void run() { main.runUntilIdle(); }
    void TearDown() override {
        run();
        model.reset();
    }
    void saveAgents(AgentBindingSettings s) { store.save(s); }
    // One verified agent with consent, so that a running model reads "运行中";
    // or no agent at all.
    void offerReadyAgent(bool ready) {
        AgentBindingSettings saved;
        if (ready) {
            saved.agents = {agent("a", clock.now())};
            saved.selectedAgentID = "a";
            saved.allowObservedContent = true;
        }
        saveAgents(saved);
        toolkit.agents = saved.agents;
    }
};

}  // namespace quenby::app::model_testing
