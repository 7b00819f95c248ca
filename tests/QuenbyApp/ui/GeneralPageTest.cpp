// The general page of the main window on Qt's offscreen platform, reached by
// its sidebar row, over a test model with a fake panel: its switches, buttons
// and the auto-collapse control clicked for real, start at login writing into
// a scratch configuration folder, and PNG renders (also to $AMBREL_RENDER_DIR
// when set) of the page with an export running, a login failure and the
// delay's popover open, in light and dark.

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

#include <chrono>
#include <filesystem>
#include <stop_token>

#include <gtest/gtest.h>

#include "AmbrelKit/radar/WorkRadarAutoCollapse.h"
#include "QuenbyApp/AppModelTestSupport.h"
#include "QuenbyApp/shell/LaunchAtLoginController.h"
#include "QuenbyApp/ui/MainWindowFixture.h"
#include "QuenbyApp/update/UpdateFakes.h"
#include "QuenbyApp/window/OnboardingPreferences.h"
#include "QuenbyApp/window/kit/AmbrelBusyIndicator.h"
#include "QuenbyApp/window/kit/AmbrelKitStyle.h"
#include "QuenbyApp/window/views/AmbrelGeneralPage.h"
#include "QuenbyApp/window/views/AmbrelSidebar.h"
#include "QuenbyApp/window/views/OnboardingSheet.h"
#include "QuenbyApp/window/views/WorkRadarAutoCollapseSetting.h"
#include "QuenbyApp/window/views/WorkRadarDelaySlider.h"
#include "QuenbyCore/foundation/FileIO.h"

using namespace quenby;
using namespace quenby::app;
using namespace quenby::app::model_testing;
namespace fs = std::filesystem;
using Delay = ambrel::WorkRadarAutoCollapseDelay;

namespace {

class GeneralPageTest : public MainWindowFixture<AppModelFixture> {
protected:
    void SetUp() override {
        quenby::testing::offscreenApplication();
        withSurface = true;
        build();
        run();
        showWindow({1080, 760}, true);
        openByRow();
    }
    // The page, as the user reaches it: its sidebar row clicked.
    void openByRow() {
        QTest::mouseClick(window->sidebar()->rowButton(AmbrelDestination::general), Qt::LeftButton);
        QTest::qWait(250);
        settle();
    }
    AmbrelGeneralPage* page() const { return dynamic_cast<AmbrelGeneralPage*>(window->currentPage()); }
    template <class W = QAbstractButton>
    W* child(const char* name) const {
        W* found = page()->findChild<W*>(name);
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    void click(const char* name) {
        QTest::mouseClick(child(name), Qt::LeftButton);
        settle();
    }
    fs::path autostart() const { return configHome / "autostart"; }
    fs::path entry() const { return autostart() / "com.quenby.app.desktop"; }

    fs::path configHome = dir / "config";
    quenby::testing::ScopedEnv config{"XDG_CONFIG_HOME", configHome.string()};
};

// With the diagnostic package's save dialog answered and its work folders in the scratch folder.
class GeneralPageExportTest : public GeneralPageTest {
protected:
    GeneralPageExportTest() {
        chooseDiagnosticDestination = [this](const std::string&) -> std::optional<fs::path> { return package(); };
        revealFile = [](const fs::path&) { return true; };
        diagnosticExport.workRoot = dir / "cache";
        diagnosticExport.preferencesFile = dir / "preferences.json";
        diagnosticExport.pause = [](std::chrono::milliseconds, std::stop_token) {};
    }
    fs::path package() const { return dir / "Ambrel诊断.zip"; }
};

// With the updater of the update tests: a scripted framework and a recording driver.
class GeneralPageUpdateTest : public GeneralPageTest {
protected:
    GeneralPageUpdateTest() {
        makeUpdater = [this](std::function<void(const fs::path&)>) { return updates.make(main, dir / "cache"); };
    }
    quenby::testing::ScriptedUpdater updates;
};

QImage composite(QWidget& window, QWidget* popover) {
    QImage image = window.grab().toImage();
    if (popover) {
        QPainter p(&image);
        p.drawPixmap(popover->pos() - window.mapToGlobal(QPoint(0, 0)), popover->grab());
    }
    return image;
}

}  // namespace

TEST_F(GeneralPageTest, EverySwitchGoesThroughTheModel) {
    ASSERT_NE(page(), nullptr);
    main.advance(0.6);  // the panel starts after the window's content is shown
    ASSERT_EQ(surface.calls, (Journal{"start(capsule, cards)"}));

    click("ambrelVisibleSwitch");
    EXPECT_FALSE(model->isAmbrelVisible());
    EXPECT_EQ(defaults.value(AppModel::kShowAmbrelKey), nlohmann::json(false));
    EXPECT_EQ(surface.calls.back(), "hide") << "the capsule is hidden";
    EXPECT_TRUE(child("recommendationsSwitch")->isChecked()) << "the recommendations keep their own state";

    click("recommendationsSwitch");
    EXPECT_FALSE(model->isRecommendationsEnabled());
    EXPECT_EQ(surface.calls.back(), "recommendations off");
    EXPECT_FALSE(child("recommendationsSwitch")->isChecked());

    ASSERT_TRUE(model->runtimeEnabled());
    click("runtimeSwitch");
    EXPECT_FALSE(model->runtimeEnabled());
    EXPECT_FALSE(child("runtimeSwitch")->isChecked());

    // Start at login: the entry in the scratch configuration, and gone again.
    EXPECT_FALSE(child("launchAtLoginSwitch")->isChecked());
    click("launchAtLoginSwitch");
    EXPECT_TRUE(fs::exists(entry()));
    EXPECT_TRUE(child("launchAtLoginSwitch")->isChecked());
    click("launchAtLoginSwitch");
    EXPECT_FALSE(fs::exists(entry()));
    EXPECT_FALSE(child("launchAtLoginSwitch")->isChecked());

    // A model built anew (the next launch) starts from the stored choices.
    window.reset();
    model.reset();
    build();
    run();
    showWindow({1080, 760}, true);
    openByRow();
    EXPECT_FALSE(model->isRecommendationsEnabled());
    EXPECT_FALSE(child("recommendationsSwitch")->isChecked());
    EXPECT_FALSE(child("ambrelVisibleSwitch")->isChecked());
}

TEST_F(GeneralPageTest, ALoginFailureIsRedTheSwitchSpringsBackAndALaterSuccessClearsIt) {
    fs::create_directories(configHome);
    writeFileAtomically(autostart(), "a file where the folder belongs");
    click("launchAtLoginSwitch");
    auto* error = child<QLabel>("launchAtLoginError");
    EXPECT_TRUE(error->isVisibleTo(page()));
    EXPECT_TRUE(error->toolTip().contains("登录启动项") || error->text().contains("登录启动项"))
        << error->text().toStdString();
    EXPECT_EQ(error->palette().color(QPalette::WindowText), kit::color(AmbrelTheme::systemRed));
    EXPECT_FALSE(child("launchAtLoginSwitch")->isChecked());
    // Under the switch it belongs to, above the run switch.
    const auto top = [&](QWidget* w) { return w->mapTo(page(), QPoint(0, 0)).y(); };
    EXPECT_GT(top(error), top(child("launchAtLoginSwitch")));
    EXPECT_LT(top(error), top(child("runtimeSwitch")));
    quenby::testing::saveRender(window->grab().toImage(), "general-login-failure.png", renders);

    fs::remove(autostart());
    click("launchAtLoginSwitch");
    EXPECT_FALSE(error->isVisibleTo(page()));
    EXPECT_TRUE(child("launchAtLoginSwitch")->isChecked());
    EXPECT_TRUE(fs::exists(entry()));
    quenby::testing::saveRender(window->grab().toImage(), "general-login-on.png", renders);

    // Changed elsewhere: the page reads the entry again each time it is shown.
    fs::remove(entry());
    page()->hide();
    page()->show();
    settle();
    EXPECT_FALSE(child("launchAtLoginSwitch")->isChecked());
}

TEST_F(GeneralPageTest, CopyRerunAndExport) {
    QGuiApplication::clipboard()->setText("earlier text");
    click("copyVersion");
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), model->versionCopyText());

    OnboardingPreferences(defaults).markCompleted();
    defaults.set(OnboardingPreferences::kResumeStepKey, 2);
    click("rerunOnboarding");
    ASSERT_NE(window->onboarding()->sheet(), nullptr);
    EXPECT_TRUE(window->onboarding()->sheet()->isVisible());
    EXPECT_EQ(defaults.intValue(OnboardingPreferences::kResumeStepKey, -1), 0);
    EXPECT_TRUE(defaults.boolValue(OnboardingPreferences::kCompletedKey)) << "the completed flag stays";
    window->onboarding()->sheet()->hide();
    settle();

    // No updater: the note says how updates come, and no check can start.
    EXPECT_EQ(child<QLabel>("updateNote")->text(), "当前 Beta 通过新安装包更新");
    EXPECT_FALSE(child("updateButton")->isEnabled());
    EXPECT_EQ(child("updateButton")->text(), "检查更新");

    // While the model exports: "正在打包" with a spinner, and no second press.
    auto* exportButton = child("exportDiagnostics");
    EXPECT_TRUE(exportButton->isEnabled());
    GeneralPageContent exporting = page()->content();
    exporting.diagnostics = generalDiagnosticsRow({.isExportingDiagnostics = true});
    page()->setContent(exporting);
    EXPECT_EQ(exportButton->text(), "正在打包");
    EXPECT_FALSE(exportButton->isEnabled());
    auto* spinner = exportButton->findChild<kit::AmbrelBusyIndicator*>();
    ASSERT_NE(spinner, nullptr);
    EXPECT_TRUE(spinner->isVisibleTo(exportButton));
    EXPECT_TRUE(exportButton->rect().contains(spinner->geometry())) << "the spinner sits inside the button";
    GeneralPageContent failed = page()->content();
    failed.diagnostics = generalDiagnosticsRow({.diagnosticExportMessage = "诊断包导出失败：磁盘已满"});
    page()->setContent(failed);
    EXPECT_TRUE(exportButton->isEnabled());
    EXPECT_FALSE(spinner->isVisibleTo(exportButton));
    EXPECT_EQ(child<QLabel>("exportMessage")->palette().color(QPalette::WindowText),
              kit::color(AmbrelTheme::systemRed));
}

TEST_F(GeneralPageExportTest, TheExportButtonShowsPackingAndWaitsWhileTheModelExports) {
    auto* exportButton = child("exportDiagnostics");
    auto* spinner = exportButton->findChild<kit::AmbrelBusyIndicator*>();
    ASSERT_NE(spinner, nullptr);
    // Pressed: the dialog answers, the package is built as a job of the model
    // (run below, when the test lets the model's work go on).
    QTest::mouseClick(exportButton, Qt::LeftButton);
    ASSERT_TRUE(model->isExportingDiagnostics());
    EXPECT_EQ(exportButton->text(), "正在打包");
    EXPECT_FALSE(exportButton->isEnabled());
    EXPECT_TRUE(spinner->isVisibleTo(exportButton));
    settle();
    EXPECT_FALSE(model->isExportingDiagnostics());
    EXPECT_TRUE(fs::exists(package()));
    EXPECT_EQ(exportButton->text(), "一键导出诊断");
    EXPECT_TRUE(exportButton->isEnabled());
    EXPECT_FALSE(spinner->isVisibleTo(exportButton));
    auto* message = child<QLabel>("exportMessage");
    ASSERT_TRUE(model->diagnosticExportMessage());
    EXPECT_TRUE(message->isVisibleTo(page()));
    EXPECT_EQ(message->text().toStdString(), *model->diagnosticExportMessage());
    EXPECT_NE(message->palette().color(QPalette::WindowText), kit::color(AmbrelTheme::systemRed));
}

TEST_F(GeneralPageTest, TheDelayControlShowsStoredValuesResolvedAndStoresOptions) {
    const struct {
        const char* name;
        std::optional<int> stored;
        const char* title;
        int position;
        int afterOneStepBack;  // what moving the slider one tick left stores
    } cases[] = {
        {"absent", std::nullopt, "30 秒", 2, 15},
        {"never", 0, "从不", 0, 0},
        {"between options: the larger on a tie", 45, "1 分钟", 3, 30},
        {"above the last", 1801, "30 分钟", 16, 1500},
        {"negative", -5, "30 秒", 2, 15},
    };
    int width = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.stored) defaults.set(Delay::defaultsKey, *c.stored);
        else defaults.remove(Delay::defaultsKey);
        QWidget host;
        WorkRadarAutoCollapseSetting setting(defaults, &host);
        host.show();
        EXPECT_EQ(setting.title(), c.title);
        EXPECT_EQ(setting.accessibleName(), QString("正在推进列表自动收起，") + c.title);
        if (width == 0) width = setting.sizeHint().width();
        EXPECT_EQ(setting.sizeHint().width(), width) << "the button keeps its width";

        QTest::mouseClick(&setting, Qt::LeftButton);
        ASSERT_TRUE(setting.isPresented());
        WorkRadarDelaySlider* slider = setting.slider();
        ASSERT_NE(slider, nullptr);
        EXPECT_EQ(slider->value(), c.position);
        EXPECT_EQ(slider->toolTip(), c.title);
        EXPECT_EQ(slider->accessibleName(), "自动收起等待时间");
        EXPECT_EQ(slider->maximum(), 16);
        // Opening does not rewrite what is stored.
        EXPECT_EQ(defaults.value(Delay::defaultsKey), c.stored ? std::optional(nlohmann::json(*c.stored)) : std::nullopt);

        QTest::keyClick(slider, Qt::Key_Left);
        EXPECT_EQ(defaults.intValue(Delay::defaultsKey, -1), c.afterOneStepBack);
        EXPECT_EQ(slider->toolTip(), QString::fromStdString(Delay{c.afterOneStepBack}.title()));
        EXPECT_EQ(setting.title(), slider->toolTip());
        setting.setPresented(false);
        EXPECT_FALSE(setting.isPresented());
    }
}

TEST_F(GeneralPageTest, AWheelOverTheSliderStepsItAndNeverScrollsThePage) {
    window->resize(980, 680);
    settle();
    QScrollBar* bar = page()->scrollArea()->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0) << "the page scrolls at this size";
    bar->setValue(bar->maximum() / 2);
    const int scrolled = bar->value();
    // The page itself scrolls under a wheel.
    QWidget* viewport = page()->scrollArea()->viewport();
    const QPointF middle(viewport->width() / 2.0, viewport->height() / 2.0);
    QWheelEvent pageWheel(middle, viewport->mapToGlobal(middle), {}, {0, -120}, Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
    QApplication::sendEvent(viewport, &pageWheel);
    EXPECT_NE(bar->value(), scrolled);
    bar->setValue(scrolled);

    QTest::mouseClick(page()->radarDelay(), Qt::LeftButton);
    WorkRadarDelaySlider* slider = page()->radarDelay()->slider();
    ASSERT_NE(slider, nullptr);
    ASSERT_EQ(slider->value(), 2);
    auto wheel = [&](QPoint angle, QPoint pixels, Qt::ScrollPhase phase) {
        const QPointF at(slider->width() / 2.0, slider->height() / 2.0);
        QWheelEvent event(at, slider->mapToGlobal(at), pixels, angle, Qt::NoButton, Qt::NoModifier, phase, false);
        QApplication::sendEvent(slider, &event);
        EXPECT_TRUE(event.isAccepted());
    };
    wheel({0, 120}, {}, Qt::NoScrollPhase);
    EXPECT_EQ(slider->value(), 3);
    EXPECT_EQ(defaults.intValue(Delay::defaultsKey), 60);
    wheel({0, 0}, {0, 40}, Qt::ScrollMomentum);  // inertia: nothing, and still no page scroll
    EXPECT_EQ(slider->value(), 3);
    EXPECT_EQ(bar->value(), scrolled);
}

TEST_F(GeneralPageExportTest, RendersWithAnExportRunningALoginFailureAndThePopoverOpen) {
    fs::create_directories(configHome);
    writeFileAtomically(autostart(), "a file where the folder belongs");
    const QPalette light = QApplication::palette();
    QPalette dark = light;
    dark.setColor(QPalette::Window, QColor(36, 36, 38));
    dark.setColor(QPalette::WindowText, QColor(232, 232, 236));
    dark.setColor(QPalette::Base, QColor(28, 28, 30));
    dark.setColor(QPalette::Text, QColor(232, 232, 236));
    dark.setColor(QPalette::Button, QColor(54, 54, 58));
    dark.setColor(QPalette::ButtonText, QColor(232, 232, 236));
    const struct {
        const char* name;
        QPalette palette;
    } looks[] = {{"light", light}, {"dark", dark}};
    for (const auto& look : looks) {
        QApplication::setPalette(look.palette);
        for (const QSize size : {QSize(1080, 760), QSize(980, 680)}) {
            SCOPED_TRACE(look.name);
            window.reset();
            showWindow(size, true);
            openByRow();
            click("launchAtLoginSwitch");
            // The export's job waits until the model's work is let go on (the next settle).
            QTest::mouseClick(child("exportDiagnostics"), Qt::LeftButton);
            ASSERT_TRUE(model->isExportingDiagnostics());
            page()->scrollArea()->ensureWidgetVisible(page()->radarDelay(), 0, 200);
            QTest::mouseClick(page()->radarDelay(), Qt::LeftButton);
            QApplication::processEvents();
            QWidget* popover = page()->radarDelay()->popover();
            ASSERT_NE(popover, nullptr);
            EXPECT_EQ(popover->width(), 340);
            const QRect button(page()->radarDelay()->mapToGlobal(QPoint(0, 0)), page()->radarDelay()->size());
            EXPECT_LE(popover->geometry().bottom(), button.top()) << "the popover opens above its button";
            quenby::testing::saveRender(
                composite(*window, popover),
                QString("general-%1x%2-%3.png").arg(size.width()).arg(size.height()).arg(look.name), renders);
            page()->radarDelay()->setPresented(false);
            // The about section at the bottom, with the export running.
            QScrollBar* bar = page()->scrollArea()->verticalScrollBar();
            bar->setValue(bar->maximum());
            QApplication::processEvents();
            EXPECT_EQ(child("exportDiagnostics")->text(), "正在打包");
            quenby::testing::saveRender(
                window->grab().toImage(),
                QString("general-%1x%2-%3-about.png").arg(size.width()).arg(size.height()).arg(look.name), renders);
            settle();
            EXPECT_FALSE(model->isExportingDiagnostics());
        }
    }
    QApplication::setPalette(light);
}

TEST_F(GeneralPageUpdateTest, TheUpdateButtonChecksShowsProgressAndInstallsThePreparedUpdate) {
    auto* button = child("updateButton");
    EXPECT_EQ(child<QLabel>("updateNote")->text(), "自动检查并下载更新，准备好后由你确认安装");
    EXPECT_EQ(button->text(), "检查更新");
    ASSERT_TRUE(button->isEnabled());
    EXPECT_EQ(updates.log->userChecks, 0);

    // Check: a task on the main thread asks the framework.
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(updates.log->userChecks, 0) << "runs as a task, after the click";
    settle();
    EXPECT_EQ(updates.log->userChecks, 1);
    EXPECT_TRUE(page()->content().updateButton.showsProgress);
    EXPECT_EQ(child<QLabel>("updateNote")->text(), "正在检查更新…");

    // An update found and downloading: "查看更新进度" brings its prompt back,
    // and starts no check and no download.
    AmbrelUpdateItem found;
    found.displayVersion = "0.2.0";
    found.versionString = "2";
    model->updater()->didFindValidUpdate(found);
    settle();
    EXPECT_EQ(button->text(), "查看更新进度");
    QTest::mouseClick(button, Qt::LeftButton);
    settle();
    EXPECT_EQ(updates.log->focusRequests, 1);
    EXPECT_EQ(updates.log->userChecks, 1);
    EXPECT_TRUE(updates.driver->calls.empty()) << "nothing was ready to confirm";

    // The download failed: the button says that it downloads again, and does.
    updates.driver->onState(AmbrelUpdateState::failed, "更新准备失败：网络不可用");
    settle();
    EXPECT_EQ(button->text(), "重新下载更新");
    EXPECT_EQ(child<QLabel>("updateNote")->text(), "更新准备失败：网络不可用");
    {
        // Each look on a window built in it, as the desktop's look is followed.
        const QPalette light = QApplication::palette();
        for (const bool dark : {false, true}) {
            QApplication::setPalette(dark ? model_testing::darkDesktopPalette() : light);
            window.reset();
            showWindow({1080, 760}, true);
            openByRow();
            QScrollBar* bar = page()->scrollArea()->verticalScrollBar();
            bar->setValue(bar->maximum());
            QApplication::processEvents();
            for (const int scale : {1, 2}) {
                QImage image(window->size() * scale, QImage::Format_ARGB32_Premultiplied);
                image.setDevicePixelRatio(scale);
                window->render(&image);
                quenby::testing::saveRender(
                    image, QString("general-update-failed-%1-x%2.png").arg(dark ? "dark" : "light").arg(scale), renders);
            }
        }
        QApplication::setPalette(light);
        window.reset();
        showWindow({1080, 760}, true);
        openByRow();
        button = child("updateButton");
    }
    QTest::mouseClick(button, Qt::LeftButton);
    settle();
    EXPECT_EQ(updates.log->userChecks, 2);

    // Ready: "重启并安装更新" confirms the prepared update, even while checks are unavailable.
    updates.driver->onState(AmbrelUpdateState::readyToInstall, "更新 0.2.0 已准备好，确认后重启安装。");
    updates.framework->setCanCheck(false);
    settle();
    EXPECT_EQ(button->text(), "重启并安装更新");
    ASSERT_TRUE(button->isEnabled());
    QScrollBar* bar = page()->scrollArea()->verticalScrollBar();
    bar->setValue(bar->maximum());
    QApplication::processEvents();
    quenby::testing::saveRender(window->grab().toImage(), "general-update-ready.png", renders);
    updates.driver->confirmAnswer = true;
    QTest::mouseClick(button, Qt::LeftButton);
    settle();
    EXPECT_EQ(updates.driver->calls, std::vector<std::string>{"confirm"});
    EXPECT_EQ(updates.log->userChecks, 2);

    // A prepared update that can no longer be confirmed falls back to a check.
    updates.driver->confirmAnswer = false;
    updates.framework->setCanCheck(true);
    QTest::mouseClick(button, Qt::LeftButton);
    settle();
    EXPECT_EQ(updates.driver->calls, (std::vector<std::string>{"confirm", "confirm"}));
    EXPECT_EQ(updates.log->userChecks, 3);
}
