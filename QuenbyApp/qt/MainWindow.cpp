#include "QuenbyApp/qt/MainWindow.h"

#include <QApplication>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QScrollArea>
#include <QWindow>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <set>

#include "QuenbyApp/home/AmbrelHomeController.h"
#include "QuenbyApp/home/AmbrelHomePresentation.h"
#include "QuenbyApp/home/views/AmbrelHomeView.h"
#include "QuenbyApp/period/AmbrelPeriodPresentation.h"
#include "QuenbyApp/qt/OnboardingPresenter.h"
#include "QuenbyApp/qt/OpenDocumentation.h"
#include "QuenbyApp/shell/AppModel.h"
#include "QuenbyApp/window/AppConnectorViewSource.h"
#include "QuenbyApp/window/AppModelPresentation.h"
#include "QuenbyApp/window/LocalApplicationIdentityResolver.h"
#include "QuenbyApp/window/MainWindowPlacement.h"
#include "QuenbyApp/window/OpenWebLink.h"
#include "QuenbyApp/window/OnboardingPreferences.h"
#include "QuenbyApp/window/kit/AmbrelCrossFade.h"
#include "QuenbyApp/window/kit/AmbrelElidedLabel.h"
#include "QuenbyApp/window/kit/AmbrelPaintedWidget.h"
#include "QuenbyApp/window/kit/AmbrelKitStyle.h"
#include "QuenbyApp/window/views/AgentSettingsPage.h"
#include "QuenbyApp/window/views/AmbrelCapturePage.h"
#include "QuenbyApp/window/views/AmbrelGeneralPage.h"
#include "QuenbyApp/window/views/AmbrelMemoryPage.h"
#include "QuenbyApp/window/views/AmbrelRecommendationPage.h"
#include "QuenbyApp/window/views/CloudAccountView.h"
#include "QuenbyApp/window/views/ConnectorsView.h"
#include "QuenbyApp/window/views/AmbrelSidebar.h"
#include "QuenbyCore/foundation/Clock.h"

namespace quenby::app {

namespace {

MainWindow* gHosted = nullptr;
WorkContextRestoration gContextRestoration;

// The error line over the detail column: a red-tinted inset row.
class ErrorBannerFrame final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF frame = QRectF(rect()).adjusted(24, 12, -24, -0.5);
        p.setPen(QPen(kit::tint(KitTint::risk, palette(), 0.35), 0.75));
        p.setBrush(kit::tint(KitTint::risk, palette(), 0.09));
        p.drawRoundedRect(frame, 11, 11);
        p.drawPixmap(QPointF(frame.left() + 12, frame.top() + 10),
                     kit::symbolPixmap("exclamationmark.triangle.fill", kit::tint(KitTint::risk, palette()), 14,
                                       devicePixelRatioF()));
    }
};

// The agent page works on the agents' controller and their flows (null:
// none offered); its summary button on the memory controller (null: nothing
// to summarise), its local-agent choice on the cloud account (null: local
// mode already). The model gives the master switch and the start-up state.
AgentSettingsPage* makeAgentPage(AppModel& model, AgentController& agents, AgentLoginFlows* flows,
                                 MemoryController* memory, CloudAccountAccess* cloud, QWidget* parent) {
    AgentSettingsPage::Handlers h;
    // Until start-up has loaded the saved agents (and checked them itself), a
    // re-inspection would merge the discovered agents into empty settings and
    // save those over the user's choice and consent.
    h.appeared = [&model, &agents] {
        if (model.hasFinishedStartUp()) agents.refreshAgentConnections([] {});
    };
    h.rowCommand = [&model, &agents, flows](const AgentRowCommand& command) {
        switch (command.kind) {
            case AgentRowCommandKind::select: agents.setSelectedAgentID(command.agentID); return;
            case AgentRowCommandKind::verify: agents.verifyAgent(command.agentID, false, [] {}); return;
            case AgentRowCommandKind::refresh: agents.refreshAgentConnection(command.agentID, [] {}); return;
            case AgentRowCommandKind::openDocumentation: {
                const QUrl url(QString::fromStdString(command.url));
                openDocumentation(model, url);
                return;
            }
            case AgentRowCommandKind::install:
                if (flows) flows->startAgentInstallation(command.agentID);
                return;
            // The page itself handles these through its dialogs.
            case AgentRowCommandKind::login:
            case AgentRowCommandKind::requestLogout: return;
        }
    };
    h.startLogin = [flows](const std::string& agentID, const std::string& optionID) {
        if (flows) flows->startAgentLogin(agentID, optionID);
    };
    h.logout = [flows](const std::string& agentID) {
        if (flows) flows->logoutAgent(agentID);
    };
    h.setAllowObservedContent = [&agents](bool on) { agents.setAllowObservedContent(on); };
    h.setRuntimeEnabled = [&model](bool on) { model.setRuntimeEnabled(on); };
    h.summarize = [memory](ManualSummaryDone done) {
        if (memory)
            memory->summarizeNow(10, std::move(done));
        else
            done({});
    };
    h.useLocalAgent = [cloud] {
        if (cloud) cloud->selectMode(ModelExecutionMode::local, [] {});
    };
    h.settings = [&agents] { return agents.agentSettings(); };
    auto* page = new AgentSettingsPage(std::move(h), parent);
    page->setContent(agentPageContent(agentPageInput(model, agents, flows)));
    return page;
}

}  // namespace

MainWindow::MainWindow(AppModel& model, QWidget* parent)
    : QMainWindow(parent), model_(model), agents_(model.agents()), loginFlows_(model.agentLoginFlows()) {
    setWindowTitle("Ambrel");
    setObjectName("AmbrelMainWindow");
    setMinimumSize(kMinimumWidth, kMinimumHeight);
    resize(kWidth, kHeight);
    setFont(kit::font(13));

    auto* center = kit::AmbrelPaintedWidget::windowBackdrop(this);
    center->setProperty(kit::kBackdropPresentProperty, true);
    auto* split = new QHBoxLayout(center);
    split->setContentsMargins(0, 0, 0, 0);
    split->setSpacing(0);
    sidebar_ = new AmbrelSidebar([this](AmbrelDestination d) { chooseInSidebar(d); }, center);
    sidebar_->setFixedWidth(AmbrelSidebar::kIdealWidth);
    split->addWidget(sidebar_);

    auto* detail = new QWidget(center);
    detail->setObjectName("detailColumn");
    auto* column = new QVBoxLayout(detail);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    errorBannerHost_ = new ErrorBannerFrame(detail);
    errorBannerHost_->setObjectName("errorBanner");
    auto* bannerRow = new QHBoxLayout(errorBannerHost_);
    bannerRow->setContentsMargins(24 + 12 + 14 + 8, 12 + 8, 24 + 12, 8);
    // One line, whole in its tooltip: the page below keeps its room.
    errorBanner_ = new kit::AmbrelElidedLabel(QString(), kit::font(12, QFont::Medium), kit::primary(palette()),
                                              errorBannerHost_);
    errorBanner_->setObjectName("errorMessage");
    bannerRow->addWidget(errorBanner_, 1);
    auto* dismiss = new QToolButton(errorBannerHost_);
    dismiss->setObjectName("dismissError");
    dismiss->setAccessibleName("关闭");
    dismiss->setToolTip("关闭");
    dismiss->setAutoRaise(true);
    dismiss->setCursor(Qt::PointingHandCursor);
    dismiss->setIcon(QIcon(kit::symbolPixmap("xmark", kit::tint(KitTint::secondary, palette()), 12, 2.0)));
    connect(dismiss, &QToolButton::clicked, this, [this] { model_.dismissErrorMessage(); });
    bannerRow->addWidget(dismiss);
    errorBannerHost_->hide();
    column->addWidget(errorBannerHost_);
    // A page larger than the room the window leaves it (a small screen, a
    // large scale) scrolls; the sidebar beside it stays put.
    auto* pageScroll = new QScrollArea(detail);
    pageScroll->setObjectName("pageScroll");
    pageScroll->setFrameShape(QFrame::NoFrame);
    pageScroll->setWidgetResizable(true);
    pages_ = new QStackedWidget;
    pageScroll->setWidget(pages_);
    // setWidget fills them: the window's backdrop shows through.
    pages_->setAutoFillBackground(false);
    pageScroll->viewport()->setAutoFillBackground(false);
    column->addWidget(pageScroll, 1);
    split->addWidget(detail, 1);
    setCentralWidget(center);

    setPage(AmbrelDestination::home, [this](QWidget* p) {
        return new AmbrelHomeView(model_.homeController().presentation(), model_.mainScheduler(),
                                  model_.periodSheetServices(), p);
    });
    setPage(AmbrelDestination::agent, [this](QWidget* p) {
        return makeAgentPage(model_, agents_, loginFlows_, model_.memory(), model_.cloudAccount(), p);
    });
    setPage(AmbrelDestination::memory, [this](QWidget* p) {
        return new AmbrelMemoryPage(model_, agents_, model_.memory(), model_.markers(),
                                    [] { return SystemClock::shared().now(); }, p);
    });
    // The connectors page exists only where the model has the suite's controller.
    if (ConnectorController* connectors = model_.connectors())
        setPage(AmbrelDestination::connectors, [this, connectors](QWidget* p) {
            return new ConnectorsView(std::make_unique<AppConnectorViewSource>(
                                          model_, agents_, model_.cloudAccount(), *connectors, model_.desktopOpener()),
                                      p);
        });
    setPage(AmbrelDestination::recommendations, [this](QWidget* p) {
        return new AmbrelRecommendationPage(model_, WindowPresenter::contextRestoration(), p);
    });
    // The account page exists where the model has the cloud account's controller.
    if (CloudAccountController* cloud = model_.cloudAccountController())
        setPage(AmbrelDestination::account, [this, cloud](QWidget* p) {
            return new CloudAccountView(
                *cloud, [this](const std::string& url) { openWebLink(model_, model_.desktopOpener(), "cloud", url); },
                p);
        });
    setPage(AmbrelDestination::capture,
            [this](QWidget* p) { return new AmbrelCapturePage(model_, model_.memory(), p); });
    setPage(AmbrelDestination::general, [this](QWidget* p) {
        return new AmbrelGeneralPage(model_, model_.markers(), [this] { rerunOnboarding(); }, p);
    });

    // The window opens on the first destination of the sidebar's order.
    constructing_ = false;
    showInitialDestination();

    onboarding_ = std::make_unique<OnboardingPresenter>(model_, this, [this] { completeOnboarding(); });
    observer_ = model_.addChangeObserver([this] { refresh(); });
    // Application icons appear once the desktop entries are read.
    QPointer<MainWindow> guard(this);
    LocalApplicationIdentityResolver::shared().whenLoaded([guard] {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [guard] {
                if (guard) guard->update();
            },
            Qt::QueuedConnection);
    });
    refresh();
}

MainWindow::~MainWindow() {
    model_.removeChangeObserver(observer_);
    if (gHosted == this) gHosted = nullptr;
}

void MainWindow::setPage(AmbrelDestination destination, PageFactory factory) {
    factories_[destination] = std::move(factory);
    rebuildSidebar();
    if (constructing_) return;
    if (selection_ == destination) {
        // The shown page is replaced by one of the new factory.
        selection_.reset();
        select(destination);
    } else if (!selection_) {
        showInitialDestination();
    }
}

void MainWindow::showInitialDestination() {
    std::set<AmbrelDestination> available;
    for (const auto& [d, f] : factories_) available.insert(d);
    if (const auto first = initialDestination(available)) select(*first);
}

void MainWindow::rebuildSidebar() {
    std::set<AmbrelDestination> available;
    for (const auto& [d, f] : factories_) available.insert(d);
    sidebar_->setDestinations(sidebarDestinations(available));
    if (selection_) sidebar_->setSelection(*selection_);
}

void MainWindow::select(AmbrelDestination destination) {
    auto factory = factories_.find(destination);
    if (factory == factories_.end()) return;
    if (selection_ == destination && pages_->currentWidget()) return;
    // Each destination's page is built anew from the current state: nothing
    // typed or opened on an earlier visit survives.
    QWidget* old = pages_->currentWidget();
    // The old page, as it shows now, cross-fades into the new one.
    const QPixmap before = isVisible() && old ? pages_->grab() : QPixmap();
    QWidget* page = factory->second(pages_);
    pages_->addWidget(page);
    pages_->setCurrentWidget(page);
    if (old) {
        pages_->removeWidget(old);
        old->deleteLater();
    }
    selection_ = destination;
    sidebar_->setSelection(destination);
    if (!before.isNull()) kit::AmbrelCrossFade::start(pages_, before);
}

void MainWindow::chooseInSidebar(AmbrelDestination destination) {
    // 首页 closes an open review sheet and its trail, also when already shown.
    if (destination == AmbrelDestination::home && factories_.count(destination)) {
        AmbrelPeriodPresentation* period = model_.homeController().presentation().period();
        if (period && (period->sheet() || !period->sheetHistory().empty())) period->closeSheets();
    }
    select(destination);
}

QWidget* MainWindow::currentPage() const { return pages_->currentWidget(); }

AgentSettingsPage* MainWindow::agentPage() const {
    return selection_ == AmbrelDestination::agent ? dynamic_cast<AgentSettingsPage*>(pages_->currentWidget()) : nullptr;
}

void MainWindow::refresh() {
    sidebar_->setStatusCard(sidebarStatusCard(model_));
    const auto& error = model_.errorMessage();
    errorBannerHost_->setVisible(error.has_value());
    if (error) errorBanner_->setFullText(QString::fromStdString(*error));
    if (AgentSettingsPage* page = agentPage())
        page->setContent(agentPageContent(agentPageInput(model_, agents_, loginFlows_)));
}

void MainWindow::fitScreen(const QScreen* screen, bool place) {
    if (screen == nullptr) return;
    const QRect area = screen->availableGeometry();
    QMargins margins = windowHandle() ? windowHandle()->frameMargins() : QMargins();
    // Until the window manager has framed the window, room for a title bar.
    if (margins.isNull()) margins = QMargins(0, kAssumedTitleBar, 0, 0);
    const MainWindowPlacement fit =
        mainWindowPlacement({area.x(), area.y(), area.width(), area.height()},
                            {margins.left(), margins.top(), margins.right(), margins.bottom()},
                            place ? kWidth : width(), place ? kHeight : height(), kMinimumWidth, kMinimumHeight);
    setMinimumSize(fit.minimumWidth, fit.minimumHeight);
    if (place) {
        resize(fit.content.width, fit.content.height);
        move(fit.content.x - margins.left(), fit.content.y - margins.top());
    } else if (width() > fit.content.width || height() > fit.content.height) {
        resize(std::min(width(), fit.content.width), std::min(height(), fit.content.height));
    }
}

void MainWindow::followScreens() {
    if (followsScreen_ || !windowHandle()) return;
    followsScreen_ = true;
    const auto follow = [this](QScreen* screen) {
        fitScreen(screen, false);
        // Only the screen the window is on: one connection, moved with it.
        disconnect(screenArea_);
        if (!screen) return;
        screenArea_ = connect(screen, &QScreen::availableGeometryChanged, this, [this, screen] {
            if (windowHandle() && windowHandle()->screen() == screen) fitScreen(screen, false);
        });
    };
    connect(windowHandle(), &QWindow::screenChanged, this, follow);
    follow(windowHandle()->screen());
}

void MainWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    model_.scheduleAmbrelSurfaceStart();
    showingOnboarding_ = OnboardingPreferences(model_.defaults()).shouldPresentOnAppearance();
    // Over the window once it is on screen.
    if (showingOnboarding_)
        QTimer::singleShot(0, this, [this] {
            if (isVisible() && showingOnboarding_) onboarding_->present();
        });
}

void MainWindow::completeOnboarding() {
    OnboardingPreferences(model_.defaults()).markCompleted();
    showingOnboarding_ = false;
}

void MainWindow::rerunOnboarding() {
    OnboardingPreferences(model_.defaults()).prepareRerun();
    showingOnboarding_ = true;
    if (isVisible()) onboarding_->present();
}

MainWindow* WindowPresenter::hostedWindow() { return gHosted; }

void WindowPresenter::setContextRestoration(WorkContextRestoration restore) {
    gContextRestoration = std::move(restore);
}

const WorkContextRestoration& WindowPresenter::contextRestoration() { return gContextRestoration; }

MainWindow* WindowPresenter::present(AppModel& model) {
    if (!gHosted) {
        // Every window of the application, menus and dialogs too, sets its text in the interface font.
        QApplication::setFont(kit::font(13));
        gHosted = new MainWindow(model);  // kept for the life of the process
        gHosted->fitScreen(QGuiApplication::primaryScreen(), true);
    }
    gHosted->show();
    gHosted->followScreens();
    gHosted->raise();
    gHosted->activateWindow();
    return gHosted;
}

}  // namespace quenby::app
