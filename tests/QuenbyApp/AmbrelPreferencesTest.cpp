// The floating panel's two start-up preferences as user defaults read them,
// and the model seeding its switches (and its recovery) from them.

#include <gtest/gtest.h>

#include "AppModelTestSupport.h"
#include "QuenbyApp/shell/AmbrelPreferences.h"

using namespace quenby;
using namespace quenby::app;
using namespace quenby::app::model_testing;
using Json = nlohmann::json;

namespace {

const struct {
    const char* name;
    std::optional<Json> stored;
    bool on;
} readings[] = {
    {"absent", std::nullopt, true},
    {"true", Json(true), true},
    {"false", Json(false), false},
    {"zero", Json(0), false},
    {"a number", Json(2), true},
    {"a negative number", Json(-1), true},
    {"a fraction", Json(0.5), true},
    {"YES", Json("YES"), true},
    {"spaces, then true", Json("  \ttrue"), true},
    {"t", Json("t"), true},
    {"a digit", Json("7 days"), true},
    {"zero as text", Json("0"), false},
    {"leading zeros", Json("01"), false},
    {"no", Json("no"), false},
    {"false as text", Json("false"), false},
    {"empty text", Json(""), false},
    {"blank text", Json("   "), false},
    {"null", Json(nullptr), false},
    {"a list", Json::array({true}), false},
    {"an object", Json::object({{"on", true}}), false},
};

struct AmbrelPreferencesTest : AppModelFixture {
    AmbrelPreferencesTest() { withSurface = true; }
};

}  // namespace

TEST(AmbrelPreferencesReadingTest, StoredValuesReadAsUserDefaultsReadThem) {
    for (const auto& r : readings) {
        InMemoryPreferences defaults;
        if (r.stored) {
            defaults.set(AppModel::kShowAmbrelKey, *r.stored);
            defaults.set(AppModel::kRecommendationsKey, *r.stored);
        }
        EXPECT_EQ(AmbrelPreferences::shouldShowAmbrel(defaults), r.on) << r.name;
        EXPECT_EQ(AmbrelPreferences::shouldEnableRecommendations(defaults), r.on) << r.name;
    }
}

TEST_F(AmbrelPreferencesTest, TheModelStartsFromTheReadings) {
    for (const auto& r : readings) {
        SCOPED_TRACE(r.name);
        model.reset();
        defaults.remove(AppModel::kShowAmbrelKey);
        defaults.remove(AppModel::kRecommendationsKey);
        if (r.stored) {
            defaults.set(AppModel::kShowAmbrelKey, *r.stored);
            defaults.set(AppModel::kRecommendationsKey, *r.stored);
        }
        build();
        run();
        EXPECT_EQ(model->isAmbrelVisible(), r.on);
        EXPECT_EQ(model->isRecommendationsEnabled(), r.on);
    }
}

TEST_F(AmbrelPreferencesTest, RecoveryReadsTheCapsulePreferenceTheSameWay) {
    defaults.set(AppModel::kShowAmbrelKey, "NO");
    build();
    run();
    model->scheduleAmbrelSurfaceStart();
    main.advance(0.5);
    EXPECT_FALSE(model->isAmbrelVisible());
    defaults.set(AppModel::kShowAmbrelKey, " yes");  // chosen elsewhere, stored as text
    model->recoverRuntimeAfterInterruption();
    run();
    EXPECT_TRUE(model->isAmbrelVisible());
    EXPECT_EQ(surface.calls, (Journal{"start(no capsule, cards)", "show"}));
}
