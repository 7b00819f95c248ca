// The home page's run control over the model on Qt's offscreen platform: its
// switch flips the model's run switch through the home controller, and its
// title follows each run state.

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

#include "QuenbyApp/AppModelTestSupport.h"
#include "QuenbyApp/home/AmbrelHomeController.h"
#include "QuenbyApp/home/views/WorkHomeRuntimeControl.h"
#include "QuenbyApp/ui/OffscreenApplication.h"
#include "QuenbyApp/window/kit/AmbrelSwitch.h"

using namespace quenby;
using namespace quenby::app;
using namespace quenby::app::model_testing;

namespace {

struct HomeRuntimeControlTest : AppModelFixture {
    HomeRuntimeControlTest() { quenby::testing::offscreenApplication(); }
    void TearDown() override {
        control.reset();
        AppModelFixture::TearDown();
    }
    AmbrelHomePresentation& home() { return model->homeController().presentation(); }
    void showControl() {
        control = std::make_unique<WorkHomeRuntimeControl>(home());
        control->show();
        settle();
    }
    void settle() {
        run();
        QApplication::processEvents();
    }
    void click() {
        QTest::mouseClick(control->runSwitch(), Qt::LeftButton);
        settle();
    }
    std::unique_ptr<WorkHomeRuntimeControl> control;
};

TEST_F(HomeRuntimeControlTest, TheSwitchFlipsTheModelsRunSwitch) {
    build();
    run();
    showControl();
    ASSERT_TRUE(control->runSwitch()->isChecked());

    click();
    EXPECT_FALSE(runtime->isEnabled());
    EXPECT_FALSE(control->runSwitch()->isChecked());
    EXPECT_EQ(control->titleText(), "已暂停");
    EXPECT_EQ(home().runtime(), WorkHomeRuntime::paused);

    click();
    EXPECT_TRUE(runtime->isEnabled());
    EXPECT_TRUE(control->runSwitch()->isChecked());
    EXPECT_EQ(control->titleText().toStdString(), model->statusLabel());
}

TEST_F(HomeRuntimeControlTest, TheTitleFollowsEachRunState) {
    struct Case {
        const char* name;
        std::optional<bool> runtimeOn;
        bool readyAgent;
        WorkHomeRuntime runtime;
        const char* title;  // null: the model's label while it waits
    };
    const Case cases[] = {
        {"never chosen", std::nullopt, true, WorkHomeRuntime::needsSetup, "尚未开始"},
        {"running", true, true, WorkHomeRuntime::running, "运行中"},
        {"waiting", true, false, WorkHomeRuntime::connectionIssue, nullptr},
        {"switched off", false, true, WorkHomeRuntime::paused, "已暂停"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        defaults.remove(AmbrelRuntime::enabledDefaultsKey);
        offerReadyAgent(c.readyAgent);
        build(c.runtimeOn);
        run();
        showControl();
        EXPECT_EQ(home().runtime(), c.runtime);
        EXPECT_EQ(control->titleText().toStdString(), c.title ? c.title : model->statusLabel());
        EXPECT_EQ(control->runSwitch()->isChecked(), runtime->isEnabled());
        control.reset();
        model.reset();
    }
}

TEST_F(HomeRuntimeControlTest, SwitchingOffShowsFinishingUntilCaptureHasSaved) {
    ManualScheduler jobsOnHold{clock};
    jobs = &jobsOnHold;
    build();
    for (int i = 0; i < 3; ++i) {
        run();
        jobsOnHold.runUntilIdle();
    }
    showControl();
    QTest::mouseClick(control->runSwitch(), Qt::LeftButton);
    settle();
    EXPECT_EQ(home().runtime(), WorkHomeRuntime::pausing);
    EXPECT_EQ(control->titleText(), "正在收尾");
    jobsOnHold.runUntilIdle();
    settle();
    EXPECT_EQ(control->titleText(), "已暂停");
    control.reset();
    model.reset();
}

}  // namespace
