// The automatic memory pass, its timer and retry back-off, and the failure
// records, on virtual time with a scripted memory engine.

#include "MemoryTestFixture.h"

using namespace quenby;
using namespace quenby::app;
using namespace quenby::app::model_testing;

namespace {

std::vector<MemoryWindow> backlog(int count) {
    std::vector<MemoryWindow> windows;
    for (int i = 0; i < count; ++i) windows.push_back(MemoryFixture::ten(MemoryFixture::kEight + 600 * i));
    return windows;
}

std::vector<MemoryWindow> tenMinuteCalls(const std::vector<MemoryWindow>& calls) {
    std::vector<MemoryWindow> ten;
    for (const auto& w : calls)
        if (w.granularity == MemoryGranularity::tenMinutes) ten.push_back(w);
    return ten;
}

}  // namespace

TEST_F(MemoryFixture, BacklogIsWorkedNewestFirstThenOldestAndTheBoundaryFollows) {
    const auto w = backlog(10);
    memory.missing = w;
    buildReady();

    EXPECT_EQ(tenMinuteCalls(memory.summarized), (std::vector<MemoryWindow>{w[9], w[0], w[1]}));
    for (auto kind : memory.policies) EXPECT_EQ(kind, BackgroundWorkPolicy::Kind::productAutomatic);
    const auto& settings = model->agents().agentSettings();
    EXPECT_EQ(settings.lastCompletedTenMinuteWindowEnd, w[2].startedAt);
    EXPECT_EQ(settings.lastAutomaticSummaryAt, at(kNow));
    EXPECT_EQ(store.load().lastCompletedTenMinuteWindowEnd, w[2].startedAt);
    EXPECT_EQ(model->agents().agentOperationMessage(),
              "Automatic 10min memory: T" + std::to_string(w[1].startedAt.wholeUnixSeconds()));
    std::vector<Timestamp> listed;
    for (const auto& p : model->memory()->memories()) listed.push_back(p.windowStartedAt);
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, (std::vector<Timestamp>{w[0].startedAt, w[1].startedAt, w[9].startedAt}));
    // The pass let go of everything it held.
    EXPECT_FALSE(model->agents().isAgentWorking());
    EXPECT_FALSE(runtime->hasPendingOperations());
    EXPECT_EQ(controller().automaticSummaryRetryAt(), std::nullopt);
    EXPECT_EQ(issues().size(), 0u);
}

TEST_F(MemoryFixture, FirstPassWithNothingRecordedSetsBothBoundaries) {
    buildReady();
    const Journal expected = {"memory.missing", "memory.save", "memory.load", "memory.summarize 6h",
                              "memory.save", "memory.load", "memory.stale"};
    EXPECT_EQ(memoryCalls(), expected);
    // 10:05:30 → the latest completed 10-minute window ends at 10:00, the 6-hour one at 06:00.
    EXPECT_EQ(memory.summarized, (std::vector<MemoryWindow>{six(kDay)}));
    const auto saved = store.load();
    EXPECT_EQ(saved.lastCompletedTenMinuteWindowEnd, at(kDay + 10 * 3600));
    EXPECT_EQ(saved.lastCompletedSixHourWindowEnd, at(kDay + 6 * 3600));
    EXPECT_EQ(saved.lastAutomaticSummaryAt, at(kNow));
    EXPECT_EQ(memory.saves.size(), 2u);
}

TEST_F(MemoryFixture, ClosingTheTenMinuteWindowsMovesTheBoundaryOnlyForward) {
    const auto w = backlog(4);
    const auto failure = std::make_exception_ptr(std::runtime_error("model crashed"));
    const auto noEvents = std::make_exception_ptr(MemoryWorkerError::noEvents(w[0].startedAt, w[0].endedAt));
    struct Case {
        const char* name;
        std::optional<Timestamp> stored;
        std::vector<MemoryWindow> missing;
        std::map<int64_t, std::exception_ptr> failures;
        std::optional<Timestamp> boundary;
        size_t savesAfterTenMinuteWindows;
        size_t memories;
    };
    const Timestamp later = at(kDay + 9 * 3600 + 50 * 60);
    const Case cases[] = {
        {"a window without events is done", std::nullopt, {w[0]}, {{w[0].startedAt.wholeUnixSeconds(), noEvents}},
         at(kDay + 10 * 3600), 1, 0},
        {"later stored boundary, nothing resolved", later, {w[0]}, {{w[0].startedAt.wholeUnixSeconds(), failure}},
         later, 0, 0},
        {"later stored boundary, windows resolved", later, w, {}, later, 1, 3},
        {"the newest fails first", std::nullopt, {w[0], w[1], w[2]}, {{w[2].startedAt.wholeUnixSeconds(), failure}},
         w[0].startedAt, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        reset();
        memory.missing = c.missing;
        memory.failures = c.failures;
        AgentBindingSettings saved = readySettings();
        saved.lastCompletedTenMinuteWindowEnd = c.stored;
        buildReady(saved);
        EXPECT_EQ(model->agents().agentSettings().lastCompletedTenMinuteWindowEnd, c.boundary);
        const auto calls = memoryCalls();
        const auto firstSave = std::find(calls.begin(), calls.end(), "memory.save");
        const auto sixHour = std::find(calls.begin(), calls.end(), "memory.summarize 6h");
        EXPECT_EQ(static_cast<size_t>(std::count(calls.begin(), sixHour, "memory.save")), c.savesAfterTenMinuteWindows);
        if (c.savesAfterTenMinuteWindows == 0) {
            EXPECT_EQ(firstSave, calls.end());
        }
        EXPECT_EQ(model->memory()->memories().size(), c.memories);
    }
}

TEST_F(MemoryFixture, TheNewestWindowFailingStopsTheTenMinuteWindowsAndRetriesInThirtySeconds) {
    const auto w = backlog(3);
    memory.missing = w;
    memory.failures[w[2].startedAt.wholeUnixSeconds()] = std::make_exception_ptr(std::runtime_error("model crashed"));
    buildReady();
    EXPECT_EQ(tenMinuteCalls(memory.summarized), (std::vector<MemoryWindow>{w[2]}));
    EXPECT_EQ(std::count(journal.begin(), journal.end(), "memory.summarize 6h"), 0);
    EXPECT_EQ(controller().automaticSummaryRetryAt(), at(kNow + 30));
    const auto recorded = issues();
    ASSERT_EQ(recorded.size(), 1u);
    EXPECT_EQ(recorded[0].summary, "自动记忆生成失败，已安排重试");
    EXPECT_EQ(recorded[0].impact, AmbrelDiagnosticIssue::Impact::background);
    EXPECT_EQ(recorded[0].detail, "model crashed");
    // At the retry time the retry task runs the pass, which now succeeds.
    memory.failures.clear();
    main.advance(30);
    EXPECT_EQ(tenMinuteCalls(memory.summarized).size(), 4u);
    EXPECT_EQ(controller().automaticSummaryRetryAt(), std::nullopt);
    EXPECT_EQ(controller().consecutiveAutomaticSummaryFailures(), 0);
}

TEST_F(MemoryFixture, SwitchingTheRuntimeOffMidPassStopsQuietly) {
    const auto w = backlog(4);
    memory.missing = w;
    memory.beforeSummary = [this](const MemoryWindow&) {
        if (memory.summarized.empty()) model->setRuntimeEnabled(false);
    };
    buildReady();
    // The call in flight completed and its memory stays; no further window started.
    EXPECT_EQ(memory.summarized, (std::vector<MemoryWindow>{w[3]}));
    EXPECT_EQ(model->memory()->memories().size(), 1u);
    EXPECT_EQ(model->agents().agentSettings().lastCompletedTenMinuteWindowEnd, w[0].startedAt);
    EXPECT_EQ(issues().size(), 0u);
    EXPECT_EQ(controller().automaticSummaryRetryAt(), std::nullopt);
    EXPECT_FALSE(model->agents().isAgentWorking());
    EXPECT_FALSE(runtime->hasPendingOperations());
}

TEST_F(MemoryFixture, TwoTriggersAtOnceRunOnePass) {
    buildReady();
    const auto before = std::count(journal.begin(), journal.end(), "memory.missing");
    model->runAutomaticSummaryIfDue();
    model->runAutomaticSummaryIfDue();
    EXPECT_TRUE(model->agents().isAgentWorking());
    EXPECT_TRUE(runtime->hasPendingOperations());
    run();
    EXPECT_EQ(std::count(journal.begin(), journal.end(), "memory.missing"), before + 1);
    EXPECT_FALSE(runtime->hasPendingOperations());
}

TEST_F(MemoryFixture, BackOffGrowsToFiveMinutesAndACompletePassResetsIt) {
    memory.missingError = std::make_exception_ptr(std::runtime_error("index unreadable"));
    buildReady();
    std::vector<double> delays;
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(controller().automaticSummaryRetryAt().has_value());
        const double delay = controller().automaticSummaryRetryAt()->secondsSince(clock.now());
        delays.push_back(delay);
        main.advance(delay);  // timer ticks before the retry time do nothing
    }
    EXPECT_EQ(delays, (std::vector<double>{30, 60, 120, 300, 300}));
    EXPECT_EQ(controller().consecutiveAutomaticSummaryFailures(), 6);
    // The same failure at every try is one record, not one per try.
    const auto recorded = issues();
    ASSERT_EQ(recorded.size(), 1u);
    EXPECT_EQ(recorded[0].summary, "读取待补记忆窗口失败，已安排重试");
    // A pass that runs to its end resets the back-off.
    memory.missingError = nullptr;
    main.advance(controller().automaticSummaryRetryAt()->secondsSince(clock.now()));
    EXPECT_EQ(controller().consecutiveAutomaticSummaryFailures(), 0);
    EXPECT_EQ(controller().automaticSummaryRetryAt(), std::nullopt);
    memory.missingError = std::make_exception_ptr(std::runtime_error("index unreadable"));
    model->runAutomaticSummaryIfDue();
    run();
    EXPECT_EQ(controller().automaticSummaryRetryAt(), clock.now().addingSeconds(30));
}

TEST_F(MemoryFixture, RuntimeOffKeepsTheBackOffAndOnResumesItAtOnce) {
    memory.missingError = std::make_exception_ptr(std::runtime_error("index unreadable"));
    buildReady();
    const auto retryAt = controller().automaticSummaryRetryAt();
    ASSERT_TRUE(retryAt.has_value());
    EXPECT_TRUE(controller().hasAutomaticSummaryRetryTask());
    EXPECT_TRUE(controller().hasAutomaticSummaryTimer());

    model->setRuntimeEnabled(false);
    run();
    EXPECT_FALSE(controller().hasAutomaticSummaryRetryTask());
    EXPECT_FALSE(controller().hasAutomaticSummaryTimer());
    EXPECT_EQ(controller().automaticSummaryRetryAt(), retryAt);
    EXPECT_EQ(controller().consecutiveAutomaticSummaryFailures(), 1);
    const auto passes = std::count(journal.begin(), journal.end(), "memory.missing");
    main.advance(120);
    EXPECT_EQ(std::count(journal.begin(), journal.end(), "memory.missing"), passes);

    // The retry time has passed: switching on runs the pass at once.
    memory.missingError = nullptr;
    model->setRuntimeEnabled(true);
    EXPECT_TRUE(controller().hasAutomaticSummaryRetryTask());
    run();
    EXPECT_EQ(std::count(journal.begin(), journal.end(), "memory.missing"), passes + 1);
    EXPECT_EQ(controller().consecutiveAutomaticSummaryFailures(), 0);
}

TEST_F(MemoryFixture, LosingContentAuthorisationStopsTheTimerAndForgetsTheBackOff) {
    memory.missingError = std::make_exception_ptr(std::runtime_error("index unreadable"));
    buildReady();
    ASSERT_EQ(controller().consecutiveAutomaticSummaryFailures(), 1);
    for (int i = 0; i < 3; ++i) model->agents().setAllowObservedContent(true);
    EXPECT_TRUE(controller().hasAutomaticSummaryTimer());
    model->agents().setAllowObservedContent(false);
    run();
    EXPECT_FALSE(controller().hasAutomaticSummaryTimer());
    EXPECT_FALSE(controller().hasAutomaticSummaryRetryTask());
    EXPECT_EQ(controller().automaticSummaryRetryAt(), std::nullopt);
    EXPECT_EQ(controller().consecutiveAutomaticSummaryFailures(), 0);
}

TEST_F(MemoryFixture, TimerTicksEveryMinuteAndRunsThePass) {
    buildReady();
    // Every configuration rebuilds the one timer: it is the only task left waiting.
    const size_t waiting = main.pendingCount();
    for (int i = 0; i < 3; ++i) controller().configureAutomaticSummaryTimer();
    EXPECT_EQ(main.pendingCount(), waiting);
    EXPECT_EQ(main.nextDueTime(), clock.now().addingSeconds(60));
    const auto passes = std::count(journal.begin(), journal.end(), "memory.missing");
    main.advance(59);
    EXPECT_EQ(std::count(journal.begin(), journal.end(), "memory.missing"), passes);
    main.advance(1);
    EXPECT_EQ(std::count(journal.begin(), journal.end(), "memory.missing"), passes + 1);
    main.advance(60);
    EXPECT_EQ(std::count(journal.begin(), journal.end(), "memory.missing"), passes + 2);
}

TEST_F(MemoryFixture, LocalSignInFailuresPauseTheAgentOtherFailuresOnlyRecord) {
    struct Case {
        const char* name;
        std::string message;
        bool selected;
        std::optional<AgentConnectionState> state;  // none: status unchanged
        std::string summary;
        AmbrelDiagnosticIssue::Impact impact;
    };
    const Case cases[] = {
        {"expired login", "HTTP 401 Unauthorized", true, AgentConnectionState::expired, "自动记忆暂停：Agent 需要处理",
         AmbrelDiagnosticIssue::Impact::needsAttention},
        {"no agent selected", "HTTP 401 Unauthorized", false, std::nullopt, "自动记忆暂停：Agent 需要处理",
         AmbrelDiagnosticIssue::Impact::needsAttention},
        {"network", "network is unreachable", true, std::nullopt, "自动记忆生成失败，已安排重试",
         AmbrelDiagnosticIssue::Impact::background},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        reset();
        buildReady();
        if (!c.selected) model->agents().updateSettings([](AgentBindingSettings& s) { s.selectedAgentID.reset(); });
        const auto before = model->agents().agentConnectionStatuses();
        controller().recordAutomaticMemoryFailure(c.message, "自动记忆生成失败，已安排重试");
        run();
        const auto recorded = issues();
        ASSERT_EQ(recorded.size(), 1u);
        EXPECT_EQ(recorded[0].summary, c.summary);
        EXPECT_EQ(recorded[0].impact, c.impact);
        EXPECT_EQ(recorded[0].category, "memory");
        EXPECT_EQ(recorded[0].detail, c.message);
        if (c.state) {
            EXPECT_EQ(model->agents().agentConnectionStatuses().at("a").state, *c.state);
            EXPECT_EQ(model->agents().agentSettings().agents.at(0).lastVerifiedAt, std::nullopt);
            EXPECT_EQ(store.load().agents.at(0).lastVerifiedAt, std::nullopt);
            // Automatic memory pauses until the agent is verified again.
            EXPECT_FALSE(model->agents().selectedModelConnectionIsReady());
            const auto passes = std::count(journal.begin(), journal.end(), "memory.missing");
            model->runAutomaticSummaryIfDue();
            run();
            EXPECT_EQ(std::count(journal.begin(), journal.end(), "memory.missing"), passes);
        } else {
            EXPECT_EQ(model->agents().agentConnectionStatuses(), before);
        }
    }
}

TEST_F(MemoryFixture, CloudFailuresCarryTheCallersSummary) {
    for (bool ready : {true, false}) {
        SCOPED_TRACE(ready ? "cloud ready" : "cloud not ready");
        reset();
        withCloud = true;
        cloud.snap = CloudAccountSnapshot::empty();
        cloud.snap.mode = ModelExecutionMode::cloud;
        cloud.snap.isAuthorized = true;
        cloud.snap.destinationID = "cloud-destination";
        if (ready) {
            // Ready: signed in, verified, with units, on a running service.
            cloud.snap.isSignedIn = true;
            cloud.snap.verifiedAt = Timestamp::fromWholeUnixSeconds(1'741'000'000);
            cloud.snap.availableUnits = 10;
            cloud.snap.capabilities = CloudCapabilities{};
            cloud.snap.capabilities->dispatchEnabled = true;
            cloud.snap.capabilities->workerAvailable = true;
        }
        build();
        run();
        controller().recordAutomaticMemoryFailure("HTTP 401 Unauthorized", "阶段记忆生成失败，已安排重试");
        run();
        const auto recorded = issues();
        ASSERT_EQ(recorded.size(), 1u);
        EXPECT_EQ(recorded[0].summary, "阶段记忆生成失败，已安排重试");
        EXPECT_EQ(recorded[0].impact, ready ? AmbrelDiagnosticIssue::Impact::background
                                            : AmbrelDiagnosticIssue::Impact::needsAttention);
    }
}

TEST_F(MemoryFixture, StaleRollupIsRepairedWithForce) {
    memory.sixHourHasChildren = true;
    memory.stale = {six(kDay - 6 * 3600)};
    buildReady();
    ASSERT_FALSE(memory.summarized.empty());
    EXPECT_EQ(memory.summarized.back(), six(kDay - 6 * 3600));
    EXPECT_TRUE(memory.forced.back());
    EXPECT_EQ(model->agents().agentOperationMessage(), "Repaired 6h rollup: T" + std::to_string(kDay - 6 * 3600));
}

TEST_F(MemoryFixture, StoppingTheAgentJobEndsThePassQuietlyAndAllowsTheQuit) {
    const auto w = backlog(4);
    memory.missing = w;
    // A quit from outside arrives while the first window's agent runs.
    memory.beforeSummary = [this](const MemoryWindow&) {
        if (memory.summarized.empty()) model->stopAgentJobs();
    };
    buildReady();
    // The stopped window made no memory and no other window started.
    EXPECT_EQ(memory.summarized, (std::vector<MemoryWindow>{w[3]}));
    EXPECT_TRUE(model->memory()->memories().empty());
    EXPECT_EQ(issues().size(), 0u);
    EXPECT_EQ(controller().automaticSummaryRetryAt(), std::nullopt);
    EXPECT_FALSE(model->agents().isAgentWorking());
    EXPECT_FALSE(runtime->hasPendingOperations());
    // The boundary still moves as far as the pass got.
    EXPECT_EQ(model->agents().agentSettings().lastCompletedTenMinuteWindowEnd, w[0].startedAt);

    std::optional<bool> answer;
    model->prepareForTermination([&](bool ok) { answer = ok; });
    run();
    EXPECT_EQ(answer, true);
}
