// An owner's job that ends after the owner went away runs no completion.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "QuenbyApp/common/OwnedJobs.h"

using namespace quenby;
using namespace quenby::app;

TEST(OwnedJobs, AJobWhoseOwnerWentAwayRunsNoCompletion) {
    // When the owner goes relative to its job: the job runs on `worker`, its
    // completion on `main`; only an owner still there sees the completion.
    enum class Gone { never, beforeTheJobRan, afterTheJobRan, destroyedAfterTheJobRan };
    struct Case {
        const char* name;
        Gone gone;
        bool completes;
    };
    const Case cases[] = {
        {"owner stays", Gone::never, true},
        {"retired before the job ran", Gone::beforeTheJobRan, false},
        {"retired while the completion was queued", Gone::afterTheJobRan, false},
        {"destroyed while the completion was queued", Gone::destroyedAfterTheJobRan, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ManualClock clock;
        ManualScheduler worker{clock};
        ManualScheduler main{clock};
        BackgroundJobs jobs({}, &worker);
        auto owner = std::make_unique<OwnedJobs>(jobs, main, "cloud");
        bool workRan = false;
        std::optional<int> completed;
        owner->run<int>(
            "answer",
            [&](std::stop_token) {
                workRan = true;
                return 42;
            },
            [&](JobOutcome<int> outcome) { completed = outcome.value; });

        if (c.gone == Gone::beforeTheJobRan) owner->retire();
        worker.runUntilIdle();
        if (c.gone == Gone::afterTheJobRan) owner->retire();
        if (c.gone == Gone::destroyedAfterTheJobRan) owner.reset();
        main.runUntilIdle();

        EXPECT_TRUE(workRan);  // the work is not the owner's to cancel here
        EXPECT_EQ(completed, c.completes ? std::optional<int>(42) : std::nullopt);
    }
}

TEST(OwnedJobs, AFailedJobReachesALiveOwnerAsItsOutcome) {
    ManualClock clock;
    ManualScheduler main{clock};
    BackgroundJobs jobs({}, &main);
    OwnedJobs owner(jobs, main, "connectors");
    std::vector<std::string> seen;
    owner.run<int>(
        "refused", [](std::stop_token) -> int { throw std::runtime_error("refused"); },
        [&](JobOutcome<int> outcome) { seen.push_back(outcome.succeeded() ? "value" : outcome.errorDescription); });
    main.runUntilIdle();
    EXPECT_EQ(seen, std::vector<std::string>{"refused"});
}
