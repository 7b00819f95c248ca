// The presentation write chain on its own, over the real store in a temporary
// folder; its store jobs run on a manual scheduler the test drives.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "AmbrelKit/model/AmbrelPresentationWriteChain.h"
#include "PanelHarness.h"

namespace ambrel::testing {
namespace {

using Chain = AmbrelPresentationWriteChain;

Chain::Change rating(const std::string& key) {
    return [key](AmbrelPresentationState& s) { s.feedbackBySuggestionID[key] = AmbrelSuggestionFeedback::useful; };
}

bool rated(const AmbrelPresentationState& state, const std::string& key) {
    return state.feedbackBySuggestionID.contains(key);
}

struct WriteChain : ::testing::Test {
    TempDir dir;
    ManualClock clock{at(kNow)};
    ManualScheduler main{clock};
    ManualScheduler worker{clock};
    NotificationCenter center;
    PanelStore store{dir / "ambrel", clock, center};
    std::vector<std::string> failures;
    int historyNotifications = 0;
    std::unique_ptr<Chain> chain = std::make_unique<Chain>(
        main, worker, store,
        Chain::Hooks{.onFailure = [this](const std::string& area, const std::string&) { failures.push_back(area); },
                     .onHistoryChanged = [this] { ++historyNotifications; }});

    void run() {
        while (main.runUntilIdle() + worker.runUntilIdle() > 0) {
        }
    }
    AmbrelPresentationState stored() const { return store.ActiveWorkStore::loadPresentationState(); }
    // A commit that rates `key` in the store, and returns that as its change.
    std::function<Chain::Change()> committing(const std::string& key) {
        return [this, key] {
            store.updatePresentationState([&](AmbrelPresentationState& s) {
                rating(key)(s);
                return true;
            });
            return rating(key);
        };
    }
};

TEST_F(WriteChain, StagedChangesWaitForTheNextSaveAndAreDroppedOnceSaved) {
    chain->stage(rating("A"));
    chain->stage(rating("B"));
    run();
    EXPECT_EQ(store.saves, 0);
    EXPECT_EQ(chain->stagedCount(), 2u);
    EXPECT_TRUE(rated(chain->state(), "A"));

    std::optional<bool> saved;
    chain->persist(true, [&](bool ok) { saved = ok; });
    EXPECT_FALSE(chain->isIdle());
    run();
    EXPECT_EQ(saved, true);
    EXPECT_EQ(store.saves, 1);
    EXPECT_EQ(historyNotifications, 1);
    EXPECT_EQ(chain->stagedCount(), 0u);
    EXPECT_TRUE(rated(stored(), "A") && rated(stored(), "B"));
    EXPECT_TRUE(chain->isIdle());
}

TEST_F(WriteChain, AChangeOfAKindReplacesTheStagedOneOfItsKind) {
    const auto activity = [](int seconds) {
        return [seconds](AmbrelPresentationState& s) { s.lastUserActivityAt = StoredDate(at(kNow + seconds)); };
    };
    chain->stage(rating("A"));
    chain->stage(activity(1), Chain::StagedKind::userActivity);
    chain->stage(activity(2), Chain::StagedKind::userActivity);
    EXPECT_EQ(chain->stagedCount(), 2u);
    chain->persist(false);
    run();
    EXPECT_EQ(stored().lastUserActivityAt, StoredDate(at(kNow + 2)));
    EXPECT_TRUE(rated(stored(), "A"));
}

TEST_F(WriteChain, StagingPastTheLimitAsksForASaveOnlyWhenIdle) {
    // While a step runs, the limit asks for nothing: that step's save will carry them.
    chain->persist(false);
    for (size_t i = 0; i < Chain::stagedChangeLimit; ++i) chain->stage(rating("BUSY-" + std::to_string(i)));
    run();
    EXPECT_EQ(store.saves, 1);

    for (size_t i = 0; i + 1 < Chain::stagedChangeLimit; ++i) chain->stage(rating("IDLE-" + std::to_string(i)));
    EXPECT_TRUE(chain->isIdle());
    chain->stage(rating("LAST"));
    EXPECT_FALSE(chain->isIdle());
    run();
    EXPECT_EQ(store.saves, 2);
    EXPECT_EQ(chain->stagedCount(), 0u);
}

TEST_F(WriteChain, StageIfChangedStagesOnlyARealChange) {
    EXPECT_FALSE(chain->stageIfChanged([](AmbrelPresentationState&) { return false; }));
    EXPECT_EQ(chain->stagedCount(), 0u);
    EXPECT_TRUE(chain->stageIfChanged([](AmbrelPresentationState& s) {
        rating("A")(s);
        return true;
    }));
    EXPECT_TRUE(rated(chain->state(), "A"));
    EXPECT_EQ(chain->stagedCount(), 1u);
    run();
    EXPECT_EQ(store.saves, 0);
}

TEST_F(WriteChain, AFailedSaveKeepsItsChangesForTheNextOne) {
    store.failSaves = true;
    std::optional<bool> first;
    chain->update(rating("A"), true, [&](bool ok) { first = ok; });
    run();
    EXPECT_EQ(first, false);
    EXPECT_EQ(failures, std::vector<std::string>{"presentation"});
    EXPECT_EQ(historyNotifications, 0);
    EXPECT_EQ(chain->stagedCount(), 1u);

    store.failSaves = false;
    chain->update(rating("B"), false);
    run();
    EXPECT_TRUE(rated(stored(), "A") && rated(stored(), "B"));
    EXPECT_EQ(chain->stagedCount(), 0u);
}

// Changes keep asking for saves while the disk keeps refusing them: the
// chain stops trying at once, tries again later and later, says so once, and
// saves everything when the disk is back.
TEST_F(WriteChain, ASaveThatKeepsFailingIsTriedLessAndLessOftenAndToldOnce) {
    store.failSaves = true;
    std::vector<bool> answers;
    for (int i = 0; i < 20; ++i) {
        chain->update(rating("R" + std::to_string(i)), false, [&](bool ok) { answers.push_back(ok); });
        run();
    }
    EXPECT_EQ(store.failedSaves, 2) << "from the second failure in a row saves wait";
    EXPECT_EQ(answers, std::vector<bool>(20, false));
    EXPECT_EQ(failures, std::vector<std::string>{"presentation"});
    EXPECT_EQ(chain->stagedCount(), 20u);

    // The retries come after 1, 2, 4, 8 ... seconds, at most 300 apart.
    std::vector<double> triedAfter;
    double elapsed = 0;
    while (elapsed < 3600) {
        const int before = store.failedSaves;
        main.advance(0.5);
        elapsed += 0.5;
        run();
        if (store.failedSaves != before) triedAfter.push_back(elapsed);
    }
    ASSERT_GE(triedAfter.size(), 9u);
    EXPECT_EQ(std::vector<double>(triedAfter.begin(), triedAfter.begin() + 4), (std::vector<double>{1, 3, 7, 15}));
    EXPECT_LE(triedAfter.size(), 20u);
    EXPECT_EQ(triedAfter.back() - triedAfter[triedAfter.size() - 2], Chain::retryDelayCap);
    EXPECT_EQ(failures.size(), 1u) << "the same failure is told once";

    store.failSaves = false;
    main.advance(Chain::retryDelayCap);
    run();
    for (int i = 0; i < 20; ++i) EXPECT_TRUE(rated(stored(), "R" + std::to_string(i))) << i;
    EXPECT_EQ(chain->stagedCount(), 0u);

    // A new failure after the recovery is told again, and tried again at once.
    store.failSaves = true;
    const int before = store.failedSaves;
    chain->update(rating("S"), false);
    run();
    chain->update(rating("T"), false);
    run();
    EXPECT_EQ(store.failedSaves - before, 2);
    EXPECT_EQ(failures.size(), 2u);
}

TEST_F(WriteChain, AReloadReadsTheOtherSidesDecisionsAndSavesTheUnsavedOnes) {
    chain->stage(rating("PANEL"));
    store.updatePresentationState([](AmbrelPresentationState& s) {
        rating("APP")(s);
        return true;
    });
    std::optional<bool> reloaded;
    chain->reload([&](bool ok) { reloaded = ok; });
    run();
    EXPECT_EQ(reloaded, true);
    EXPECT_TRUE(rated(chain->state(), "APP") && rated(chain->state(), "PANEL"));
    EXPECT_TRUE(rated(stored(), "PANEL"));  // the reload asked for the save
    EXPECT_EQ(chain->stagedCount(), 0u);

    store.failPresentationLoads = true;
    chain->stage(rating("KEPT"));
    chain->reload([&](bool ok) { reloaded = ok; });
    run();
    EXPECT_EQ(reloaded, false);
    EXPECT_TRUE(rated(chain->state(), "KEPT"));
}

TEST_F(WriteChain, ACommitLandsAfterTheStagedChangesAndUnderTheOnesStagedWhileItRuns) {
    chain->stage(rating("BEFORE"));
    std::vector<std::string> order;
    chain->enqueue([&](std::function<void()> next) {
        chain->commit(
            [&, commit = committing("COMMIT")] {
                // The staged change is on disk when the commit runs.
                order.push_back(rated(stored(), "BEFORE") ? "staged first" : "commit first");
                return commit();
            },
            [&, next](std::exception_ptr error) {
                EXPECT_FALSE(error);
                order.push_back("then");
                next();
            });
        chain->stage(rating("DURING"));  // made while the commit is on the worker
    });
    run();
    EXPECT_EQ(order, (std::vector<std::string>{"staged first", "then"}));
    EXPECT_TRUE(rated(chain->state(), "BEFORE") && rated(chain->state(), "COMMIT") && rated(chain->state(), "DURING"));
    EXPECT_EQ(chain->stagedCount(), 1u);  // DURING waits for the next save
    EXPECT_FALSE(rated(stored(), "DURING"));
}

TEST_F(WriteChain, ACommitWhoseStateCannotBeReadBackTakesItsOwnChange) {
    chain->enqueue([&](std::function<void()> next) {
        chain->commit(
            [&, commit = committing("COMMIT")] {
                auto change = commit();
                store.failPresentationLoads = true;
                return change;
            },
            [next](std::exception_ptr) { next(); });
    });
    run();
    EXPECT_TRUE(rated(chain->state(), "COMMIT"));
    EXPECT_TRUE(rated(stored(), "COMMIT"));
}

TEST_F(WriteChain, AFailedCommitTellsItsErrorAndKeepsTheNextStepsTurn) {
    std::exception_ptr failure;
    chain->enqueue([&](std::function<void()> next) {
        chain->commit([]() -> Chain::Change { throw std::runtime_error("refused"); },
                      [&, next](std::exception_ptr error) {
                          failure = error;
                          next();
                      });
    });
    std::optional<bool> saved;
    chain->update(rating("AFTER"), false, [&](bool ok) { saved = ok; });
    run();
    ASSERT_TRUE(failure);
    EXPECT_EQ(saved, true);
    EXPECT_TRUE(chain->isIdle());
}

TEST_F(WriteChain, NoCallbackRunsOnceTheChainIsGone) {
    bool called = false;
    chain->update(rating("STARTED"), true, [&](bool) { called = true; });
    main.runUntilIdle();  // the write has begun: its job waits on the worker
    chain->update(rating("QUEUED"), true, [&](bool) { called = true; });
    chain.reset();
    run();
    EXPECT_FALSE(called);
    EXPECT_EQ(historyNotifications, 0);
    EXPECT_TRUE(rated(stored(), "STARTED"));
    EXPECT_FALSE(rated(stored(), "QUEUED"));
}

}  // namespace
}  // namespace ambrel::testing
