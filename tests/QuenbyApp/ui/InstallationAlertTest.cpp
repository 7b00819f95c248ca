// The installation alert's "退出" on Qt's offscreen platform, with the alert
// answered by the test: the quit runs both phases (the delegate's and the
// model's preparation, which flushes capture) and ends the application; while
// the model is busy the quit is refused with its own alert and the
// application keeps running, and only then looks for an update.

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QTest>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "QuenbyApp/AppModelTestSupport.h"
#include "QuenbyApp/qt/AppDelegate.h"
#include "QuenbyApp/ui/OffscreenApplication.h"
#include "QuenbyApp/update/UpdateFakes.h"
#include "support/TempDir.h"

using namespace quenby;
using namespace quenby::app;
using namespace quenby::app::model_testing;

namespace {

class InstallationAlertTest : public AppModelFixture {
protected:
    void SetUp() override {
        quenby::testing::offscreenApplication();
        // A copy unpacked in the downloads folder, outside the applications folder.
        environment.emplace(AmbrelRuntimeEnvironment::Locations{dir / "Downloads/Ambrel-0.1/bin/ambrel", dir / "home",
                                                                 dir / "home/.local/share"});
        ASSERT_TRUE(environment->requiresInstallation());
        runtimeEnvironment = &*environment;
        build();
        run();
        delegate = std::make_unique<AppDelegate>(*model);
        delegate->setAlertPresenter([this](const AppAlert& alert) {
            alerts.push_back(alert.title.toStdString() + ": " + alert.informativeText.toStdString() + " [" +
                             alert.buttons.join("|").toStdString() + "]");
            return alert.title == "安装Ambrel" ? 1 : 0;  // "退出"
        });
        delegate->setQuitter([this] { ++quits; });
    }
    void TearDown() override {
        delegate.reset();
        AppModelFixture::TearDown();
    }
    // The alert comes 0.45 s after launch; then the model's preparation runs.
    void answerTheAlert() {
        delegate->presentInstallationWarningIfNeeded();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !alerts.empty(); }, 5000));
        for (int i = 0; i < 3; ++i) {
            run();
            QApplication::processEvents();
        }
    }

    std::optional<AmbrelRuntimeEnvironment> environment;
    std::unique_ptr<AppDelegate> delegate;
    std::vector<std::string> alerts;
    int quits = 0;
};

// With the updater of the update tests: a scripted framework that counts its starts and checks.
class InstallationAlertUpdateTest : public InstallationAlertTest {
protected:
    InstallationAlertUpdateTest() {
        makeUpdater = [this](std::function<void(const std::filesystem::path&)>) {
            return updates.make(main, dir / "cache");
        };
    }
    quenby::testing::ScriptedUpdater updates;
};

}  // namespace

TEST_F(InstallationAlertTest, QuitQuitsThroughBothPhases) {
    answerTheAlert();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0], "安装Ambrel: 当前副本还没有安装，完成安装后系统权限才能稳定生效。 [安装并重新打开|退出]");
    EXPECT_NE(std::find(journal.begin(), journal.end(), "capture.stopAndFlush"), journal.end())
        << "the model prepared: capture flushed";
    EXPECT_EQ(quits, 1);
}

TEST_F(InstallationAlertTest, ABusyModelRefusesTheQuitAndTheApplicationKeepsRunning) {
    const Uuid operation = runtime->beginOperation(true);
    answerTheAlert();
    ASSERT_EQ(alerts.size(), 2u);
    EXPECT_EQ(alerts[1].rfind("暂时无法退出Ambrel: ", 0), 0u) << alerts[1];
    EXPECT_NE(alerts[1].find("[继续使用]"), std::string::npos) << alerts[1];
    EXPECT_EQ(std::find(journal.begin(), journal.end(), "capture.stopAndFlush"), journal.end());
    EXPECT_EQ(quits, 0);
    runtime->finishOperation(operation);
    run();
}

// The alert as the program shows it: Qt's message box with the warning, the
// text and both choices, "安装并重新打开" the default; "退出" pressed in it quits.
TEST_F(InstallationAlertTest, TheProgramsOwnAlertOffersBothChoices) {
    delegate->setAlertPresenter(nullptr);
    quenby::testing::TempDir renders;
    QStringList seen;
    QString defaultButton;
    bool pressed = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || pressed) return;
        pressed = true;
        for (QAbstractButton* button : box->buttons()) seen << button->text();
        defaultButton = box->defaultButton() ? box->defaultButton()->text() : QString();
        EXPECT_EQ(box->text(), "安装Ambrel");
        EXPECT_EQ(box->informativeText(), "当前副本还没有安装，完成安装后系统权限才能稳定生效。");
        EXPECT_EQ(box->icon(), QMessageBox::Warning);
        quenby::testing::saveRender(box->grab().toImage(), "installation-alert.png", renders);
        for (QAbstractButton* button : box->buttons())
            if (button->text() == "退出") button->click();
    });
    poll.start(20);
    delegate->presentInstallationWarningIfNeeded();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            run();  // the model's preparation
            return quits == 1;
        },
        10000))
        << "the alert's 退出 did not quit";
    seen.sort();
    EXPECT_EQ(seen, (QStringList{"安装并重新打开", "退出"}));
    EXPECT_EQ(defaultButton, "安装并重新打开");
}

// No update is looked for while the alert asks; its quit refused, the copy
// runs on where it is and its updater starts.
TEST_F(InstallationAlertUpdateTest, TheUpdaterStartsOnceTheAlertIsAnsweredAndTheCopyRunsOn) {
    int checksWhileAsking = -1;
    delegate->setAlertPresenter([this, &checksWhileAsking](const AppAlert& alert) {
        alerts.push_back(alert.title.toStdString());
        if (alert.title != "安装Ambrel") return 0;
        checksWhileAsking = updates.log->starts + updates.log->backgroundChecks;
        return 1;  // "退出"
    });
    const Uuid operation = runtime->beginOperation(true);
    answerTheAlert();
    EXPECT_EQ(checksWhileAsking, 0);
    EXPECT_EQ(alerts, (std::vector<std::string>{"安装Ambrel", "暂时无法退出Ambrel"}));
    EXPECT_EQ(quits, 0);
    EXPECT_EQ(updates.log->starts, 1);
    EXPECT_EQ(updates.log->backgroundChecks, 1);
    runtime->finishOperation(operation);
    run();
}
