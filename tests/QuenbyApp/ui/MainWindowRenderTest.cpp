// The main window on Qt's offscreen platform over a model with three fake
// agents in different states: written out as PNG files (also to
// $AMBREL_RENDER_DIR when set, for people to look at) and checked for its
// size, fonts, sidebar, rows and the wiring of its controls.

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFontInfo>
#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include <algorithm>

#include <gtest/gtest.h>

#include "AmbrelKit/panel/AmbrelWrappingLabel.h"
#include "QuenbyApp/ui/MainWindowFixture.h"

#include "QuenbyApp/AppModelTestSupport.h"
#include "QuenbyApp/qt/MainWindow.h"
#include "QuenbyApp/qt/OnboardingPresenter.h"
#include "QuenbyApp/window/AmbrelTransition.h"
#include "QuenbyApp/window/LocalApplicationIdentityResolver.h"
#include "QuenbyApp/window/kit/AmbrelAnimationClock.h"
#include "QuenbyApp/window/kit/AmbrelBrandOrb.h"
#include "QuenbyApp/window/kit/AmbrelConfirmationDialog.h"
#include "QuenbyApp/window/kit/AmbrelCrossFade.h"
#include "QuenbyApp/window/kit/AmbrelElidedLabel.h"
#include "QuenbyApp/window/kit/AmbrelKitStyle.h"
#include "QuenbyApp/window/kit/AmbrelMenuIcon.h"
#include "QuenbyApp/window/kit/LocalApplicationIconView.h"
#include "QuenbyApp/window/kit/LocalApplicationLabelView.h"
#include "QuenbyApp/window/views/AgentConnectionRowView.h"
#include "QuenbyApp/window/views/AgentSettingsPage.h"
#include "QuenbyApp/window/views/AmbrelSidebar.h"
#include "QuenbyApp/window/views/OnboardingSheet.h"

using namespace quenby;
using namespace quenby::app;
using namespace quenby::app::model_testing;

namespace {

LocalAgentConfiguration kindAgent(LocalAgentKind kind, std::string id, std::string name, bool available) {
    LocalAgentConfiguration a;
    a.id = std::move(id);
    a.kind = kind;
    a.displayName = std::move(name);
    a.executablePath = available ? "/usr/bin/" + a.id : "";
    a.isAvailable = available;
    return a;
}

class MainWindowRenderTest : public MainWindowFixture<AppModelFixture> {
protected:
    void SetUp() override {
        quenby::testing::offscreenApplication();
        // A ready, chosen Codex with consent; Claude Code not installed; a
        // custom agent whose last test failed.
        auto codex = kindAgent(LocalAgentKind::codexCLI, "codex-cli", "Codex CLI", true);
        codex.lastVerifiedAt = Timestamp::fromWholeUnixSeconds(clock.now().wholeUnixSeconds() - 3600);
        auto claude = kindAgent(LocalAgentKind::claudeCode, "claude-code", "Claude Code", false);
        auto custom = kindAgent(LocalAgentKind::customCLI, "my-agent", "My Agent", true);
        toolkit.agents = {codex, claude};
        toolkit.inspected["claude-code"] = {AgentConnectionState::notInstalled, "missing", clock.now(), {}, {}};
        toolkit.inspected["my-agent"] = {AgentConnectionState::failed, "boom", clock.now(), {}, {}};
        toolkit.inspected["codex-cli"] = {AgentConnectionState::needsVerification, "login present", clock.now(),
                                          std::string("me@example.com"), {}};
        AgentBindingSettings settings;
        settings.agents = {codex, claude, custom};
        settings.selectedAgentID = "codex-cli";
        settings.allowObservedContent = true;
        saveAgents(settings);
        build();
        run();
        openWindow();
    }
    // Shows the window over the model, on the agent page; `opened` is what it showed first.
    void openWindow() {
        // A first launch presents setup over the window; these tests look at the page behind it.
        showWindow({MainWindow::kWidth, MainWindow::kHeight}, true);
        opened = window->selection();
        window->select(AmbrelDestination::agent);
        settle();
    }
    AgentSettingsPage* page() const { return window->agentPage(); }
    AgentConnectionRowView* row(const std::string& id) const {
        for (auto* r : page()->rowViews())
            if (r->row().agentID == id) return r;
        return nullptr;
    }
    template <class T>
    T* child(QWidget* parent, const char* name) const {
        return parent->findChild<T*>(name);
    }

    std::optional<AmbrelDestination> opened;  // what the window showed first
};

}  // namespace

TEST_F(MainWindowRenderTest, AgentPageShowsThreeAgentsInTheirStates) {
    EXPECT_EQ(window->size(), QSize(1080, 760));
    quenby::testing::saveRender(window->grab().toImage(), "main-window-agents.png", renders);

    // The window opened on the first destination of the sidebar's order, never on Agent.
    EXPECT_EQ(opened, AmbrelDestination::home);
    // Only destinations with a page are listed.
    EXPECT_EQ(window->selection(), AmbrelDestination::agent);
    EXPECT_NE(window->sidebar()->rowButton(AmbrelDestination::agent), nullptr);
    EXPECT_NE(window->sidebar()->rowButton(AmbrelDestination::home), nullptr);
    EXPECT_EQ(window->sidebar()->rowButton(AmbrelDestination::connectors), nullptr);
    EXPECT_EQ(window->currentPage(), page());

    ASSERT_EQ(page()->rowViews().size(), 3u);
    struct Expected {
        const char* id;
        const char* badge;
        const char* primary;
        bool selected;
    } expected[] = {
        {"codex-cli", "已连接", nullptr, true},
        {"claude-code", "未安装", nullptr, false},  // the installation flow is not wired yet
        {"my-agent", "失败", "重试", false},
    };
    for (const auto& e : expected) {
        SCOPED_TRACE(e.id);
        AgentConnectionRowView* r = row(e.id);
        ASSERT_NE(r, nullptr);
        auto* badge = r->findChild<QWidget*>("agentBadge");
        ASSERT_NE(badge, nullptr);
        EXPECT_EQ(badge->accessibleName(), e.badge);
        auto* primary = r->findChild<QAbstractButton*>("agentPrimaryAction");
        EXPECT_EQ(primary ? primary->text().toStdString() : std::string(), e.primary ? e.primary : "");
        EXPECT_EQ(r->row().selected, e.selected);
        // Rows fit the page without clipping their controls.
        auto* more = r->findChild<QWidget*>("agentMoreActions");
        ASSERT_NE(more, nullptr);
        EXPECT_LE(more->mapTo(window.get(), QPoint(more->width(), 0)).x(), window->width() - 24);
        // What a screen reader reads as a description is Chinese (a widget
        // without one reads its tool tip, the program's own name).
        QList<QWidget*> described = r->findChildren<QWidget*>();
        described.prepend(r);
        for (QWidget* w : described) {
            QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(w);
            if (!accessible) continue;
            const QString text = accessible->text(QAccessible::Description);
            const bool han = std::any_of(text.begin(), text.end(), [](QChar c) {
                return c.unicode() >= 0x4E00 && c.unicode() <= 0x9FFF;
            });
            EXPECT_TRUE(text.isEmpty() || han) << w->metaObject()->className() << ": " << text.toStdString();
        }
        EXPECT_FALSE(QAccessible::queryAccessibleInterface(r)->text(QAccessible::Description).isEmpty());
    }
    EXPECT_EQ(row("codex-cli")->row().accountLabel, "me@example.com");

    // All text is set in Noto Sans CJK SC.
    for (auto* label : window->findChildren<QLabel*>())
        EXPECT_EQ(QFontInfo(label->font()).family(), "Noto Sans CJK SC") << label->text().toStdString();

    auto* summarize = child<QAbstractButton>(page(), "summarizeButton");
    ASSERT_NE(summarize, nullptr);
    EXPECT_TRUE(summarize->isEnabled());
    auto* sharing = child<QAbstractButton>(page(), "sharingSwitch");
    ASSERT_NE(sharing, nullptr);
    EXPECT_TRUE(sharing->isChecked());
    EXPECT_TRUE(sharing->isEnabled());
    EXPECT_FALSE(child<QWidget>(window.get(), "errorBanner")->isVisible());
}

TEST_F(MainWindowRenderTest, ControlsCallTheModel) {
    // "重试" runs the connection test of that agent.
    const int testsBefore = toolkit.tests;
    auto* retry = row("my-agent")->findChild<QAbstractButton*>("agentPrimaryAction");
    ASSERT_NE(retry, nullptr);
    QTest::mouseClick(retry, Qt::LeftButton);
    settle();
    EXPECT_EQ(toolkit.tests, testsBefore + 1);
    EXPECT_EQ(row("my-agent")->row().badge->text, "已连接");

    // The selection control of a ready agent chooses it; consent does not follow.
    auto* select = row("my-agent")->findChild<QAbstractButton*>("selectAgent");
    ASSERT_TRUE(select->isEnabled());
    QTest::mouseClick(select, Qt::LeftButton);
    settle();
    EXPECT_EQ(model->agents().agentSettings().selectedAgentID, std::optional<std::string>("my-agent"));
    EXPECT_FALSE(model->agents().agentSettings().allowObservedContent);
    auto* sharing = child<QAbstractButton>(page(), "sharingSwitch");
    EXPECT_FALSE(sharing->isChecked());
    EXPECT_FALSE(child<QAbstractButton>(page(), "summarizeButton")->isEnabled());

    // The sharing switch gives consent for the new agent.
    QTest::mouseClick(sharing, Qt::LeftButton);
    settle();
    EXPECT_TRUE(model->agents().agentSettings().allowObservedContent);
    EXPECT_TRUE(sharing->isChecked());

    // The run switch: the change of agent switched it off with the consent.
    auto* runtimeSwitch = child<QAbstractButton>(page(), "runtimeSwitch");
    ASSERT_FALSE(model->runtimeEnabled());
    EXPECT_FALSE(runtimeSwitch->isChecked());
    QTest::mouseClick(runtimeSwitch, Qt::LeftButton);
    settle();
    EXPECT_TRUE(model->runtimeEnabled());
    EXPECT_TRUE(runtimeSwitch->isChecked());
    EXPECT_TRUE(child<QAbstractButton>(page(), "summarizeButton")->isEnabled());
}

TEST_F(MainWindowRenderTest, ClickOnADestinationChangesThePage) {
    QPointer<QLabel> general;
    window->setPage(AmbrelDestination::general, [&general](QWidget* parent) {
        general = new QLabel("通用页", parent);
        return general.data();
    });
    QApplication::processEvents();  // lays the new sidebar out
    auto* generalRow = window->sidebar()->rowButton(AmbrelDestination::general);
    auto* agentRow = window->sidebar()->rowButton(AmbrelDestination::agent);
    ASSERT_NE(generalRow, nullptr);
    ASSERT_NE(agentRow, nullptr);
    // Sidebar order: Agent before 通用.
    EXPECT_LT(agentRow->y(), generalRow->y());

    QTest::mouseClick(generalRow, Qt::LeftButton);
    EXPECT_EQ(window->selection(), AmbrelDestination::general);
    EXPECT_EQ(window->currentPage(), general.data());
    EXPECT_TRUE(generalRow->isChecked());
    EXPECT_FALSE(agentRow->isChecked());

    QPointer<QWidget> generalPage = window->currentPage();
    QTest::mouseClick(agentRow, Qt::LeftButton);
    EXPECT_EQ(window->currentPage(), page());
    QPointer<QWidget> agentPage = window->currentPage();
    QTest::mouseClick(agentRow, Qt::LeftButton);  // a second click keeps it selected
    EXPECT_TRUE(agentRow->isChecked());
    EXPECT_EQ(window->currentPage(), agentPage.data()) << "the shown page is not rebuilt";

    // Each selection builds its page anew; the page left behind goes.
    QTest::mouseClick(generalRow, Qt::LeftButton);
    QTest::mouseClick(agentRow, Qt::LeftButton);
    EXPECT_NE(window->currentPage(), agentPage.data());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(agentPage.isNull());
    EXPECT_TRUE(generalPage.isNull());
}

// On a screen smaller than the window's minimum (offscreen: 800 x 800, as a
// 1440 x 900 screen at scale 2 is 720 x 450), the window fits the screen's
// area with its title bar on it, and its page scrolls instead of being cut.
TEST_F(MainWindowRenderTest, ASmallScreenGetsAWindowThatFitsAndScrolls) {
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_TRUE(screen);
    const QRect area = screen->availableGeometry();
    ASSERT_LT(area.width(), MainWindow::kMinimumWidth);
    window->hide();
    window->fitScreen(screen, true);
    window->show();
    settle();
    EXPECT_LE(window->minimumWidth(), area.width());
    EXPECT_LE(window->minimumHeight(), area.height());
    // The frame, title bar included, lies on the screen.
    EXPECT_TRUE(area.contains(window->frameGeometry()));
    EXPECT_GE(window->frameGeometry().top(), area.top());
    auto* scroll = window->findChild<QScrollArea*>("pageScroll");
    ASSERT_TRUE(scroll);
    // The page keeps its minimum width; the sidebar is whole on the left.
    QWidget* content = scroll->widget();
    EXPECT_GE(content->width(), content->minimumSizeHint().width());
    if (content->minimumSizeHint().width() > scroll->viewport()->width()) {
        EXPECT_GT(scroll->horizontalScrollBar()->maximum(), 0);
    }
    EXPECT_EQ(window->sidebar()->mapTo(window.get(), QPoint(0, 0)).x(), 0);
}

TEST_F(MainWindowRenderTest, SelectionEasesOutAndThePageCrossFades) {
    // The set-up's fade into the agent page ends on the real clock first.
    QWidget* pages = window->currentPage()->parentWidget();
    for (int i = 0; i < 100 && kit::AmbrelCrossFade::running(pages); ++i) QTest::qWait(10);
    double now = 100;
    kit::setAnimationClock([&now] { return now; });
    QPointer<QLabel> general;
    window->setPage(AmbrelDestination::general, [&general](QWidget* parent) {
        general = new QLabel("通用页", parent);
        general->setFont(kit::font(20));
        general->setAlignment(Qt::AlignCenter);
        return general.data();
    });
    QApplication::processEvents();
    AmbrelSidebar* sidebar = window->sidebar();
    EXPECT_EQ(sidebar->selectionLevel(AmbrelDestination::agent), 1);
    EXPECT_EQ(sidebar->selectionLevel(AmbrelDestination::general), 0);
    QWidget* host = window->currentPage()->parentWidget();  // the detail column's page stack
    EXPECT_EQ(kit::AmbrelCrossFade::running(host), nullptr) << "a page added off to the side does not fade";

    QTest::mouseClick(sidebar->rowButton(AmbrelDestination::general), Qt::LeftButton);
    EXPECT_EQ(window->currentPage(), general.data()) << "the selection itself changes at once";
    EXPECT_EQ(sidebar->selectionLevel(AmbrelDestination::general), 0);
    EXPECT_EQ(sidebar->selectionLevel(AmbrelDestination::agent), 1);
    QPointer<kit::AmbrelCrossFade> fade = kit::AmbrelCrossFade::running(host);
    ASSERT_NE(fade, nullptr);
    EXPECT_EQ(fade->opacity(), 1);
    EXPECT_EQ(fade->geometry(), host->rect());

    now += 0.07;
    const double eased = ambrelEase(AmbrelEasing::easeOut, 0.5);
    EXPECT_NEAR(sidebar->selectionLevel(AmbrelDestination::general), eased, 1e-9);
    EXPECT_NEAR(sidebar->selectionLevel(AmbrelDestination::agent), 1 - eased, 1e-9);
    EXPECT_NEAR(fade->opacity(), 0.5, 1e-6);
    quenby::testing::saveRender(window->grab().toImage(), "main-window-switching.png", renders);

    now += 0.071;  // just past the end, whatever the rounding of the sums
    EXPECT_EQ(sidebar->selectionLevel(AmbrelDestination::general), 1);
    EXPECT_EQ(sidebar->selectionLevel(AmbrelDestination::agent), 0);
    EXPECT_EQ(fade->opacity(), 0);
    // The finished fade leaves the new page alone on its next frame.
    QElapsedTimer limit;
    limit.start();
    while (kit::AmbrelCrossFade::running(host) && limit.elapsed() < 5000)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(kit::AmbrelCrossFade::running(host), nullptr);
    EXPECT_TRUE(!fade || fade->isHidden());
    quenby::testing::saveRender(window->grab().toImage(), "main-window-general.png", renders);

    // A second change before the first has ended replaces the running fade.
    QTest::mouseClick(sidebar->rowButton(AmbrelDestination::agent), Qt::LeftButton);
    now += 0.05;
    QTest::mouseClick(sidebar->rowButton(AmbrelDestination::general), Qt::LeftButton);
    int fades = 0;
    for (QObject* child : host->children()) fades += child->objectName() == "ambrelCrossFade" && child->isWidgetType();
    EXPECT_EQ(fades, 1);
    const double partway = sidebar->selectionLevel(AmbrelDestination::general);
    EXPECT_GT(partway, 0);
    EXPECT_LT(partway, 1) << "the row eases back from where it was";
    kit::setAnimationClock({});
}

TEST_F(MainWindowRenderTest, StatusCardAndOnboardingKeys) {
    auto* card = child<QWidget>(window.get(), "sidebarStatus");
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->accessibleName().toStdString(), "Ambrel" + model->statusLabel());
    // A first launch asks for setup; completing it is remembered.
    EXPECT_TRUE(window->isShowingOnboarding());
    window->completeOnboarding();
    EXPECT_FALSE(window->isShowingOnboarding());
    window->hide();
    window->show();
    EXPECT_FALSE(window->isShowingOnboarding());
    window->rerunOnboarding();
    EXPECT_TRUE(window->isShowingOnboarding());
    EXPECT_EQ(defaults.boolValue("ambrel.onboardingCompleted"), true);
}

TEST_F(MainWindowRenderTest, AFailedTestShowsTheErrorBannerOverThePage) {
    toolkit.reply = "I cannot help with that.";  // not the marker: the test fails
    auto* retry = row("my-agent")->findChild<QAbstractButton*>("agentPrimaryAction");
    ASSERT_NE(retry, nullptr);
    QTest::mouseClick(retry, Qt::LeftButton);
    settle();
    ASSERT_TRUE(model->errorMessage());
    auto* banner = child<QWidget>(window.get(), "errorBanner");
    EXPECT_TRUE(banner->isVisible());
    EXPECT_EQ(child<QLabel>(window.get(), "errorMessage")->text().toStdString(), *model->errorMessage());
    EXPECT_EQ(row("my-agent")->row().badge->text, "失败");
    EXPECT_LT(banner->geometry().bottom(), page()->mapTo(banner->parentWidget(), QPoint(0, 0)).y() + 1);
    quenby::testing::saveRender(window->grab().toImage(), "main-window-error.png", renders);

    // A later passing test clears the message and the banner.
    toolkit.reply = LocalAgentAuthentication::syntheticMarker;
    QTest::mouseClick(row("my-agent")->findChild<QAbstractButton*>("agentPrimaryAction"), Qt::LeftButton);
    settle();
    EXPECT_FALSE(banner->isVisible());
}

TEST_F(MainWindowRenderTest, AFullDiskShowsItsNoticeUntilAWriteWorks) {
    capture.onWriteFailureChange(CaptureWriteFailure::diskFull,
                                 "write /home/me/.local/share/Quenby/event-stream/segments/2025-03-04T09-50-00Z/"
                                 "events.jsonl: No space left on device");
    settle();
    auto* banner = child<QWidget>(window.get(), "errorBanner");
    EXPECT_TRUE(banner->isVisible());
    auto* message = child<kit::AmbrelElidedLabel>(window.get(), "errorMessage");
    EXPECT_EQ(message->fullText().toStdString(), "磁盘已满，新的活动暂未记录。释放空间后会自动继续。");
    EXPECT_EQ(message->text(), message->fullText()) << "whole on one line";
    quenby::testing::saveRender(window->grab().toImage(), "main-window-disk-full.png", renders);

    capture.onWriteFailureChange(std::nullopt, "");
    settle();
    EXPECT_FALSE(banner->isVisible());
}

TEST(BrandOrbRender, StillArtworkIsARoundPaleMarkOnAClearGround) {
    quenby::testing::offscreenApplication();
    quenby::testing::TempDir dir;
    for (int size : {42, 168}) {
        const QImage orb = kit::AmbrelBrandOrb::render(size);
        quenby::testing::saveRender(orb, QString("brand-orb-%1.png").arg(size), dir);
        EXPECT_EQ(orb.size(), QSize(size, size));
        EXPECT_EQ(qAlpha(orb.pixel(0, 0)), 0) << "the corners stay clear";
        const QColor centre = orb.pixelColor(size / 2, size / 2);
        EXPECT_EQ(centre.alpha(), 255);
        EXPECT_GT(centre.lightness(), 150) << "the body is pale";
    }
}

TEST(LocalApplicationViewsRender, LabelLeavesNoGapWithoutAnImageAndTellsItsIdentifier) {
    quenby::testing::offscreenApplication();
    LocalApplicationIdentityResolver resolver(platform::DesktopEntryIndex({{"org.example.Tool", "Tool", "", "工具", ""}}));
    const QFont font = kit::font(12);
    kit::LocalApplicationLabelView bare("org.example.Tool", 13, font, false, nullptr, &resolver);
    kit::LocalApplicationLabelView withSymbol("org.example.Tool", 13, font, true, nullptr, &resolver);
    EXPECT_EQ(bare.sizeHint().width(), QFontMetrics(font).horizontalAdvance("工具") + 1);
    EXPECT_EQ(withSymbol.sizeHint().width(), bare.sizeHint().width() + 13 + 5);
    bare.grab();
    EXPECT_EQ(bare.toolTip(), "org.example.Tool");
    kit::LocalApplicationLabelView unknown(" Report Builder ", 13, font, true, nullptr, &resolver);
    unknown.grab();
    EXPECT_EQ(unknown.toolTip(), " Report Builder ") << "the caller's text, untrimmed";

    kit::LocalApplicationIconView icon(40);
    icon.setResolver(&resolver);
    icon.set("", "terminal.fill");
    icon.grab();
    EXPECT_FALSE(icon.showsApplicationIcon());
    EXPECT_EQ(icon.toolTip(), "未知应用");
}

TEST(LocalApplicationViewsRender, MenuGlyphIsDrawnInTheGivenColour) {
    quenby::testing::offscreenApplication();
    const QImage glyph = kit::AmbrelMenuIcon::image(Qt::black, 18, 2.0);
    EXPECT_EQ(glyph.size(), QSize(36, 36));
    EXPECT_EQ(qAlpha(glyph.pixel(0, 0)), 0);
    // The horizontal orbit passes through its leftmost point, 0.09 × 18 from the edge.
    EXPECT_GT(qAlpha(glyph.pixel(qRound(0.09 * 36), 18)), 128);
}

// A wrapping label in a narrow column: a name without spaces, a path and a
// sentence each go on below rather than past the column's edge, and the label
// is as tall as the lines they take.
TEST(WrappingLabelRender, AWordLongerThanTheRoomContinuesOnTheNextLine) {
    quenby::testing::offscreenApplication();
    const struct {
        const char* name;
        QString text;
    } cases[] = {{"name without spaces", "办公室工作站" + QString(120, 'W')},
                 {"path", "无法写入 /home/someone/" + QString(90, 'd') + "/memory.md：权限不足"},
                 {"sentence", QString("一段可以在字与字之间换行的说明文字。").repeated(8)}};
    const QFont font = kit::font(13, QFont::DemiBold);
    const QFontMetrics metrics(font);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget column;
        column.setFixedWidth(240);
        auto* layout = new QVBoxLayout(&column);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* label = new ambrel::AmbrelWrappingLabel(c.text, font, Qt::black, &column);
        layout->addWidget(label);
        layout->addStretch(1);
        column.resize(240, 800);
        column.show();
        QApplication::processEvents();
        EXPECT_EQ(label->width(), 240) << "it never widens the column";
        const int lines = (metrics.horizontalAdvance(c.text) + 239) / 240;
        EXPECT_GE(label->height(), lines * metrics.height()) << "tall enough for every line";
        // Ink on its last line: the text's end is drawn, not cut away.
        const QImage image = label->grab().toImage();
        const int lastLine = label->height() - metrics.height() / 2 - 1;
        bool ink = false;
        for (int x = 0; x < image.width() && !ink; ++x)
            ink = image.pixelColor(x * image.devicePixelRatio(), lastLine * image.devicePixelRatio()).lightness() < 128;
        EXPECT_TRUE(ink);
    }
}

TEST(PageCanvasRender, APageDrawsTheBackdropOnlyWhereNoWindowDrawsIt) {
    quenby::testing::offscreenApplication();
    for (bool windowDrawsBackdrop : {false, true}) {
        SCOPED_TRACE(windowDrawsBackdrop);
        QWidget window;
        if (windowDrawsBackdrop) window.setProperty(kit::kBackdropPresentProperty, true);
        auto* host = new QWidget(&window);  // the flag holds for everything inside
        auto* page = new AgentSettingsPage({}, host);
        page->resize(800, 700);
        EXPECT_EQ(kit::backdropPresent(page), windowDrawsBackdrop);
        // Drawn without the window background that a grab would lay under it.
        QImage image(page->size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        page->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        // A corner of the page with no card and no scroll bar on it.
        EXPECT_EQ(qAlpha(image.pixel(3, image.height() - 3)), windowDrawsBackdrop ? 0 : 255);
    }
    // A window of its own does not inherit the flag of the window that opened it.
    QWidget main;
    main.setProperty(kit::kBackdropPresentProperty, true);
    QWidget sheet(&main, Qt::Dialog);
    EXPECT_FALSE(kit::backdropPresent(&sheet));
}

TEST_F(MainWindowRenderTest, SidebarEdgeResizesWithinItsBounds) {
    AmbrelSidebar* sidebar = window->sidebar();
    ASSERT_EQ(sidebar->width(), AmbrelSidebar::kIdealWidth);
    const auto send = [sidebar](QEvent::Type type, int x, Qt::MouseButtons buttons) {
        const QPointF at(x, 300);
        QMouseEvent event(type, at, sidebar->mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                          buttons, Qt::NoModifier);
        QApplication::sendEvent(sidebar, &event);
    };
    // A press away from the edge resizes nothing.
    send(QEvent::MouseButtonPress, 100, Qt::LeftButton);
    send(QEvent::MouseMove, 130, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, 130, Qt::NoButton);
    EXPECT_EQ(sidebar->width(), 210);

    struct Step {
        int to;
        int width;
    } steps[] = {{227, 228}, {400, AmbrelSidebar::kMaximumWidth}, {20, AmbrelSidebar::kMinimumWidth}, {199, 200}};
    send(QEvent::MouseButtonPress, 209, Qt::LeftButton);  // one inside the edge
    for (const auto& step : steps) {
        send(QEvent::MouseMove, step.to, Qt::LeftButton);
        QApplication::processEvents();
        EXPECT_EQ(sidebar->width(), step.width) << step.to;
    }
    send(QEvent::MouseButtonRelease, 199, Qt::NoButton);
    send(QEvent::MouseMove, 150, Qt::NoButton);
    EXPECT_EQ(sidebar->width(), 200) << "the release ends the drag";
    EXPECT_EQ(window->findChild<QWidget*>("detailColumn")->x(), 200);
}

// The sign-out confirmation is the page kit's: roomy, the safe choice the
// default, Escape cancels.
TEST_F(MainWindowRenderTest, SignOutAsksInTheKitsConfirmationWithTheSafeDefault) {
    // The sign-out is offered where the terminal flows exist.
    struct Terminal final : AgentTerminalFlows {
        void openLogin(const LocalAgentConfiguration&, const std::string&) override {}
        AgentInstallationLaunch openInstallation(const LocalAgentConfiguration&) override { return {}; }
        AgentConnectionStatus logout(const LocalAgentConfiguration&, Timestamp now, std::stop_token) const override {
            return {AgentConnectionState::signedOut, "Signed out.", now, {}, {}};
        }
    } terminal;
    window.reset();
    model.reset();
    terminalFlows = &terminal;
    build();
    run();
    openWindow();

    AgentConnectionRowView* codex = row("codex-cli");
    ASSERT_NE(codex, nullptr);
    QAction* signOut = nullptr;
    for (QMenu* menu : codex->findChildren<QMenu*>())
        for (QAction* action : menu->actions())
            if (action->text() == "退出登录") signOut = action;
    ASSERT_NE(signOut, nullptr);
    signOut->trigger();
    settle();
    QPointer<kit::AmbrelConfirmationDialog> dialog = page()->logoutConfirmation();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_GE(dialog->width(), 400);
    EXPECT_TRUE(dialog->cancelButton()->isDefault());
    EXPECT_FALSE(dialog->confirmButton()->isDefault());
    EXPECT_EQ(dialog->cancelButton()->text(), "取消");
    EXPECT_EQ(dialog->confirmButton()->text(), "退出登录");
    quenby::testing::saveRender(dialog->grab().toImage(), "agent-sign-out-confirmation.png", renders);
    QTest::keyClick(dialog.data(), Qt::Key_Escape);
    settle();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(dialog.isNull() || !dialog->isVisible());
    EXPECT_EQ(page()->logoutConfirmation(), nullptr);
    window.reset();
    model.reset();
}
