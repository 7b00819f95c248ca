#include "AppModelTestSupport.h"

#include <limits>
#include <thread>

#include "QuenbyApp/window/AppModelOnboarding.h"
#include "QuenbyApp/window/OnboardingFlow.h"
#include "QuenbyCore/capture/ActivityUsageStore.h"

using namespace quenby;
using namespace quenby::app;
using namespace quenby::app::model_testing;

TEST_F(AppModelFixture, StartUpRunsInOrderAfterConstruction) {
    toolkit.agents = {agent("a")};
    withCloud = true;
    build();
    EXPECT_TRUE(journal.empty());  // nothing before construction has returned
    EXPECT_EQ(model->state(), CaptureState::stopped);
    EXPECT_TRUE(model->captureTypedText());
    EXPECT_TRUE(model->isAmbrelVisible());
    run();
    // No consent yet: the start-up pass stops at its gates and asks the engine nothing.
    const Journal expected = {"capture.loadSettings", "capture.start", "memory.load", "cloud.refresh", "inspect a"};
    EXPECT_EQ(journal, expected);
    EXPECT_TRUE(model->hasFinishedStartUp());
    EXPECT_EQ(model->state(), CaptureState::running);
    EXPECT_FALSE(model->captureTypedText());
    EXPECT_EQ(model->statusLabel(), "等待内容授权");
    // The merged settings were saved.
    EXPECT_EQ(store.load().agents.size(), 1u);
}

TEST_F(AppModelFixture, CaptureStartsOnlyWhenEveryConditionHolds) {
    struct Case {
        const char* name;
        std::optional<bool> runtimeOn;
        bool trusted;
        bool available;
        bool starts;
        std::optional<std::string> error;
    };
    const std::string permission =
        "当前Ambrel进程尚未获得“辅助功能”权限。请在“采集与隐私”中完成授权；如果刚打开开关，请退出并重新打开Ambrel。";
    const Case cases[] = {
        {"all hold", true, true, true, true, std::nullopt},
        {"switched off", false, true, true, false, std::nullopt},
        {"never chosen", std::nullopt, true, true, false, std::nullopt},
        {"no grant", true, false, true, false, permission},
        {"desktop away", true, true, false, false, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        journal.clear();
        defaults.remove(AmbrelRuntime::enabledDefaultsKey);
        trusted = c.trusted;
        desktop.setDisplays(c.available ? std::optional<std::vector<DisplayState>>({DisplayState{1, false}})
                                        : std::optional<std::vector<DisplayState>>());
        capture.current = CaptureState::stopped;
        build(c.runtimeOn);
        run();
        EXPECT_EQ(std::count(journal.begin(), journal.end(), "capture.start"), c.starts ? 1 : 0);
        EXPECT_EQ(model->errorMessage(), c.error);
        // Memories and agents are loaded whatever capture does.
        EXPECT_EQ(std::count(journal.begin(), journal.end(), "memory.load"), 1);
        EXPECT_TRUE(model->hasFinishedStartUp());
        model.reset();
    }
}

TEST_F(AppModelFixture, SwitchingOffStopsOnceAndShowsFinishingUntilWritesAreDone) {
    build();
    run();
    journal.clear();
    model->setRuntimeEnabled(false);
    EXPECT_EQ(model->statusLabel(), "正在收尾");
    model->setRuntimeEnabled(false);
    run();
    EXPECT_EQ(journal, (Journal{"capture.stop", "capture.wait"}));
    EXPECT_EQ(model->statusLabel(), "已暂停");
    EXPECT_FALSE(runtime->hasPendingOperations());
}

TEST_F(AppModelFixture, ConsentFollowsTheChosenAgent) {
    const Timestamp verified = clock.now();
    AgentBindingSettings saved;
    saved.agents = {agent("a", verified), agent("b", verified), agent("c")};
    saved.selectedAgentID = "a";
    saved.allowObservedContent = true;
    saveAgents(saved);
    toolkit.agents = saved.agents;
    build();
    run();
    EXPECT_TRUE(model->agents().modelContentAuthorized());
    EXPECT_EQ(runtime->authorizedAgentID(), "a");
    EXPECT_EQ(model->statusLabel(), "运行中");

    // The same agent again: nothing changes.
    model->agents().setSelectedAgentID("a");
    EXPECT_TRUE(model->agents().agentSettings().allowObservedContent);
    // An agent that is not ready cannot be chosen.
    model->agents().setSelectedAgentID("c");
    EXPECT_EQ(model->agents().agentSettings().selectedAgentID, "a");
    // Another ready agent: consent off, and in local mode the runtime too.
    model->agents().setSelectedAgentID("b");
    EXPECT_EQ(model->agents().agentSettings().selectedAgentID, "b");
    EXPECT_FALSE(model->agents().agentSettings().allowObservedContent);
    EXPECT_FALSE(runtime->isEnabled());
    EXPECT_EQ(runtime->authorizedAgentID(), std::nullopt);
    run();
    EXPECT_EQ(store.load().selectedAgentID, "b");
    EXPECT_FALSE(store.load().allowObservedContent);
}

TEST_F(AppModelFixture, LoadingWithConsentButAnotherSelectionDropsConsent) {
    AgentBindingSettings saved;
    saved.agents = {};
    saved.allowObservedContent = true;  // consent, but nothing selected
    saveAgents(saved);
    toolkit.agents = {agent("a")};
    build();
    run();
    EXPECT_EQ(model->agents().agentSettings().selectedAgentID, "a");
    EXPECT_FALSE(model->agents().agentSettings().allowObservedContent);
    EXPECT_FALSE(runtime->isEnabled());
    EXPECT_FALSE(store.load().allowObservedContent);
}

TEST_F(AppModelFixture, QuickSavesFinishInOrderWithTheNewestStateOnDisk) {
    AgentBindingSettings saved;
    saved.agents = {agent("a", clock.now())};
    saved.selectedAgentID = "a";
    saveAgents(saved);
    toolkit.agents = saved.agents;
    build();
    run();
    model->agents().setAllowObservedContent(true);
    model->agents().setAllowObservedContent(false);
    model->agents().setAllowObservedContent(true);
    run();
    EXPECT_TRUE(store.load().allowObservedContent);
    model->agents().setAllowObservedContent(false);
    run();
    EXPECT_FALSE(store.load().allowObservedContent);
}

TEST_F(AppModelFixture, SettingsSaveChainWritesNewestAndKeepsOrder) {
    ManualScheduler writer{clock};
    SettingsSaveChain chain(writer, main);
    std::vector<int> onDisk;
    std::vector<int> completions;
    int value = 0;
    for (int i = 1; i <= 3; ++i) {
        value = i;
        chain.enqueue("f", [&onDisk, i] { onDisk.push_back(i); }, [&completions, i](auto) { completions.push_back(i); });
    }
    bool idle = false;
    chain.whenIdle([&] { idle = true; });
    writer.runUntilIdle();
    main.runUntilIdle();
    EXPECT_EQ(onDisk, (std::vector<int>{3}));  // the first turn already wrote the newest value
    EXPECT_EQ(completions, (std::vector<int>{1, 2, 3}));
    EXPECT_TRUE(idle);
    EXPECT_EQ(chain.pendingCount(), 0u);
    (void)value;
}

TEST_F(AppModelFixture, LocalRecoveryRetestsAfterThreeHundredSecondsNotBefore) {
    AgentBindingSettings saved;
    saved.agents = {agent("a", clock.now())};
    saved.selectedAgentID = "a";
    saved.allowObservedContent = true;
    saveAgents(saved);
    toolkit.agents = saved.agents;
    toolkit.inspected["a"] = {AgentConnectionState::unreachable, "offline", clock.now(), {}, {}};
    toolkit.failure = "network is unreachable";
    build();
    run();
    EXPECT_EQ(toolkit.tests, 1);  // the forced recovery at start
    for (double step : {299.0, 1.0}) {
        clock.advance(step);
        model->agents().recoverSelectedAgentReadinessIfNeeded(false, [] {});
        run();
    }
    EXPECT_EQ(toolkit.tests, 2);  // not at 299 s, once at 300 s
    // Automatic failures stay quiet.
    EXPECT_EQ(model->errorMessage(), std::nullopt);
    EXPECT_FALSE(runtime->hasPendingOperations());
    const std::string log = readFile(dir / "diagnostics" / "runtime-issues.jsonl");
    EXPECT_NE(log.find("Agent 自动恢复失败"), std::string::npos);
    EXPECT_NE(log.find("\"impact\":\"background\""), std::string::npos);
}

TEST_F(AppModelFixture, CloudRecoveryRefreshesAtMostEveryThreeHundredSeconds) {
    withCloud = true;
    cloud.snap.mode = ModelExecutionMode::cloud;
    build();
    run();
    auto refreshes = [&] { return std::count(journal.begin(), journal.end(), "cloud.refresh"); };
    const auto afterStart = refreshes();  // the start-up refresh and the forced recovery
    EXPECT_EQ(afterStart, 2);
    clock.advance(299);
    model->agents().recoverSelectedAgentReadinessIfNeeded(false, [] {});
    EXPECT_EQ(refreshes(), afterStart);
    clock.advance(1);
    model->agents().recoverSelectedAgentReadinessIfNeeded(false, [] {});
    EXPECT_EQ(refreshes(), afterStart + 1);
    cloud.busy = true;
    model->agents().recoverSelectedAgentReadinessIfNeeded(true, [] {});
    EXPECT_EQ(refreshes(), afterStart + 1);
}

TEST_F(AppModelFixture, PassedTestSelectsTheAgentWhenNoneIsReady) {
    toolkit.agents = {agent("a"), agent("b")};
    build();
    run();
    EXPECT_EQ(model->agents().agentSettings().selectedAgentID, "a");
    model->agents().verifyAgent("b", false, [] {});
    EXPECT_TRUE(model->agents().isAgentWorking());
    EXPECT_TRUE(model->agents().agentInteractionLockHint().has_value());
    run();
    EXPECT_FALSE(model->agents().isAgentWorking());
    EXPECT_EQ(model->agents().agentSettings().selectedAgentID, "b");
    EXPECT_TRUE(model->agents().agentConnectionStatuses().at("b").isReady());
    EXPECT_TRUE(store.load().agents.at(1).lastVerifiedAt.has_value());
    // The new selection carries no consent, and in local mode the runtime goes off: no pass follows.
    EXPECT_FALSE(model->agents().agentSettings().allowObservedContent);
    EXPECT_FALSE(runtime->isEnabled());
    EXPECT_EQ(std::count(journal.begin(), journal.end(), "memory.missing"), 0);

    // A user's test with a wrong reply: message and a needs-attention issue.
    toolkit.reply = "I am " + std::string(LocalAgentAuthentication::syntheticMarker);
    model->agents().verifyAgent("a", false, [] {});
    run();
    EXPECT_EQ(model->errorMessage(),
              "The model responded, but did not return the exact synthetic verification marker.");
    EXPECT_EQ(model->agents().agentSettings().selectedAgentID, "b");
}

TEST_F(AppModelFixture, CaptureErrorsAreRecordedAndShown) {
    build();
    run();
    capture.onError("first");
    capture.onError("second");
    run();
    EXPECT_EQ(model->errorMessage(), "second");
    const std::string log = readFile(dir / "diagnostics" / "runtime-issues.jsonl");
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 2);
    EXPECT_NE(log.find("本地记录发生异常"), std::string::npos);
}

TEST_F(AppModelFixture, FailingEventWritesAreShownInChineseUntilAWriteWorks) {
    build();
    run();
    const std::string file = (dir / "event-stream" / "segments" / "events.jsonl").string();
    const std::map<CaptureWriteFailure, std::string> errors{
        {CaptureWriteFailure::diskFull, "write " + file + ": No space left on device"},
        {CaptureWriteFailure::writeFailed, "open " + file + ": Permission denied"},
    };
    for (const auto& [kind, error] : errors) {
        SCOPED_TRACE(rawValue(kind));
        capture.onWriteFailureChange(kind, error);
        run();
        ASSERT_TRUE(model->errorMessage());
        const std::string& shown = *model->errorMessage();
        EXPECT_EQ(shown, captureWriteFailureText(kind));
        EXPECT_NE(shown.find("新的活动暂未记录"), std::string::npos) << "says what is not recorded";
        EXPECT_EQ(shown.find('/'), std::string::npos) << "names no path";
        EXPECT_EQ(shown.find("space"), std::string::npos) << "not the system's English";
        EXPECT_EQ(shown.find("Permission"), std::string::npos) << "not the system's English";
        capture.onWriteFailureChange(std::nullopt, "");
        run();
        EXPECT_EQ(model->errorMessage(), std::nullopt);
    }
    EXPECT_NE(std::string(captureWriteFailureText(CaptureWriteFailure::diskFull)).find("磁盘已满"), std::string::npos);

    // A capture restart while writes still fail keeps the notice.
    capture.onWriteFailureChange(CaptureWriteFailure::diskFull, errors.at(CaptureWriteFailure::diskFull));
    run();
    model->setRuntimeEnabled(false);
    model->setRuntimeEnabled(true);
    run();
    EXPECT_EQ(model->errorMessage(), captureWriteFailureText(CaptureWriteFailure::diskFull));
    // Another failure shown meanwhile is not taken away by the writes' recovery.
    capture.onError("settings unreadable");
    run();
    capture.onWriteFailureChange(std::nullopt, "");
    run();
    EXPECT_EQ(model->errorMessage(), "settings unreadable");

    // An issue per start of failing, with the error's own text for diagnosis;
    // the disk filling again within the hour repeats the first one.
    const std::string log = readFile(dir / "diagnostics" / "runtime-issues.jsonl");
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 3);
    EXPECT_NE(log.find("No space left on device"), std::string::npos);
    EXPECT_NE(log.find("needsAttention"), std::string::npos);
}

TEST_F(AppModelFixture, IssuesHeldWhileTheDiskWasFullAreSavedWhenWritesWorkAgain) {
    build();
    run();
    const std::filesystem::path folder = dir / "diagnostics";
    writeFileAtomically(folder, "in the way");  // the issue log cannot be written either
    capture.onWriteFailureChange(CaptureWriteFailure::diskFull, "write events.jsonl: No space left on device");
    run();
    EXPECT_EQ(model->diagnosticIssueStore().heldCount(), 1u);

    std::filesystem::remove(folder);
    capture.onWriteFailureChange(std::nullopt, "");
    run();
    EXPECT_EQ(model->diagnosticIssueStore().heldCount(), 0u);
    const std::string log = readFile(folder / "runtime-issues.jsonl");
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1);
    EXPECT_NE(log.find("本地记录发生异常"), std::string::npos);
}

TEST_F(AppModelFixture, FailuresBackgroundWorkGoesOnAfterAreRecordedQuietly) {
    build();
    run();
    // Both may come from a worker thread.
    std::thread([&] {
        capture.onUsageStoreFailure(ActivityUsageStore::writeFailedIssue, "No space left on device");
        memory.onMarkerLoadFailure("unreadable marker");
    }).join();
    run();
    EXPECT_EQ(model->errorMessage(), std::nullopt);
    const std::string log = readFile(dir / "diagnostics" / "runtime-issues.jsonl");
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 2);
    EXPECT_NE(log.find(R"("category":"capture")"), std::string::npos);
    EXPECT_NE(log.find(ActivityUsageStore::writeFailedIssue), std::string::npos);
    EXPECT_NE(log.find("No space left on device"), std::string::npos);
    EXPECT_NE(log.find(R"("category":"memory")"), std::string::npos);
    EXPECT_NE(log.find("unreadable marker"), std::string::npos);
    EXPECT_EQ(log.find("needsAttention"), std::string::npos);

    model.reset();  // the model lets go of both before it goes
    EXPECT_FALSE(capture.onUsageStoreFailure);
    EXPECT_FALSE(memory.onMarkerLoadFailure);
}

TEST_F(AppModelFixture, QuitIsRefusedWhileWorkIsOpenThenFlushes) {
    toolkit.agents = {agent("a")};
    build();
    run();
    model->agents().verifyAgent("a", false, [] {});
    std::optional<bool> answer;
    model->prepareForTermination([&](bool ok) { answer = ok; });
    EXPECT_EQ(answer, false);
    EXPECT_EQ(model->updateMessage(), "正在保存记录或处理后台任务，请完成后再次退出或重启安装。");
    run();
    journal.clear();
    answer.reset();
    model->prepareForTermination([&](bool ok) { answer = ok; });
    run();
    EXPECT_EQ(answer, true);
    EXPECT_EQ(journal, (Journal{"capture.stopAndFlush"}));
    // Nothing more is saved or switched while quitting.
    model->setRuntimeEnabled(false);
    EXPECT_TRUE(runtime->isEnabled());
}

// A quit from outside asks again every half second until its deadline: a
// refused preparation must leave capture as it found it.
TEST_F(AppModelFixture, AFailedQuitPreparationStartsOnlyTheCaptureItStopped) {
    struct Case {
        const char* name;
        bool saveFails;  // the agent settings cannot be encoded
        bool flushFails;
        std::vector<std::string> afterwards;
    };
    const Case cases[] = {
        {"the save failed before capture stopped", true, false, {}},
        {"the flush failed after capture stopped", false, true, {"capture.stopAndFlush", "capture.start"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        model.reset();
        LocalAgentConfiguration unsaved = agent("a");
        if (c.saveFails) unsaved.timeoutSeconds = std::numeric_limits<double>::quiet_NaN();
        toolkit.agents = {unsaved};
        capture.flushError = c.flushFails ? std::optional<std::string>("磁盘已满") : std::nullopt;
        capture.current = CaptureState::stopped;
        build();
        run();
        ASSERT_EQ(capture.current, CaptureState::running);
        for (int attempt = 0; attempt < 3; ++attempt) {
            journal.clear();
            std::optional<bool> answer;
            model->prepareForTermination([&](bool ok) { answer = ok; });
            run();
            EXPECT_EQ(answer, false);
            EXPECT_EQ(journal, c.afterwards);
            EXPECT_EQ(capture.current, CaptureState::running);
            EXPECT_FALSE(model->isPreparingToQuit());
        }
    }
}

// A folder where the agent settings belong is set aside, not a reason to
// refuse every quit until the deadline.
TEST_F(AppModelFixture, AFolderInPlaceOfTheAgentSettingsDoesNotHoldUpTheQuit) {
    std::filesystem::create_directory(store.fileURL());
    toolkit.agents = {agent("a")};
    build();
    run();
    std::optional<bool> answer;
    model->prepareForTermination([&](bool ok) { answer = ok; });
    run();
    EXPECT_EQ(answer, true);
    EXPECT_TRUE(std::filesystem::is_regular_file(store.fileURL()));
    EXPECT_EQ(store.load().agents.size(), 1u);
}

TEST_F(AppModelFixture, AJobThatThrowsIsRecordedAndStartUpGoesOn) {
    toolkit.agents = {agent("a")};
    toolkit.discoveryFailure = "discovery exploded";
    build();
    run();
    // The load of the settings failed with it and was shown; the start-up task still ended.
    EXPECT_EQ(model->errorMessage(), "discovery exploded");
    EXPECT_TRUE(model->hasFinishedStartUp());
    EXPECT_FALSE(model->agents().isAgentWorking());

    // The check of the agents runs its discovery as a job; the throw is its failed outcome.
    toolkit.discoveryFailure = "still exploding";
    std::optional<bool> finished;
    model->agents().refreshAgentConnections([&] { finished = true; });
    run();
    EXPECT_EQ(finished, true);
    EXPECT_FALSE(model->agents().isAgentWorking());
    const std::string log = readFile(dir / "diagnostics" / "runtime-issues.jsonl");
    EXPECT_NE(log.find(AgentController::kJobFailedSummary), std::string::npos) << log;
    EXPECT_NE(log.find("still exploding"), std::string::npos) << log;
}

TEST_F(AppModelFixture, StoppingAConnectionTestLeavesTheAgentAsItWas) {
    const Timestamp verified = clock.now();
    saveAgents([&] {
        AgentBindingSettings s;
        s.agents = {agent("a", verified)};
        return s;
    }());
    toolkit.agents = {agent("a", verified)};
    build();
    run();
    const AgentConnectionStatus before =
        model->agents().connectionStatus(model->agents().agentSettings().agents.front());
    toolkit.duringTest = [&] { model->stopAgentJobs(); };
    std::optional<bool> finished;
    model->agents().verifyAgent("a", false, [&] { finished = true; });
    run();
    EXPECT_EQ(finished, true);
    EXPECT_FALSE(model->agents().isAgentWorking());
    EXPECT_EQ(model->agents().agentSettings().agents.front().lastVerifiedAt, verified);
    EXPECT_EQ(model->agents().connectionStatus(model->agents().agentSettings().agents.front()).state, before.state);
    EXPECT_FALSE(std::filesystem::exists(dir / "diagnostics" / "runtime-issues.jsonl"));

    // Later jobs run unstopped.
    toolkit.duringTest = nullptr;
    model->agents().verifyAgent("a", false, [] {});
    run();
    EXPECT_EQ(model->agents().connectionStatus(model->agents().agentSettings().agents.front()).state,
              AgentConnectionState::ready);
}

TEST_F(AppModelFixture, ARefreshBeforeTheSettingsAreLoadedNeverSavesOverThem) {
    saveAgents([&] {
        AgentBindingSettings s;
        s.agents = {agent("a")};
        s.selectedAgentID = "a";
        s.allowObservedContent = true;
        return s;
    }());
    toolkit.agents = {agent("a")};
    build();
    // The page asks for a refresh as it appears, before start-up has loaded the file.
    model->agents().refreshAgentConnections([] {});
    run();
    const AgentBindingSettings saved = store.load();
    EXPECT_EQ(saved.selectedAgentID, std::optional<std::string>("a"));
    EXPECT_TRUE(saved.allowObservedContent);
    EXPECT_EQ(model->agents().agentSettings().selectedAgentID, std::optional<std::string>("a"));
}

// Setup can open before start-up has checked the saved agents: the ready one
// is selected once that check ends, not left unselected for want of a status.
TEST_F(AppModelFixture, SetupOpenedDuringStartUpSelectsTheFirstReadyAgentOnceChecked) {
    struct Case {
        const char* name;
        std::optional<std::string> selected;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {"none selected, only the second ready", std::nullopt, "b"},
        {"a ready one selected", "b", "b"},
        {"the selected one not ready", "a", "b"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AgentBindingSettings saved;
        // Only "b" passed the live test before: its present login makes it ready.
        saved.agents = {agent("a"), agent("b", clock.now())};
        saved.selectedAgentID = c.selected;
        saveAgents(saved);
        toolkit.agents = saved.agents;
        build();
        AppModelOnboarding adapter(*model);
        OnboardingFlow flow(defaults, adapter, main);
        flow.appeared();  // before start-up has run a step
        EXPECT_FALSE(model->hasFinishedStartUp());
        run();
        EXPECT_TRUE(model->hasFinishedStartUp());
        EXPECT_EQ(model->agents().agentSettings().selectedAgentID, c.expected);
        flow.disappeared();
        model.reset();
    }
}
