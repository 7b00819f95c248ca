// First-launch setup over the main window on Qt's offscreen platform: each of
// the four steps written out as a PNG (also to $AMBREL_RENDER_DIR when set)
// and checked for its texts and controls, with the flow driven through them.

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWindow>

#include <algorithm>

#include <gtest/gtest.h>

#include "QuenbyApp/ui/OffscreenApplication.h"

#include "QuenbyApp/AppModelTestSupport.h"
#include "QuenbyApp/qt/MainWindow.h"
#include "QuenbyApp/qt/OnboardingPresenter.h"
#include "QuenbyApp/window/OnboardingPreferences.h"
#include "QuenbyApp/window/kit/AmbrelConfirmationDialog.h"
#include "QuenbyApp/window/views/AgentConnectionRowView.h"
#include "QuenbyApp/window/views/OnboardingSheet.h"
#include "QuenbyCore/agents/LocalAgentError.h"

using namespace quenby;
using namespace quenby::app;
using namespace quenby::app::model_testing;

namespace {

struct NoTerminal final : AgentTerminalFlows {
    std::vector<std::string> logins;
    // Set: the desktop has no terminal to open the sign-in in.
    std::optional<std::string> failure;
    void openLogin(const LocalAgentConfiguration& c, const std::string& option) override {
        if (failure) throw LocalAgentError::unavailable(*failure);
        logins.push_back(c.id + " " + option);
    }
    AgentInstallationLaunch openInstallation(const LocalAgentConfiguration&) override { return {}; }
    AgentConnectionStatus logout(const LocalAgentConfiguration&, Timestamp now, std::stop_token) const override {
        return {AgentConnectionState::signedOut, "", now, {}, {}};
    }
};

LocalAgentConfiguration kindAgent(LocalAgentKind kind, std::string id, std::string name) {
    LocalAgentConfiguration a;
    a.id = std::move(id);
    a.kind = kind;
    a.displayName = std::move(name);
    a.executablePath = "/usr/bin/" + a.id;
    a.isAvailable = true;
    return a;
}

class OnboardingRenderTest : public AppModelFixture {
protected:
    void SetUp() override {
        quenby::testing::offscreenApplication();
        // Codex signed out (two sign-in options), Claude Code not installed
        // unless a test says otherwise.
        auto codex = kindAgent(LocalAgentKind::codexCLI, "codex-cli", "Codex CLI");
        auto claude = kindAgent(LocalAgentKind::claudeCode, "claude-code", "Claude Code");
        toolkit.agents = {codex, claude};
        toolkit.inspected["codex-cli"] = {AgentConnectionState::signedOut, "not logged in", clock.now(), {}, {}};
        toolkit.inspected["claude-code"] = {claudeState, "missing", clock.now(), {}, {}};
        trusted = false;
        terminalFlows = &terminal;
        build(std::nullopt);  // a first launch: no runtime choice yet
        run();
        window = std::make_unique<MainWindow>(*model);
        window->resize(MainWindow::kWidth, MainWindow::kHeight);
        window->show();
        settle();
    }
    void TearDown() override {
        window.reset();
        AppModelFixture::TearDown();
    }
    void settle() {
        for (int i = 0; i < 4; ++i) {
            run();
            QApplication::processEvents();
        }
    }
    OnboardingSheet* sheet() const { return window->onboarding()->sheet(); }
    OnboardingFlow* flow() const { return window->onboarding()->flow(); }
    // An ended presentation keeps no sheet (its widgets and window buffer)
    // once the deletions it posted have run.
    bool sheetReleased() const {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return sheet() == nullptr;
    }
    QString text(const char* name) const {
        auto* label = sheet()->findChild<QLabel*>(name);
        return label ? label->text() : QString();
    }
    QAbstractButton* button(const char* name) const { return sheet()->findChild<QAbstractButton*>(name); }
    bool showsText(const QString& wanted) const {
        for (auto* label : sheet()->findChildren<QLabel*>())
            if (label->isVisibleTo(sheet()) && label->text() == wanted) return true;
        return false;
    }
    // The agent rows of the step shown (the row view has no meta-object of its own).
    std::vector<AgentConnectionRowView*> rows() const {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        std::vector<AgentConnectionRowView*> found;
        for (QWidget* w : sheet()->findChildren<QWidget*>())
            if (auto* row = dynamic_cast<AgentConnectionRowView*>(w)) found.push_back(row);
        std::sort(found.begin(), found.end(), [](auto* a, auto* b) { return a->y() < b->y(); });
        return found;
    }
    AgentConnectionRowView* row(const std::string& id) const {
        for (auto* r : rows())
            if (r->row().agentID == id) return r;
        return nullptr;
    }
    // The window manager's close button: a close event from outside, to the
    // sheet's window (QWindow::close() would be the program's own close).
    void closeByWindowManager() {
        QCloseEvent close;
        QCoreApplication::sendEvent(sheet()->windowHandle(), &close);
        settle();
    }
    // After the step's fade-in has ended.
    void save(const QString& name) {
        QElapsedTimer fade;
        fade.start();
        while (fade.elapsed() < 300) QApplication::processEvents(QEventLoop::AllEvents, 20);
        quenby::testing::saveRender(sheet()->grab().toImage(), name, renders);
    }

    // What a click on `more` opened: the popup, its size and its entries,
    // looked at and closed from inside the loop it runs while open.
    struct OpenedMenu {
        QPointer<QMenu> menu;
        QSize size;
        qsizetype entries = 0;
        QImage image;
    };
    OpenedMenu click(QToolButton* more) {
        OpenedMenu opened;
        QTimer::singleShot(0, [&opened] {
            opened.menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!opened.menu) return;
            opened.size = opened.menu->size();
            opened.entries = opened.menu->actions().size();
            if (!opened.size.isEmpty()) opened.image = opened.menu->grab().toImage();
            opened.menu->close();
        });
        QTest::mouseClick(more, Qt::LeftButton);
        settle();
        return opened;
    }
    // Clicks every visible "…" of the agent step's rows: each opens its menu,
    // on screen and with entries, and a row whose menu has no entries shows
    // none (an empty menu would open unseen and take the next click).
    // Answers how many menus opened.
    int openEveryRowMenu() {
        int opened = 0;
        for (AgentConnectionRowView* r : rows()) {
            SCOPED_TRACE(r->row().agentID);
            auto* more = r->findChild<QToolButton*>("agentMoreActions");
            const bool shown = more && more->isVisibleTo(sheet());
            EXPECT_EQ(shown, !r->row().menu.empty()) << "a menu button exactly where there is a menu";
            if (!shown) continue;
            const OpenedMenu menu = click(more);
            if (!menu.menu) {
                ADD_FAILURE() << "the click opens the menu";
                continue;
            }
            EXPECT_EQ(menu.menu->parentWidget(), more);
            EXPECT_GT(menu.entries, 0);
            EXPECT_FALSE(menu.size.isEmpty()) << "the menu is on screen";
            EXPECT_EQ(QApplication::activePopupWidget(), nullptr) << "nothing is left to take the next click";
            if (!menu.image.isNull())
                quenby::testing::saveRender(
                    menu.image, QString("onboarding-menu-%1.png").arg(QString::fromStdString(r->row().agentID)),
                    renders);
            ++opened;
        }
        return opened;
    }

    AgentConnectionState claudeState = AgentConnectionState::notInstalled;
    NoTerminal terminal;
    quenby::testing::TempDir renders;
    std::unique_ptr<MainWindow> window;
};

// Claude Code signed out: its one sign-in option is the row's "登录", and it has no menu.
class OnboardingSignedOutRenderTest : public OnboardingRenderTest {
protected:
    void SetUp() override {
        claudeState = AgentConnectionState::signedOut;
        OnboardingRenderTest::SetUp();
    }
};

}  // namespace

TEST_F(OnboardingRenderTest, TheFourStepsOverTheMainWindow) {
    ASSERT_TRUE(window->isShowingOnboarding());
    ASSERT_NE(sheet(), nullptr);
    ASSERT_TRUE(sheet()->isVisible());
    EXPECT_EQ(sheet()->size(), QSize(820, 660));
    EXPECT_EQ(sheet()->parentWidget(), window.get());

    // Welcome.
    EXPECT_EQ(text("onboardingCounter"), "1 / 4");
    EXPECT_EQ(text("onboardingCaption"), "认识Ambrel");
    EXPECT_TRUE(button("onboardingQuit")->isVisible());
    EXPECT_FALSE(button("onboardingBack")->isVisible());
    EXPECT_TRUE(showsText("欢迎使用Ambrel"));
    EXPECT_TRUE(showsText("本地观察"));
    save("onboarding-1-welcome.png");

    // Permission: not granted yet.
    QTest::mouseClick(button("onboardingPrimary"), Qt::LeftButton);
    settle();
    EXPECT_EQ(OnboardingPreferences(defaults).resumeStep(), 1);
    EXPECT_EQ(text("onboardingCounter"), "2 / 4");
    EXPECT_EQ(text("onboardingHint"), "请先开启辅助功能");
    EXPECT_FALSE(button("onboardingPrimary")->isEnabled());
    ASSERT_NE(button("onboardingGrant"), nullptr);
    EXPECT_TRUE(showsText("辅助功能"));
    save("onboarding-2-permission.png");

    // Granting it from the desktop: the poll sees it and moves on by itself.
    trusted = true;
    main.advance(1);
    settle();
    EXPECT_TRUE(showsText("系统权限已就绪"));
    main.advance(0.45);
    settle();
    EXPECT_EQ(OnboardingPreferences(defaults).resumeStep(), 2);

    // Agent: both agents with their next steps.
    EXPECT_EQ(text("onboardingCaption"), "连接本地 Agent");
    EXPECT_EQ(text("onboardingHint"), "请完成所选模型服务的登录与连接验证");
    ASSERT_EQ(rows().size(), 2u);
    ASSERT_NE(row("codex-cli"), nullptr);
    ASSERT_NE(row("claude-code"), nullptr);
    EXPECT_EQ(row("codex-cli")->row().primary.title, "登录");
    EXPECT_EQ(row("claude-code")->row().primary.title, "安装并登录");
    EXPECT_EQ(row("claude-code")->row().detail, "未找到可用的本地 CLI");
    save("onboarding-3-agent.png");

    // Ready: everything in place.
    const Timestamp verified = clock.now();
    model->agents().updateLastVerifiedAt(verified, "codex-cli");
    model->agents().setConnectionStatus(
        "codex-cli", {AgentConnectionState::ready, "Verified", clock.now(), std::string("me@example.com"), {}});
    model->agents().setSelectedAgentID("codex-cli");
    model->agents().setAllowObservedContent(true);
    settle();
    EXPECT_TRUE(button("onboardingPrimary")->isEnabled());
    QTest::mouseClick(button("onboardingPrimary"), Qt::LeftButton);
    settle();
    EXPECT_EQ(text("onboardingCaption"), "准备完成");
    EXPECT_TRUE(showsText("已连接 Codex CLI"));
    save("onboarding-4-ready.png");

    // "开始使用" switches the runtime on and ends setup.
    QTest::mouseClick(button("onboardingPrimary"), Qt::LeftButton);
    settle();
    EXPECT_TRUE(runtime->isEnabled());
    EXPECT_TRUE(sheetReleased());
    EXPECT_FALSE(window->isShowingOnboarding());
    EXPECT_TRUE(OnboardingPreferences(defaults).completed());
    EXPECT_EQ(OnboardingPreferences(defaults).resumeStep(), 0);
}

TEST_F(OnboardingRenderTest, ADeviceCodeSignInWaitsForTheDialog) {
    flow()->setStep(2);
    settle();
    ASSERT_EQ(rows().size(), 2u);
    ASSERT_NE(row("codex-cli"), nullptr);
    // Codex's second option is a device-code sign-in.
    const auto menu = row("codex-cli")->row().menu;
    ASSERT_EQ(menu.size(), 2u);
    flow()->requestDeviceLogin("codex-cli", menu[1].command->loginOption->id);
    settle();
    kit::AmbrelConfirmationDialog* dialog = sheet()->deviceLoginDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->findChild<QLabel*>("confirmationTitle")->text(), "设备码在网页中输入");
    EXPECT_TRUE(terminal.logins.empty());
    EXPECT_TRUE(dialog->cancelButton()->isDefault());
    ASSERT_EQ(dialog->confirmButton()->text(), "打开终端");
    dialog->confirmButton()->click();
    settle();
    EXPECT_EQ(terminal.logins, std::vector<std::string>{"codex-cli device-code"});
    EXPECT_EQ(sheet()->deviceLoginDialog(), nullptr);

    // Escape cancels: nothing more opens, and the request is gone.
    flow()->requestDeviceLogin("codex-cli", menu[1].command->loginOption->id);
    settle();
    ASSERT_NE(sheet()->deviceLoginDialog(), nullptr);
    QTest::keyClick(sheet()->deviceLoginDialog(), Qt::Key_Escape);
    settle();
    EXPECT_EQ(sheet()->deviceLoginDialog(), nullptr);
    EXPECT_FALSE(flow()->pendingDeviceLogin());
    EXPECT_EQ(terminal.logins.size(), 1u);
}

TEST_F(OnboardingRenderTest, QuittingFromTheWelcomeStepKeepsItForNextTime) {
    std::vector<int> quits;
    model->setTerminationRequester([&](int attempts) { quits.push_back(attempts); });
    QTest::mouseClick(button("onboardingQuit"), Qt::LeftButton);
    settle();
    EXPECT_TRUE(sheetReleased());
    main.advance(0.15);
    EXPECT_EQ(quits, std::vector<int>{30});
    EXPECT_EQ(OnboardingPreferences(defaults).resumeStep(), 0);
    EXPECT_FALSE(OnboardingPreferences(defaults).completed());
}

// The window's close button puts setup away unfinished: no quit, the stored
// step kept, and the general page's rerun brings it back.
TEST_F(OnboardingRenderTest, TheCloseButtonPutsSetupAwayUnfinished) {
    std::vector<int> quits;
    model->setTerminationRequester([&](int attempts) { quits.push_back(attempts); });
    flow()->setStep(2);
    settle();
    ASSERT_NE(sheet()->windowHandle(), nullptr);
    closeByWindowManager();
    EXPECT_TRUE(sheetReleased());
    EXPECT_FALSE(window->onboarding()->isPresented());
    main.advance(1);
    settle();
    EXPECT_TRUE(quits.empty());
    EXPECT_FALSE(OnboardingPreferences(defaults).completed());
    EXPECT_EQ(OnboardingPreferences(defaults).resumeStep(), 2);
    EXPECT_TRUE(window->isVisible());

    window->rerunOnboarding();
    settle();
    ASSERT_TRUE(window->onboarding()->isPresented());
    EXPECT_EQ(text("onboardingCounter"), "1 / 4");
}

// The welcome tiles' details take at most two lines, also on a tile narrow
// enough to wrap them further (a larger text would); the tooltip keeps the
// whole text.
TEST_F(OnboardingRenderTest, TheWelcomeTilesDetailsTakeAtMostTwoLines) {
    for (const int tileWidth : {0, 96}) {
        SCOPED_TRACE(tileWidth);
        const auto details = sheet()->findChildren<QLabel*>("onboardingPromiseDetail");
        ASSERT_EQ(details.size(), 3);
        if (tileWidth) details.front()->parentWidget()->setFixedWidth(tileWidth);
        settle();
        for (QLabel* detail : details) {
            SCOPED_TRACE(detail->text().toStdString());
            const int line = QFontMetrics(detail->font()).lineSpacing();
            EXPECT_LE(detail->height(), 2 * line);
            EXPECT_GE(detail->height(), line);
            EXPECT_TRUE(detail->toolTip().contains(detail->text()));
        }
        if (tileWidth) {
            QLabel* narrow = details.front();
            EXPECT_GT(narrow->heightForWidth(narrow->width()), 2 * QFontMetrics(narrow->font()).lineSpacing())
                << "the narrow tile wraps its detail to more lines";
        }
        save(QString("onboarding-1-welcome-tile-%1.png").arg(tileWidth));
    }
}

// What an action taken in the sheet came to shows in the sheet, under the
// rows that asked, not only in the window's banner behind it; an error that
// stood before the sheet acted is not shown as its result.
TEST_F(OnboardingRenderTest, AnActionsResultShowsInTheSheetWhereItWasTaken) {
    model->showErrorMessage("记录写入失败");
    flow()->setStep(2);
    settle();
    auto* result = sheet()->findChild<QLabel*>("onboardingActionResult");
    ASSERT_NE(result, nullptr);
    EXPECT_FALSE(result->isVisibleTo(sheet()));

    terminal.failure = "没有找到可用的终端程序，无法打开登录流程。";
    ASSERT_NE(row("codex-cli"), nullptr);
    auto* signIn = row("codex-cli")->findChild<QAbstractButton*>("agentPrimaryAction");
    ASSERT_NE(signIn, nullptr);
    ASSERT_EQ(signIn->text(), "登录");
    QTest::mouseClick(signIn, Qt::LeftButton);
    settle();
    result = sheet()->findChild<QLabel*>("onboardingActionResult");
    ASSERT_NE(result, nullptr);
    EXPECT_TRUE(result->isVisibleTo(sheet()));
    EXPECT_EQ(result->text(), "没有找到可用的终端程序，无法打开登录流程。");
    save("onboarding-3-agent-action-result.png");

    // Back on another step the result stays with the step it belongs to.
    flow()->setStep(1);
    settle();
    result = sheet()->findChild<QLabel*>("onboardingActionResult");
    EXPECT_TRUE(!result || !result->isVisibleTo(sheet()));
}

// The installation menu of a Claude Code that is not installed and Codex's
// sign-in menu both open on their "…".
TEST_F(OnboardingRenderTest, EveryRowMenuOpensOnItsButton) {
    flow()->setStep(2);
    settle();
    ASSERT_EQ(rows().size(), 2u);
    EXPECT_EQ(openEveryRowMenu(), 2);
}

// A row without menu entries shows no "…": an empty menu would open
// unseen and take the click meant for "继续".
TEST_F(OnboardingSignedOutRenderTest, ARowWithoutMenuEntriesHasNoMenuButton) {
    flow()->setStep(2);
    settle();
    ASSERT_EQ(rows().size(), 2u);
    ASSERT_NE(row("claude-code"), nullptr);
    EXPECT_TRUE(row("claude-code")->row().menu.empty());
    save("onboarding-3-agent-signed-out.png");
    EXPECT_EQ(openEveryRowMenu(), 1) << "Codex's sign-in menu";
    // One click goes back a step.
    QTest::mouseClick(button("onboardingBack"), Qt::LeftButton);
    settle();
    EXPECT_EQ(text("onboardingCounter"), "2 / 4");
}

// A rerun closed on its last step leaves setup finished: the window's next
// appearance shows no sheet. A quit during a rerun still brings it back.
TEST_F(OnboardingRenderTest, ClosingARerunLeavesSetupFinished) {
    OnboardingPreferences(defaults).markCompleted();
    sheet()->hide();
    settle();
    window->rerunOnboarding();
    settle();
    ASSERT_TRUE(window->onboarding()->isPresented());
    for (int step = 1; step <= 3; ++step) flow()->setStep(step);
    settle();
    EXPECT_EQ(text("onboardingCounter"), "4 / 4");
    save("onboarding-rerun-ready.png");
    closeByWindowManager();
    EXPECT_FALSE(window->onboarding()->isPresented());
    EXPECT_TRUE(OnboardingPreferences(defaults).completed());
    EXPECT_EQ(OnboardingPreferences(defaults).resumeStep(), 0);

    // The window shown again, as a later launch shows it: no sheet.
    window->hide();
    settle();
    window->show();
    settle();
    EXPECT_FALSE(window->isShowingOnboarding());
    EXPECT_FALSE(window->onboarding()->isPresented());
    quenby::testing::saveRender(window->grab().toImage(), "onboarding-rerun-closed.png", renders);

    // A quit closes the sheet as well, but keeps the rerun's step to resume it.
    window->rerunOnboarding();
    settle();
    flow()->setStep(2);
    sheet()->close();
    settle();
    EXPECT_EQ(OnboardingPreferences(defaults).resumeStep(), 2);
}

// In cloud mode the ready step's service row is the cloud account's, with its own readiness.
class OnboardingCloudRenderTest : public OnboardingRenderTest {
protected:
    void SetUp() override {
        withCloud = true;
        cloud.snap = CloudAccountSnapshot::empty();
        cloud.snap.mode = ModelExecutionMode::cloud;
        cloud.snap.endpoint = "https://cloud.example.com";
        cloud.snap.isSignedIn = true;
        OnboardingRenderTest::SetUp();
    }
};

TEST_F(OnboardingCloudRenderTest, TheReadyStepShowsTheCloudAccountsReadiness) {
    flow()->setStep(3);
    settle();
    EXPECT_TRUE(showsText("Ambrel云服务"));
    EXPECT_TRUE(showsText("云服务状态待确认"));
    EXPECT_FALSE(showsText("本地 Agent"));
    EXPECT_FALSE(showsText("尚未选择 Agent"));
    save("onboarding-4-ready-cloud.png");
}
