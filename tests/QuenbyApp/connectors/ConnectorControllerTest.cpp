#include <gtest/gtest.h>

#include <fstream>

#include "ConnectorControllerWorld.h"

namespace quenby::app {
namespace {

using namespace connector_testing;
using C = ConnectorController;

struct ConnectorControllerTest : ::testing::Test, ConnectorWorld {};

// ---- Status ----

TEST(ConnectorStatusTitle, TheFirstRowThatAppliesNamesTheStatus) {
    const Timestamp now = kStart;
    ConnectorControllerState connected;
    connected.isLoaded = true;
    connected.state.account = ConnectorAccount{"a", "n", "t", "cli_x"};
    connected.state.snapshot = ConnectorSnapshot{now.addingSeconds(-1800), now, now, {}, {}};

    struct Case {
        const char* expected;
        std::function<void(ConnectorControllerState&)> change;
    };
    const std::vector<Case> cases{
        {"正在同步",
         [](auto& p) {
             p.operation = C::kSyncingOperation;
             p.isLoaded = false;
         }},
        {"读取失败", [](auto& p) { p.isLoaded = false; }},
        {"未连接", [](auto& p) { p.state.account.reset(); }},
        {"需要重新授权",
         [](auto& p) {
             p.state.needsReauthorization = true;
             p.state.failureMessage = "x";
         }},
        // A recorded failure wins over a present snapshot.
        {"同步待恢复", [](auto& p) { p.state.failureMessage = "x"; }},
        {"请选择同步范围",
         [](auto& p) {
             p.state.snapshot.reset();
             p.isPaused = true;
         }},
        // Paused before outdated when both apply.
        {"自动同步已暂停",
         [&](auto& p) {
             p.isPaused = true;
             p.state.snapshot->fetchedAt = now.addingSeconds(-5000);
         }},
        {"内容待更新", [&](auto& p) { p.state.snapshot->fetchedAt = now.addingSeconds(-1801); }},
        {"已连接", [](auto&) {}},
    };
    for (const auto& c : cases) {
        ConnectorControllerState p = connected;
        c.change(p);
        EXPECT_EQ(connectorStatusTitle(p, now), c.expected);
    }
}

// ---- Creation, reading and the automatic gates ----

TEST_F(ConnectorControllerTest, TheCreationAttemptFollowsTheFirstRead) {
    store.save(connected());
    make();
    EXPECT_TRUE(controller->isLoaded());
    EXPECT_EQ(suite->syncs, 1);
    EXPECT_EQ(controller->statusTitle(), "已连接");
    EXPECT_EQ(suite->lastToken, "token-stored");
    ASSERT_TRUE(controller->state().snapshot);
    EXPECT_EQ(controller->state().grantedScopes, allScopes());
    EXPECT_TRUE(runtime->open.empty());
    EXPECT_EQ(runtime->begun, 1);
    expectPublishedEqualsFile();
}

TEST(ConnectorControllerGates, AutomaticAndManualSyncsStartOnlyThroughTheirGates) {
    struct Case {
        const char* name;
        std::function<void(ConnectorWorld&, ConnectorState&)> setUp;
        bool automaticStarts;
        bool manualStarts;
    };
    const std::vector<Case> cases{
        {"599 s after the last attempt",
         [](auto& w, auto& s) { s.lastAttemptAt = w.clock.now().addingSeconds(-599); }, false, true},
        {"600 s after the last attempt",
         [](auto& w, auto& s) { s.lastAttemptAt = w.clock.now().addingSeconds(-600); }, true, true},
        {"a last attempt in the future",
         [](auto& w, auto& s) { s.lastAttemptAt = w.clock.now().addingSeconds(30); }, false, true},
        {"never attempted", [](auto&, auto& s) { s.lastAttemptAt.reset(); }, true, true},
        {"empty selection", [](auto&, auto& s) { s.selection = {}; }, false, true},
        {"calendars only", [](auto&, auto& s) { s.selection = {{"cal-2"}, false}; }, true, true},
        {"re-authorisation pending", [](auto&, auto& s) { s.needsReauthorization = true; }, false, true},
        {"runtime off", [](auto& w, auto&) { w.runtime->enabled = false; }, false, true},
        {"desktop unavailable", [](auto& w, auto&) { w.runtime->desktopAvailable = false; }, false, true},
        {"terminating", [](auto& w, auto&) { w.runtime->terminating = true; }, false, false},
        {"no account", [](auto&, auto& s) { s.account.reset(); }, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ConnectorWorld w;
        ConnectorState s = w.connected();
        c.setUp(w, s);
        w.store.save(s);
        w.make();
        EXPECT_EQ(w.suite->syncs, c.automaticStarts ? 1 : 0);
        if (c.automaticStarts) continue;
        // A refused automatic attempt changed nothing.
        EXPECT_EQ(encodeConnectorState(w.store.load()), encodeConnectorState(s));
        EXPECT_FALSE(w.controller->errorMessage());
        w.controller->refresh(false);
        EXPECT_EQ(w.controller->operation().has_value(), c.manualStarts);
        w.run();
        EXPECT_EQ(w.suite->syncs, c.manualStarts ? 1 : 0);
        if (c.manualStarts) {
            EXPECT_EQ(w.runtime->begun, 1);
        }
    }
}

TEST_F(ConnectorControllerTest, TheAttemptTimeIsStoredBeforeAnyRequest) {
    ConnectorState s = connected();
    keychain->item->expiresAt = clock.now().addingSeconds(60);
    suite->refreshed.accessToken = "token-refreshed";
    suite->refreshed.expiresAt = clock.now().addingSeconds(7200);
    store.save(s);
    std::vector<std::optional<StoredDate>> seen;
    for (const char* call : {"refresh", "calendars", "sync"})
        suite->during[call] = [&] { seen.push_back(store.load().lastAttemptAt); };
    make();
    ASSERT_EQ(seen.size(), 3u);
    for (const auto& at : seen) EXPECT_EQ(at, StoredDate(kStart));
}

TEST_F(ConnectorControllerTest, AFailedSyncIsRetriedOnlyAfterThePeriod) {
    store.save(connected());
    suite->failures["sync"] = std::make_exception_ptr(std::runtime_error("connection reset"));
    make();
    EXPECT_EQ(suite->syncs, 1);
    EXPECT_EQ(controller->errorMessage(), C::kUnavailableMessage);
    EXPECT_EQ(controller->state().failureMessage, C::kUnavailableMessage);
    EXPECT_FALSE(controller->state().needsReauthorization);
    EXPECT_EQ(controller->statusTitle(), "同步待恢复");
    EXPECT_EQ(store.load().lastAttemptAt, StoredDate(kStart));
    expectPublishedEqualsFile();

    // Neither a resumption nor the clock retries within 600 seconds.
    suite->failures.clear();
    runtime->setEnabled(false);
    run();
    runtime->setEnabled(true);
    run();
    main.advance(599);
    EXPECT_EQ(suite->syncs, 1);
    // The timer's tick at 600 seconds does; the sync clears both messages.
    main.advance(1);
    EXPECT_EQ(suite->syncs, 2);
    EXPECT_FALSE(controller->errorMessage());
    EXPECT_FALSE(controller->state().failureMessage);
    EXPECT_EQ(controller->statusTitle(), "已连接");
    expectPublishedEqualsFile();
}

TEST_F(ConnectorControllerTest, EverySyncClearsTheMessageButKeepsTheRecordedFailureUntilItSucceeds) {
    ConnectorState s = connected();
    s.failureMessage = "earlier";
    store.save(s);
    suite->during["sync"] = [&] {
        EXPECT_FALSE(controller->errorMessage());
        EXPECT_EQ(controller->state().failureMessage, "earlier");
        EXPECT_EQ(controller->statusTitle(), "正在同步");
    };
    make();
    EXPECT_EQ(suite->syncs, 1);
    EXPECT_FALSE(controller->state().failureMessage);
}

TEST_F(ConnectorControllerTest, AnExpiringTokenIsRefreshedAndSavedWithinTheMargin) {
    for (const double left : {119.0, 121.0}) {
        SCOPED_TRACE(left);
        ConnectorWorld w;
        w.store.save(w.connected());
        w.keychain->item->expiresAt = w.clock.now().addingSeconds(left);
        w.suite->refreshed.accessToken = "token-refreshed";
        w.suite->refreshed.expiresAt = w.clock.now().addingSeconds(7200);
        w.make();
        const bool refreshed = left < 120;
        EXPECT_EQ(std::count(w.suite->calls.begin(), w.suite->calls.end(), "refresh"), refreshed ? 1 : 0);
        EXPECT_EQ(w.suite->lastToken, refreshed ? "token-refreshed" : "token-stored");
        EXPECT_EQ(w.keychain->item->accessToken, refreshed ? "token-refreshed" : "token-stored");
        EXPECT_EQ(w.keychain->savedTokens.size(), refreshed ? 1u : 0u);
        EXPECT_EQ(w.suite->syncs, 1);
    }
}

TEST_F(ConnectorControllerTest, MissingForeignOrNarrowCredentialsAskForAuthorisationAgain) {
    struct Case {
        const char* name;
        std::function<void(ConnectorWorld&, ConnectorState&)> setUp;
    };
    const std::vector<Case> cases{
        {"no item", [](auto& w, auto&) { w.keychain->item.reset(); }},
        {"no account", [](auto& w, auto&) { w.keychain->item->accountID.reset(); }},
        {"another account", [](auto& w, auto&) { w.keychain->item->accountID = "acc-2"; }},
        {"tasks without their scope",
         [](auto& w, auto&) { w.keychain->item->scopes = TidewellConnectorClient::calendarScopes(); }},
        {"calendars without their scopes",
         [](auto& w, auto& s) {
             s.selection = {{"cal-1"}, false};
             w.keychain->item->scopes = {std::string(TidewellConnectorClient::taskScope)};
         }},
    };
    const std::string authorization = ConnectorError::authorization().what();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ConnectorWorld w;
        ConnectorState s = w.connected();
        c.setUp(w, s);
        w.store.save(s);
        w.make();
        EXPECT_EQ(w.suite->syncs, 0);
        EXPECT_EQ(w.controller->errorMessage(), authorization);
        EXPECT_TRUE(w.controller->state().needsReauthorization);
        EXPECT_EQ(w.controller->state().failureMessage, authorization);
        EXPECT_EQ(w.controller->statusTitle(), "需要重新授权");
        EXPECT_FALSE(w.controller->operation());
        EXPECT_TRUE(w.runtime->open.empty());
        w.expectPublishedEqualsFile();
    }
}

TEST_F(ConnectorControllerTest, ReauthorisationBlocksAutomaticSyncsUntilAManualOneSucceeds) {
    store.save(connected());
    keychain->item->accountID = "acc-2";
    make();
    ASSERT_TRUE(controller->state().needsReauthorization);
    keychain->item->accountID = suite->user.id;
    main.advance(600);
    EXPECT_EQ(suite->syncs, 0);
    controller->refresh(false);
    run();
    EXPECT_EQ(suite->syncs, 1);
    EXPECT_FALSE(controller->state().needsReauthorization);
    EXPECT_FALSE(controller->state().failureMessage);
    EXPECT_FALSE(controller->errorMessage());
}

TEST_F(ConnectorControllerTest, AFailureThatCannotBeRecordedSaysSo) {
    store.save(connected());
    suite->failures["sync"] = std::make_exception_ptr(ConnectorError::invalidResponse());
    suite->during["sync"] = [&] { breakStateFile(); };
    make();
    EXPECT_EQ(controller->errorMessage(),
              std::string(ConnectorError::invalidResponse().what()) + C::kFailureNotSavedSuffix);
    EXPECT_FALSE(controller->state().failureMessage);
    EXPECT_FALSE(controller->operation());
    EXPECT_TRUE(runtime->open.empty());
}

// ---- The runtime switch ----

TEST_F(ConnectorControllerTest, SwitchingTheRuntimeOffCancelsAnAutomaticSyncSilently) {
    store.save(connected());
    suite->during["sync"] = [&] { runtime->setEnabled(false); };
    make();
    EXPECT_EQ(suite->syncs, 1);
    EXPECT_FALSE(controller->operation());
    EXPECT_FALSE(controller->errorMessage());
    EXPECT_FALSE(controller->state().failureMessage);
    EXPECT_FALSE(controller->state().snapshot);
    EXPECT_TRUE(controller->isPaused());
    EXPECT_TRUE(runtime->open.empty());
    expectPublishedEqualsFile();

    // Back on: an attempt at once, refused within 600 s of the cancelled one.
    suite->during.clear();
    runtime->setEnabled(true);
    run();
    EXPECT_EQ(suite->syncs, 1);
    clock.advance(600);
    runtime->setEnabled(false);
    run();
    runtime->setEnabled(true);
    run();
    EXPECT_EQ(suite->syncs, 2);
    EXPECT_TRUE(controller->state().snapshot);
}

TEST_F(ConnectorControllerTest, AManualSyncGoesOnWhileTheRuntimeIsOff) {
    store.save(connected());
    runtime->enabled = false;
    make();
    ASSERT_EQ(suite->syncs, 0);
    std::string during;
    suite->during["sync"] = [&] {
        runtime->setEnabled(false);
        during = controller->statusTitle();
    };
    controller->refresh(false);
    run();
    EXPECT_EQ(during, "正在同步");
    EXPECT_EQ(suite->syncs, 1);
    EXPECT_TRUE(controller->state().snapshot);
    EXPECT_EQ(controller->statusTitle(), "自动同步已暂停");
}

TEST_F(ConnectorControllerTest, TerminationBeginningDuringASyncRecordsTheStaleOperation) {
    store.save(connected());
    suite->during["calendars"] = [&] { runtime->terminating = true; };
    make();
    EXPECT_EQ(controller->errorMessage(), ConnectorError::staleOperation().what());
    EXPECT_EQ(controller->state().failureMessage, ConnectorError::staleOperation().what());
    EXPECT_EQ(suite->syncs, 0);
    EXPECT_TRUE(runtime->open.empty());
}

// ---- Connect ----

TEST_F(ConnectorControllerTest, ConnectInputIsTrimmedAndChecked) {
    struct Case {
        std::string appID;
        std::string secret;
        bool calendars;
        bool tasks;
        std::optional<std::string> refusal;  // none: accepted
    };
    const std::vector<Case> cases{
        {" \n cli_app\t\n", "  secret \n", true, false, std::nullopt},
        // A filled-in App ID of the wrong form is named, before anything else.
        {"CLI_app", "secret", true, true, C::kAppIDPrefixMessage},
        {"app", "secret", false, true, C::kAppIDPrefixMessage},
        {"app", " ", false, false, C::kAppIDPrefixMessage},
        {" \n ", "secret", true, true, C::kIncompleteInputMessage},
        {"cli_app", " \n ", true, true, C::kIncompleteInputMessage},
        {"cli_app", "secret", false, false, C::kIncompleteInputMessage},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.appID);
        ConnectorWorld w;
        w.make();
        w.suite->grantedScopes = allScopes();
        EXPECT_EQ(w.controller->connect(c.appID, c.secret, c.calendars, c.tasks), !c.refusal);
        if (c.refusal) {
            EXPECT_EQ(w.controller->errorMessage(), c.refusal);
            EXPECT_FALSE(w.controller->operation());
            w.run();
            EXPECT_EQ(w.browser->attempts, 0);
            continue;
        }
        EXPECT_EQ(w.controller->operation(), C::kWaitingOperation);
        w.run();
        EXPECT_EQ(w.browser->appID, "cli_app");
        EXPECT_EQ(w.keychain->item->appSecret, "secret");
        EXPECT_EQ(w.controller->state().account, w.suite->user);
    }
}

TEST_F(ConnectorControllerTest, APartialGrantIsStoredWithItsFailureAndStartsNoSync) {
    make();
    suite->grantedScopes = std::vector<std::string>{ConnectorController::kOfflineScope};
    for (const auto& s : TidewellConnectorClient::calendarScopes()) suite->grantedScopes->push_back(s);
    controller->connect("cli_app", "secret", true, true);
    run();
    // The scopes asked for, in order.
    EXPECT_EQ(browser->scopes, allScopes());
    EXPECT_EQ(suite->lastScopes, allScopes());
    const ConnectorState& s = controller->state();
    EXPECT_EQ(s.account, suite->user);
    EXPECT_EQ(s.calendars, suite->calendarList);
    EXPECT_FALSE(s.selection.includeTasks);
    EXPECT_TRUE(s.selection.calendarIDs.empty());
    EXPECT_FALSE(s.authorizedAgentID);
    EXPECT_FALSE(s.snapshot);
    EXPECT_EQ(s.failureMessage, C::kPartialGrantMessage);
    EXPECT_EQ(suite->syncs, 0);
    EXPECT_EQ(controller->statusTitle(), "同步待恢复");
    EXPECT_FALSE(controller->errorMessage());
    ASSERT_TRUE(keychain->item);
    EXPECT_EQ(keychain->item->accountID, suite->user.id);
    expectPublishedEqualsFile();
}

TEST_F(ConnectorControllerTest, AConnectWithTasksGrantedGoesStraightIntoTheFirstSync) {
    make();
    std::vector<std::string> titles;
    controller->addChangeObserver([&] {
        const std::string t = controller->statusTitle();
        if (titles.empty() || titles.back() != t) titles.push_back(t);
    });
    controller->connect("cli_app", "secret", false, true);
    run();
    EXPECT_EQ(titles, (std::vector<std::string>{"等待Tidewell授权", "正在确认账号", "正在同步", "已连接"}));
    // Calendars were not asked for: not read at all.
    EXPECT_EQ(std::count(suite->calls.begin(), suite->calls.end(), "calendars"), 0);
    EXPECT_EQ(suite->syncs, 1);
    EXPECT_TRUE(suite->lastSelection.includeTasks);
    EXPECT_TRUE(suite->lastSelection.calendarIDs.empty());
    EXPECT_EQ(runtime->begun, 1);
    expectPublishedEqualsFile();
}

TEST_F(ConnectorControllerTest, AConnectWhoseStateCannotBeSavedRestoresTheKeychain) {
    for (const bool hadItem : {true, false}) {
        SCOPED_TRACE(hadItem);
        ConnectorWorld w;
        const ConnectorState before = w.connected();
        w.store.save(before);
        if (!hadItem) w.keychain->item.reset();
        w.runtime->enabled = false;  // no automatic sync in the way
        w.make();
        w.breakStateFile();
        w.controller->connect("cli_app", "secret", true, true);
        w.run();
        EXPECT_EQ(w.controller->errorMessage(), C::kUnavailableMessage);
        EXPECT_FALSE(w.controller->operation());
        EXPECT_EQ(w.keychain->item.has_value(), hadItem);
        if (hadItem) {
            EXPECT_EQ(w.keychain->item->accessToken, "token-stored");
        }
        EXPECT_EQ(encodeConnectorState(w.controller->state()), encodeConnectorState(before));
    }
}

TEST_F(ConnectorControllerTest, ConnectFailuresShowTheirTextAndStoreNothing) {
    struct Case {
        const char* name;
        std::function<void(ConnectorWorld&)> setUp;
        std::string message;
    };
    const std::vector<Case> cases{
        {"browser refused",
         [](auto& w) {
             w.browser->failure = std::make_exception_ptr(ConnectorError::message("你取消了Tidewell授权，尚未建立新连接。"));
         },
         "你取消了Tidewell授权，尚未建立新连接。"},
        {"exchange", [](auto& w) { w.suite->failures["exchange"] = std::make_exception_ptr(ConnectorError::authorization()); },
         ConnectorError::authorization().what()},
        {"account network",
         [](auto& w) { w.suite->failures["account"] = std::make_exception_ptr(std::runtime_error("timeout")); },
         C::kUnavailableMessage},
        {"keychain", [](auto& w) { w.keychain->saveFails = true; }, ConnectorError::keychain(std::nullopt).what()},
        {"quitting", [](auto& w) { w.browser->during = [&w] { w.runtime->terminating = true; }; },
         ConnectorError::staleOperation().what()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ConnectorWorld w;
        w.make();
        c.setUp(w);
        w.controller->connect("cli_app", "secret", true, true);
        w.run();
        EXPECT_EQ(w.controller->errorMessage(), c.message);
        EXPECT_FALSE(w.controller->operation());
        EXPECT_FALSE(w.controller->state().account);
        EXPECT_FALSE(std::filesystem::exists(w.store.filePath()));
        EXPECT_FALSE(w.keychain->item);
    }
}

TEST_F(ConnectorControllerTest, CancellingTheBrowserWaitEndsTheAttemptSilently) {
    make();
    browser->during = [&] { controller->cancel(); };
    controller->connect("cli_app", "secret", true, true);
    run();
    EXPECT_TRUE(browser->sawStop);
    EXPECT_FALSE(controller->operation());
    EXPECT_FALSE(controller->errorMessage());
    EXPECT_TRUE(suite->calls.empty());
    EXPECT_FALSE(std::filesystem::exists(store.filePath()));
    // A new attempt may start at once.
    browser->during = nullptr;
    controller->connect("cli_app", "secret", true, true);
    run();
    EXPECT_TRUE(controller->state().account);
}

// A cancel or a quit that comes after the main thread's last check but before
// the writer commits still voids the connect: nothing is connected, stored or
// shown, and the keychain keeps what it held.
TEST_F(ConnectorControllerTest, ACancelOrQuitBetweenTheLastCheckAndTheCommitConnectsNothing) {
    struct Case {
        const char* name;
        std::function<void(ConnectorWorld&)> release;
        std::optional<std::string> message;
    };
    const std::vector<Case> cases{
        {"cancel", [](auto& w) { w.controller->cancel(); }, std::nullopt},
        {"quit", [](auto& w) { w.runtime->terminating = true; }, std::string(ConnectorError::staleOperation().what())},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ConnectorWorld w;
        w.separateWriter = true;
        w.make();
        w.controller->connect("cli_app", "secret", true, true);
        // The main thread runs up to the commit it hands to the writer.
        w.main.runUntilIdle();
        ASSERT_EQ(w.controller->operation(), C::kConfirmingOperation);
        ASSERT_EQ(w.writerQueue.pendingCount(), 1u);
        c.release(w);
        w.run();
        EXPECT_FALSE(w.controller->operation());
        EXPECT_EQ(w.controller->errorMessage(), c.message);
        EXPECT_FALSE(w.controller->state().account);
        EXPECT_FALSE(std::filesystem::exists(w.store.filePath()));
        EXPECT_FALSE(w.keychain->item);
        EXPECT_EQ(w.suite->syncs, 0);
    }
    // A cancel after the writer has committed comes too late: the connection
    // stands, and what is shown equals the file.
    ConnectorWorld w;
    w.separateWriter = true;
    w.make();
    w.suite->grantedScopes = std::vector<std::string>{C::kOfflineScope};  // no sync follows
    w.controller->connect("cli_app", "secret", true, true);
    w.main.runUntilIdle();
    w.writerQueue.runUntilIdle();
    w.controller->cancel();
    w.run();
    EXPECT_TRUE(w.controller->state().account);
    EXPECT_FALSE(w.controller->operation());
    EXPECT_TRUE(w.keychain->item);
    w.expectPublishedEqualsFile();
}

// ---- Selection ----

TEST_F(ConnectorControllerTest, SelectionsAreCheckedAgainstTheStoredCalendarsAndScopes) {
    ConnectorState s = connected();
    s.grantedScopes = {std::string(C::kOfflineScope)};
    store.save(s);
    runtime->enabled = false;
    make();
    std::vector<std::string> ten, eleven;
    for (int i = 1; i <= 11; ++i) (i <= 10 ? ten : eleven).push_back("cal-" + std::to_string(i));
    eleven.insert(eleven.begin(), ten.begin(), ten.end());
    struct Case {
        ConnectorSelection selection;
        bool accepted;
    };
    const std::vector<Case> cases{
        {{eleven, false}, false},
        {{{"cal-1", "cal-x"}, false}, false},
        {{{"cal-1", "cal-1", "cal-1", "cal-1", "cal-1", "cal-1", "cal-1", "cal-1", "cal-1", "cal-1", "cal-1"}, false},
         false},
        {{{}, true}, false},  // tasks not granted
        {{ten, false}, true},
    };
    for (const auto& c : cases) {
        const Uuid before = controller->state().authorizationRevision;
        controller->saveSelection(c.selection, "agent-a");
        run();
        if (c.accepted) {
            EXPECT_FALSE(controller->errorMessage());
            EXPECT_EQ(controller->state().selection, c.selection);
            EXPECT_NE(controller->state().authorizationRevision, before);
        } else {
            EXPECT_EQ(controller->errorMessage(), C::kSelectionRefusedMessage);
            EXPECT_EQ(controller->state().authorizationRevision, before);
        }
    }
    expectPublishedEqualsFile();
}

TEST_F(ConnectorControllerTest, ANewAgentRenewsTheRevisionAndAChangedSelectionSyncsAgain) {
    store.save(connected());
    make();
    ASSERT_EQ(suite->syncs, 1);
    const ConnectorState first = controller->state();

    // The same selection, another agent: new revision, snapshot kept, no sync.
    controller->saveSelection(first.selection, "agent-b");
    run();
    EXPECT_EQ(controller->state().authorizedAgentID, "agent-b");
    EXPECT_NE(controller->state().authorizationRevision, first.authorizationRevision);
    EXPECT_EQ(controller->state().snapshot, first.snapshot);
    EXPECT_EQ(suite->syncs, 1);

    // A changed selection drops the snapshot and syncs at once, manually.
    bool snapshotGone = false;
    suite->during["sync"] = [&] { snapshotGone = !store.load().snapshot; };
    controller->saveSelection({{"cal-3"}, true}, "agent-b");
    EXPECT_FALSE(controller->operation());  // not before the save is back
    run();
    EXPECT_TRUE(snapshotGone);
    EXPECT_EQ(suite->syncs, 2);
    EXPECT_EQ(suite->lastSelection, (ConnectorSelection{{"cal-3"}, true}));
    EXPECT_TRUE(controller->state().snapshot);
    expectPublishedEqualsFile();
}

TEST_F(ConnectorControllerTest, ASelectionThatCannotBeSavedKeepsTheState) {
    store.save(connected());
    runtime->enabled = false;
    make();
    const std::string before = encodeConnectorState(controller->state());
    breakStateFile();
    controller->saveSelection({{"cal-1"}, true}, "agent-a");
    run();
    EXPECT_EQ(controller->errorMessage(), C::kSelectionNotSavedMessage);
    EXPECT_EQ(encodeConnectorState(controller->state()), before);
    EXPECT_EQ(encodeConnectorState(mirror->current()->state), before);
}

// ---- Disconnect, cancel, reload ----

TEST_F(ConnectorControllerTest, ADisconnectDuringASyncVoidsItsLateResults) {
    store.save(connected());
    suite->during["sync"] = [&] { controller->disconnect(); };
    make();
    EXPECT_EQ(suite->syncs, 1);
    EXPECT_FALSE(controller->state().account);
    EXPECT_FALSE(controller->state().snapshot);
    EXPECT_FALSE(controller->operation());
    EXPECT_FALSE(controller->errorMessage());
    EXPECT_FALSE(keychain->item);
    EXPECT_TRUE(runtime->open.empty());
    EXPECT_EQ(controller->statusTitle(), "未连接");
    expectPublishedEqualsFile();
}

TEST_F(ConnectorControllerTest, ADisconnectRetriesTheKeychainCleanup) {
    store.save(connected());
    runtime->enabled = false;
    make();
    keychain->removeFails = true;
    controller->disconnect();
    run();
    EXPECT_EQ(controller->errorMessage(), C::kCredentialCleanupMessage);
    EXPECT_EQ(controller->statusTitle(), "未连接");
    EXPECT_TRUE(keychain->item);
    expectPublishedEqualsFile();
    keychain->removeFails = false;
    controller->disconnect();
    run();
    EXPECT_FALSE(controller->errorMessage());
    EXPECT_FALSE(keychain->item);
}

TEST_F(ConnectorControllerTest, ADisconnectWhoseStateCannotBeSavedKeepsAccountAndCredentials) {
    store.save(connected());
    runtime->enabled = false;
    make();
    breakStateFile();
    controller->disconnect();
    run();
    EXPECT_EQ(controller->errorMessage(), C::kDisconnectNotSavedMessage);
    EXPECT_TRUE(controller->state().account);
    EXPECT_TRUE(keychain->item);
}

TEST_F(ConnectorControllerTest, AnUnreadableFileLeavesEverythingButReloadAndCancelIgnored) {
    store.save(connected());
    { std::ofstream(store.filePath(), std::ios::trunc) << "{not json"; }
    mirror->publish(connected());
    make();
    EXPECT_FALSE(controller->isLoaded());
    EXPECT_EQ(controller->errorMessage(), C::kUnreadableMessage);
    EXPECT_EQ(controller->statusTitle(), "读取失败");
    EXPECT_FALSE(mirror->current());
    controller->refresh(false);
    controller->connect("cli_app", "secret", true, true);
    controller->saveSelection({{}, true}, std::nullopt);
    controller->disconnect();
    run();
    EXPECT_TRUE(suite->calls.empty());
    EXPECT_EQ(browser->attempts, 0);
    EXPECT_EQ(controller->errorMessage(), C::kUnreadableMessage);

    // Mended and re-read: the file's content is published and the clock's next tick syncs.
    mendStateFile(connected());
    controller->reload();
    run();
    EXPECT_TRUE(controller->isLoaded());
    EXPECT_FALSE(controller->errorMessage());
    expectPublishedEqualsFile();
    main.advance(600);
    EXPECT_EQ(suite->syncs, 1);
}

TEST_F(ConnectorControllerTest, TheControllerGoingAwayMidJobPublishesNothingAndClosesTheOperation) {
    store.save(connected());
    suite->during["sync"] = [&] { controller.reset(); };
    controller = std::make_unique<ConnectorController>(dependencies());
    run();
    EXPECT_FALSE(controller);
    EXPECT_EQ(suite->syncs, 1);
    EXPECT_FALSE(store.load().snapshot);
    EXPECT_TRUE(runtime->open.empty());
}

}  // namespace
}  // namespace quenby::app
