#include "QuenbyApp/shell/CoordinatorCaptureControl.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <future>
#include <thread>

#include "QuenbyCore/capture/CaptureCoordinatorTestSupport.h"
#include "QuenbyCore/foundation/FileIO.h"

using namespace quenby;
using quenby::app::CoordinatorCaptureControl;
namespace fs = std::filesystem;

namespace {

constexpr const char* kPermissionText =
    "当前Ambrel进程尚未获得“辅助功能”权限。请在“采集与隐私”中完成授权；如果刚打开开关，请退出并重新打开Ambrel。";

struct CoordinatorCaptureControlTest : ::testing::Test {
    quenby::testing::CoordinatorFixture f;
    CoordinatorCaptureControl control{*f.coordinator, f.ax, f.main};
    std::vector<app::CaptureState> states;
    std::vector<std::thread::id> stateThreads;
    std::vector<std::string> errors;

    CoordinatorCaptureControlTest() {
        control.setOnStateChange([this](app::CaptureState s) {
            states.push_back(s);
            stateThreads.push_back(std::this_thread::get_id());
        });
        control.setOnError([this](const std::string& text) { errors.push_back(text); });
    }

    int closedSegments() const {
        int count = 0;
        for (auto& entry : fs::recursive_directory_iterator(f.dir / "event-stream"))
            if (entry.path().filename() == "metadata.json") ++count;
        return count;
    }

    // Runs `call` on another thread while this (main) thread serves the
    // executor, as the application's event loop does.
    template <typename Call>
    void callFromBackground(Call call) {
        auto done = std::async(std::launch::async, std::move(call));
        for (int i = 0; i < 100000 && done.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready; ++i)
            f.main.runUntilIdle();
        ASSERT_EQ(done.wait_for(std::chrono::seconds(0)), std::future_status::ready);
        done.get();
    }
};

TEST_F(CoordinatorCaptureControlTest, StartAndStopReportTheCoordinatorsStates) {
    EXPECT_TRUE(control.isAccessibilityTrusted());
    EXPECT_EQ(control.state(), app::CaptureState::stopped);

    control.start(false);
    f.settle();
    EXPECT_EQ(control.state(), app::CaptureState::running);

    control.stop();
    f.settle();
    EXPECT_EQ(control.state(), app::CaptureState::stopped);
    EXPECT_EQ(states, (std::vector{app::CaptureState::running, app::CaptureState::stopped}));
    EXPECT_EQ(f.ax.trustChecks(), (std::vector<bool>{false, false}));  // the trust probe and the start never prompt
}

TEST_F(CoordinatorCaptureControlTest, StartWithoutPermissionThrowsTheTextShownToTheUser) {
    f.ax.setTrusted(false);
    EXPECT_FALSE(control.isAccessibilityTrusted());
    try {
        control.start(true);
        FAIL() << "start succeeded without permission";
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), kPermissionText);
    }
    EXPECT_EQ(control.state(), app::CaptureState::stopped);
    EXPECT_TRUE(states.empty());
    EXPECT_EQ(f.ax.trustChecks().back(), true);  // the prompt flag is passed on
}

TEST_F(CoordinatorCaptureControlTest, LoadSettingsAppliesTheFileAndReportsAnUnreadableOne) {
    ObservationSettings changed = ObservationSettings::safeDefault();
    changed.captureTypedText = !changed.captureTypedText;
    f.settingsStore.save(changed);
    EXPECT_TRUE(control.loadSettings());
    EXPECT_EQ(control.settings(), changed);

    writeFileAtomically(f.dir / "settings" / ObservationSettingsStore::kFileName, std::string("{not json"));
    EXPECT_FALSE(control.loadSettings()) << "the user's rules are not known";
    f.settle();
    EXPECT_EQ(control.settings(), changed);  // the previous settings stay
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_FALSE(errors[0].empty());
}

TEST_F(CoordinatorCaptureControlTest, StopAndFlushFromABackgroundThreadWritesAndClosesTheSegment) {
    control.start(false);
    f.settle();
    f.input->type("hello");
    f.settle();

    // The model loads settings and flushes at quit from its worker threads.
    callFromBackground([this] { control.loadSettings(); });
    callFromBackground([this] { control.stopAndFlush(); });

    EXPECT_EQ(control.state(), app::CaptureState::stopped);
    // The coordinator was driven on its main thread, not the caller's.
    EXPECT_EQ(stateThreads, std::vector<std::thread::id>(2, std::this_thread::get_id()));
    EXPECT_EQ(closedSegments(), 1);
    auto kinds = f.kinds();
    EXPECT_NE(std::find(kinds.begin(), kinds.end(), "keyboard.text_input"), kinds.end())
        << ::testing::PrintToString(kinds);
}

TEST_F(CoordinatorCaptureControlTest, BackgroundCallsRethrowTheCoordinatorsFailure) {
    f.ax.setTrusted(false);
    EXPECT_THROW(callFromBackground([this] { control.start(false); }), CaptureCoordinatorError);
}

TEST_F(CoordinatorCaptureControlTest, UsageStoreFailuresReachTheirOwnCallback) {
    std::vector<std::string> issues;
    control.setOnUsageStoreFailure([&](const std::string& issue, const std::string& description) {
        EXPECT_FALSE(description.empty());
        issues.push_back(issue);
    });
    // A file where the usage folder belongs makes every write fail.
    createPrivateDirectories(f.segments.rootURL());
    writeFileAtomically(f.segments.rootURL() / "activity-usage", "not a folder");
    ActivityUsageStore& usage = f.coordinator->usageStore();
    const ActivityUsageInterval interval(Timestamp::fromWholeUnixSeconds(1'700'000'000),
                                         Timestamp::fromWholeUnixSeconds(1'700'000'005), ActivityUsageKind::quiet);
    EXPECT_ANY_THROW(usage.append(interval));
    EXPECT_EQ(issues, std::vector<std::string>{ActivityUsageStore::appendFailedIssue});
    f.main.runUntilIdle();
    EXPECT_TRUE(errors.empty());  // not a capture error shown to the user
}

TEST_F(CoordinatorCaptureControlTest, AFullDiskReachesTheModelAsItsKindOnceAndThenItsEnd) {
    std::vector<std::optional<CaptureWriteFailure>> told;
    std::vector<std::string> texts;
    control.setOnWriteFailureChange([&](std::optional<CaptureWriteFailure> failure, const std::string& text) {
        told.push_back(failure);
        texts.push_back(text);
    });
    control.start(false);
    f.settle();
    f.coordinator->waitForPendingPersistence();
    const auto filled = quenby::testing::fillEventsFiles();
    ASSERT_EQ(filled.size(), 1u);
    // Two lost events.
    for (int i = 0; i < 2; ++i) {
        f.workspace.activate(i % 2 == 0 ? f.mail() : f.editor());
        f.settle();
        f.coordinator->waitForPendingPersistence();
        f.settle();
    }
    quenby::testing::freeEventsFiles(filled);
    f.workspace.activate(f.mail());
    f.settle();
    f.coordinator->waitForPendingPersistence();
    f.settle();
    EXPECT_EQ(told, (std::vector<std::optional<CaptureWriteFailure>>{CaptureWriteFailure::diskFull, std::nullopt}));
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_NE(texts[0].find("events.jsonl"), std::string::npos) << "the error's own text, for the issue log";
    EXPECT_EQ(texts[1], "");
    EXPECT_TRUE(errors.empty());
}

TEST(CaptureErrorDescription, GivesTheErrorsOwnTextOrAGenericOne) {
    struct Case {
        std::exception_ptr error;
        std::string expected;
    };
    const std::string generic = "本地记录发生未知错误。";
    const Case cases[] = {
        {std::make_exception_ptr(std::runtime_error("磁盘已满")), "磁盘已满"},
        {std::make_exception_ptr(
             CaptureCoordinatorError(CaptureCoordinatorError::Code::accessibilityPermissionRequired)),
         kPermissionText},
        {std::make_exception_ptr(std::runtime_error("")), generic},
        {std::make_exception_ptr(42), generic},
        {nullptr, generic},
    };
    for (const auto& c : cases) EXPECT_EQ(app::captureErrorDescription(c.error), c.expected);
}

TEST(CaptureStateMapping, CoversEveryState) {
    EXPECT_EQ(app::captureStateFromCoordinator(quenby::CaptureState::stopped), app::CaptureState::stopped);
    EXPECT_EQ(app::captureStateFromCoordinator(quenby::CaptureState::running), app::CaptureState::running);
    EXPECT_EQ(app::captureStateFromCoordinator(quenby::CaptureState::paused), app::CaptureState::paused);
}

}  // namespace
