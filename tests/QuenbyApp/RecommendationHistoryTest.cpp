#include <gtest/gtest.h>

#include "AppModelTestSupport.h"
#include "HeldJobs.h"
#include "QuenbyCore/foundation/FileIO.h"

using namespace quenby;
using namespace quenby::app;
using namespace quenby::app::model_testing;

namespace {

AmbrelRecommendationRecord record(const std::string& title, int64_t created) {
    AmbrelRecommendationRecord r;
    r.id = Uuid::random();
    r.createdAt = Timestamp::fromWholeUnixSeconds(created);
    r.updatedAt = r.createdAt;
    r.title = title;
    r.source = "snapshot";
    return r;
}

std::vector<std::string> titles(const std::vector<AmbrelRecommendationRecord>& records) {
    std::vector<std::string> out;
    for (const auto& r : records) out.push_back(r.title);
    return out;
}

}  // namespace

TEST_F(AppModelFixture, StartUpLoadsTheRecommendationHistoryNewestFirst) {
    AmbrelPresentationState state;
    state.recommendationRecords = {record("早的甲", 100), record("新的", 300), record("早的乙", 100)};
    activeWork.savePresentationState(state);
    build();
    run();
    // Records of one moment keep their stored order.
    EXPECT_EQ(titles(model->recommendations()), (std::vector<std::string>{"新的", "早的甲", "早的乙"}));
}

TEST_F(AppModelFixture, AnUnreadablePresentationStateKeepsTheListAndSaysWhy) {
    AmbrelPresentationState state;
    state.recommendationRecords = {record("保留的", 100)};
    activeWork.savePresentationState(state);
    build();
    run();
    ASSERT_EQ(model->recommendations().size(), 1u);
    writeFileAtomically(activeWork.presentationURL(), "{ not json");
    model->refreshRecommendations();
    run();
    EXPECT_EQ(titles(model->recommendations()), std::vector<std::string>{"保留的"});
    EXPECT_TRUE(model->errorMessage());
}

// The page, the panel's callback and start-up each load the list on a job of
// its own; a newer load's answer is never replaced by an older one.
TEST_F(AppModelFixture, AnOlderLoadFinishingLastNeverReplacesANewerList) {
    HeldJobs held{clock};
    jobs = &held;
    const auto settle = [&] {
        for (;;) {
            run();
            if (held.count() == 0) return;
            held.runAll();
        }
    };
    const auto saveList = [&](std::vector<AmbrelRecommendationRecord> records) {
        AmbrelPresentationState state;
        state.recommendationRecords = std::move(records);
        activeWork.savePresentationState(state);
    };
    saveList({record("最初的", 100)});
    build();
    settle();
    ASSERT_EQ(titles(model->recommendations()), std::vector<std::string>{"最初的"});

    model->refreshRecommendations();  // the older load
    model->refreshRecommendations();  // the newer one
    ASSERT_EQ(held.count(), 2u);
    saveList({record("新的", 300), record("最初的", 100)});
    held.runAt(1);  // the newer reads the new list and answers first
    run();
    EXPECT_EQ(titles(model->recommendations()), (std::vector<std::string>{"新的", "最初的"}));
    saveList({record("最初的", 100)});
    held.runAt(0);  // the older answers last, with what it read
    run();
    EXPECT_EQ(titles(model->recommendations()), (std::vector<std::string>{"新的", "最初的"}));

    // In order, each newer answer is shown.
    int finished = 0;
    model->refreshRecommendations([&] { ++finished; });
    model->refreshRecommendations([&] { ++finished; });
    held.runAt(0);
    run();
    EXPECT_EQ(titles(model->recommendations()), std::vector<std::string>{"最初的"});
    saveList({record("最后的", 400)});
    held.runAt(0);
    run();
    EXPECT_EQ(titles(model->recommendations()), std::vector<std::string>{"最后的"});
    EXPECT_EQ(finished, 2) << "every caller hears its load end";
    settle();
}
