#include <gtest/gtest.h>

#include "AppModelTestSupport.h"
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
