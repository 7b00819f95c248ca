// On a screen of 1440 x 900 pixels at scale 2 (720 x 450 points, as
// QT_SCALE_FACTOR=2 makes it), offscreen: setup's four steps, the ask sheet,
// the application chooser, a confirmation, the work-marker history, the
// connector sheets, the review's detail sheet, the update prompt, a message
// box and the save dialog each fit the screen's available area, with every
// button on it (or brought onto it by scrolling its content); the main
// window's page scrolls beside a sidebar that stays put, and every row of the
// sidebar can be reached; each setup step opens at its top. Each is written out
// as a PNG at the screen's scale (also to $AMBREL_RENDER_DIR when set).

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QMenu>
#include <QMessageBox>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

#include <optional>

#include <gtest/gtest.h>

#include "AmbrelKit/window/AmbrelDesktopAccessibility.h"
#include "QuenbyApp/MemoryTestFixture.h"
#include "QuenbyApp/connectors/ConnectorViewFakes.h"
#include "QuenbyApp/home/AmbrelHomeController.h"
#include "QuenbyApp/home/AmbrelHomePresentation.h"
#include "QuenbyApp/period/AmbrelPeriodPresentation.h"
#include "QuenbyApp/period/sheets/AmbrelPeriodSheet.h"
#include "QuenbyApp/qt/InterfaceTranslations.h"
#include "QuenbyApp/qt/AmbrelWindowAppearance.h"
#include "QuenbyApp/qt/DiagnosticSaveDialog.h"
#include "QuenbyApp/ui/MainWindowFixture.h"
#include "QuenbyApp/update/views/AmbrelUpdatePromptView.h"
#include "QuenbyApp/window/kit/AmbrelConfirmationDialog.h"
#include "QuenbyApp/window/kit/AmbrelSheetFit.h"
#include "QuenbyApp/window/views/AmbrelApplicationChooser.h"
#include "QuenbyApp/window/views/AmbrelCapturePage.h"
#include "QuenbyApp/window/MemoryHistoryPresentation.h"
#include "QuenbyApp/window/views/AmbrelMemoryPage.h"
#include "QuenbyApp/window/views/SummariesView.h"
#include "QuenbyCore/memory/worker/MemoryWorkerError.h"
#include "QuenbyApp/window/views/AmbrelSidebar.h"
#include "QuenbyApp/window/views/AskHistorySheet.h"
#include "QuenbyApp/window/views/ConnectorPlannedDetail.h"
#include "QuenbyApp/window/views/ConnectorsView.h"
#include "QuenbyApp/window/views/TidewellConnectorDetail.h"
#include "QuenbyApp/window/views/WorkMarkerHistory.h"
#include "support/WrappedTextChecks.h"
#include "support/period/PeriodPageRenders.h"

using namespace quenby;
using namespace quenby::app;
using namespace quenby::app::model_testing;

namespace {

// The program's one application, made before anything else makes one: Qt's
// offscreen platform with a single 1440 x 900 screen at twice the base DPI.
QApplication& scaledApplication() {
    if (auto* existing = qobject_cast<QApplication*>(QCoreApplication::instance())) return *existing;
    static quenby::testing::TempDir folder;
    const QString config = QString::fromStdString((folder / "screen.json").string());
    QFile file(config);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"({"screens": [{"name": "scaled", "x": 0, "y": 0, "width": 1440, "height": 900,
                  "logicalDpi": 192, "logicalBaseDpi": 96}]})");
    file.close();
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + config.toLocal8Bit());
    static int argc = 1;
    static char name[] = "test_app_ui_scaled";
    static char* argv[] = {name, nullptr};
    static QApplication* instance = new QApplication(argc, argv);
    // As the program does: Qt's own dialogs in Chinese, laid out with the texts it shows.
    EXPECT_TRUE(quenby::app::installInterfaceTranslations(*instance));
    return *instance;
}

class ScaledScreenTest : public MainWindowFixture<MemoryFixture> {
protected:
    void SetUp() override {
        scaledApplication();
        MemoryFixture::SetUp();
        screen = QGuiApplication::primaryScreen();
        ASSERT_NE(screen, nullptr);
        ASSERT_EQ(screen->devicePixelRatio(), 2.0);
        ASSERT_EQ(screen->geometry().size(), QSize(720, 450));
        area = screen->availableGeometry();
        fit.emplace();
        withMarkers = true;
        captureWorkMarker = [](Timestamp, markers::WorkMarkerStore&, CaptureMarkerRecorder::Completion) {};
        buildReady();
        run();
        // As the presenter opens it.
        window = std::make_unique<MainWindow>(*model);
        window->fitScreen(screen, true);
        window->show();
        window->followScreens();
        settle();
        if (OnboardingSheet* sheet = window->onboarding()->sheet()) sheet->hide();
        settle();
    }
    void TearDown() override {
        MainWindowFixture::TearDown();
        fit.reset();
    }
    // `shown` lies on the screen's area, frame and all, and each of its
    // buttons lies within it, after its scroll areas are scrolled to it.
    void expectFits(QWidget* shown, const QString& name) {
        SCOPED_TRACE(name.toStdString());
        ASSERT_NE(shown, nullptr);
        ASSERT_TRUE(shown->isVisible());
        const QRect frame = shown->frameGeometry();
        EXPECT_TRUE(area.contains(frame)) << "frame " << frame.x() << "," << frame.y() << " " << frame.width()
                                          << "x" << frame.height();
        int buttons = 0;
        for (QAbstractButton* button : shown->findChildren<QAbstractButton*>()) {
            if (!button->isVisibleTo(shown) || button->window() != shown) continue;
            ++buttons;
            for (QWidget* up = button->parentWidget(); up && up != shown; up = up->parentWidget())
                if (auto* scroll = qobject_cast<QScrollArea*>(up)) scroll->ensureWidgetVisible(button, 0, 0);
            const QRect at(button->mapTo(shown, QPoint(0, 0)), button->size());
            EXPECT_TRUE(QRect(QPoint(0, 0), shown->size()).contains(at))
                << button->objectName().toStdString() << " " << button->text().toStdString() << " at " << at.x()
                << "," << at.y();
        }
        EXPECT_GT(buttons, 0);
        quenby::testing::saveRender(shown->grab().toImage(), name + ".png", renders);
    }
    // The buttons named `names` of `shown` are on it without scrolling.
    static void expectShownWithoutScrolling(QWidget* shown, std::initializer_list<const char*> names) {
        for (const char* name : names) {
            auto* button = shown->findChild<QAbstractButton*>(name);
            ASSERT_NE(button, nullptr) << name;
            if (!button->isVisibleTo(shown)) continue;
            for (QWidget* up = button->parentWidget(); up && up != shown; up = up->parentWidget())
                EXPECT_EQ(qobject_cast<QAbstractScrollArea*>(up), nullptr) << name << " scrolls";
            EXPECT_TRUE(QRect(QPoint(0, 0), shown->size()).contains(QRect(button->mapTo(shown, QPoint()), button->size())))
                << name;
        }
    }

    QScreen* screen = nullptr;
    QRect area;
    std::optional<kit::AmbrelSheetFit> fit;
    // The connectors page's source, for the window's life.
    connector_testing::FakeConnectorSource connectors;
};

// The desktop's colour scheme as the window follows it, light until set.
struct DesktopLook {
    explicit DesktopLook(Scheduler& main)
        : desktop(main, &main,
                  [this] {
                      ambrel::AmbrelAccessibilitySettings read;
                      read.prefersDark = dark;
                      return read;
                  }),
          appearance(desktop) {}
    void set(bool prefersDark) {
        dark = prefersDark;
        desktop.refresh();
    }

    std::optional<bool> dark;
    ambrel::AmbrelDesktopAccessibility desktop;
    AmbrelWindowAppearance appearance;
};

}  // namespace

// In the light look and in a dark desktop's.
TEST_F(ScaledScreenTest, SetupFitsTheScreenWithItsButtonsOnEveryStep) {
    DesktopLook desktop(main);
    window->rerunOnboarding();
    settle();
    OnboardingSheet* sheet = window->onboarding()->sheet();
    ASSERT_NE(sheet, nullptr);
    for (const bool look : {false, true}) {
        desktop.set(look);
        settle();
        ASSERT_EQ(AmbrelWindowAppearance::isDark(), look);
        for (int step = 0; step < 4; ++step) {
            window->onboarding()->flow()->setStep(step);
            settle();
            QTest::qWait(250);  // the step's fade-in
            settle();
            expectFits(sheet, QString("scaled-setup-%1-%2").arg(step + 1).arg(look ? "dark" : "light"));
            expectShownWithoutScrolling(sheet, {"onboardingPrimary", "onboardingBack", "onboardingQuit"});
            // The step's content scrolls in the room left between header and footer.
            EXPECT_GT(sheet->contentScroll()->viewport()->height(), 150);
        }
    }
    // "上一步" answers its one click.
    QTest::mouseClick(sheet->findChild<QAbstractButton*>("onboardingBack"), Qt::LeftButton);
    settle();
    EXPECT_EQ(window->onboarding()->flow()->step(), 2);
    quenby::testing::saveRender(window->grab().toImage(), "scaled-main-window-dark.png", renders);
}

// Each step opens at its top, wherever the step before it was scrolled to.
TEST_F(ScaledScreenTest, EachSetupStepOpensAtItsTop) {
    window->rerunOnboarding();
    settle();
    OnboardingSheet* sheet = window->onboarding()->sheet();
    ASSERT_NE(sheet, nullptr);
    QScrollBar* scroll = sheet->contentScroll()->verticalScrollBar();
    int scrolled = 0;
    for (int from = 0; from < 4; ++from) {
        SCOPED_TRACE(from);
        window->onboarding()->flow()->setStep(from);
        settle();
        if (scroll->maximum() == 0) continue;  // the step fits as it is
        ++scrolled;
        scroll->setValue(scroll->maximum());
        settle();
        window->onboarding()->flow()->setStep(from == 3 ? 0 : from + 1);
        settle();
        EXPECT_EQ(scroll->value(), 0);
    }
    EXPECT_GE(scrolled, 2) << "steps that scroll at this scale";
}

// However short the window, every row of the sidebar can be brought whole into
// view above the status card and chosen with one click, and a row chosen from
// elsewhere scrolls into view.
TEST_F(ScaledScreenTest, EverySidebarRowIsReachableAboveTheStatusCard) {
    // All eight rows, as a program with the suite and the cloud account has them.
    window->setPage(AmbrelDestination::connectors,
                    [this](QWidget* parent) { return new ConnectorsView(connectors, parent); });
    window->setPage(AmbrelDestination::account, [](QWidget* parent) { return new QWidget(parent); });
    settle();
    AmbrelSidebar* sidebar = window->sidebar();
    const QWidget* card = sidebar->findChild<QWidget*>("sidebarStatus");
    ASSERT_NE(card, nullptr);
    // The part of `row` that shows, in the sidebar's coordinates.
    auto shownPart = [sidebar](const QWidget* row) {
        QRect shown(row->mapTo(sidebar, QPoint()), row->size());
        for (const QWidget* up = row->parentWidget(); up && up != sidebar; up = up->parentWidget())
            shown &= QRect(up->mapTo(sidebar, QPoint()), up->size());
        return shown;
    };
    int rows = 0;
    for (const AmbrelDestinationInfo& info : allDestinations()) {
        QAbstractButton* row = sidebar->rowButton(info.destination);
        if (!row) continue;
        ++rows;
        SCOPED_TRACE(info.rawValue);
        for (QWidget* up = row->parentWidget(); up && up != sidebar; up = up->parentWidget())
            if (auto* scroll = qobject_cast<QScrollArea*>(up)) scroll->ensureWidgetVisible(row, 0, 0);
        settle();
        const QRect shown = shownPart(row);
        EXPECT_EQ(shown.size(), row->size()) << "cut to " << shown.height();
        EXPECT_LT(shown.bottom(), card->geometry().top());
        QTest::mouseClick(row, Qt::LeftButton);
        settle();
        EXPECT_EQ(window->selection(), info.destination);
    }
    EXPECT_EQ(rows, 8);

    auto* navigation = sidebar->findChild<QScrollArea*>("sidebarNavigationScroll");
    ASSERT_NE(navigation, nullptr);
    open(AmbrelDestination::home);
    navigation->verticalScrollBar()->setValue(0);
    settle();
    open(AmbrelDestination::general);
    const QRect shown = shownPart(sidebar->rowButton(AmbrelDestination::general));
    EXPECT_EQ(shown.size(), sidebar->rowButton(AmbrelDestination::general)->size());
    quenby::testing::saveRender(window->grab().toImage(), "scaled-main-window-general-row.png", renders);
}

TEST_F(ScaledScreenTest, TheSheetsAndDialogsOfThePagesFitTheScreen) {
    open(AmbrelDestination::memory);
    auto* memory = dynamic_cast<AmbrelMemoryPage*>(window->currentPage());
    ASSERT_NE(memory, nullptr);
    memory->openAskSheet();
    settle();
    expectFits(memory->askSheet(), "scaled-ask-sheet");
    memory->askSheet()->close();
    settle();
    auto* markers = memory->findChild<QAbstractButton*>("markersButton");
    ASSERT_NE(markers, nullptr);
    QTest::mouseClick(markers, Qt::LeftButton);
    settle();
    expectFits(memory->markerHistory(), "scaled-marker-history");
    memory->markerHistory()->close();
    settle();

    platform::DesktopEntryIndex::Entry editor;
    editor.id = "org.gnome.TextEditor";
    editor.name = "文本编辑器";
    editor.type = "Application";
    AmbrelApplicationChooser* chooser = openApplicationChooser({editor});
    ASSERT_NE(chooser, nullptr);
    auto* capture = dynamic_cast<AmbrelCapturePage*>(window->currentPage());
    ASSERT_NE(capture, nullptr);
    expectFits(chooser, "scaled-chooser");
    chooser->reject();
    settle();
    auto* clear = capture->findChild<QAbstractButton*>("clearHistory");
    ASSERT_NE(clear, nullptr);
    clear->click();
    settle();
    expectFits(capture->confirmation(), "scaled-confirmation");
    capture->confirmation()->reject();
    settle();
}

TEST_F(ScaledScreenTest, TheConnectorSheetsFitTheScreen) {
    connectors.value.state = connector_testing::connectedState(6);
    connectors.value.state.snapshot = connector_testing::snapshot(8);
    window->setPage(AmbrelDestination::connectors,
                    [this](QWidget* parent) { return new ConnectorsView(connectors, parent); });
    open(AmbrelDestination::connectors);
    auto* page = dynamic_cast<ConnectorsView*>(window->currentPage());
    ASSERT_NE(page, nullptr);
    page->card(ConnectorProvider::tidewell)->findChild<QAbstractButton*>("cardButton")->click();
    settle();
    expectFits(page->tidewellSheet(), "scaled-connector-sheet");
    page->tidewellSheet()->reject();
    settle();
    page->card(ConnectorProvider::dingtalk)->findChild<QAbstractButton*>("cardButton")->click();
    settle();
    expectFits(page->plannedSheet(), "scaled-planned-connector-sheet");
    page->plannedSheet()->reject();
    settle();
}

TEST_F(ScaledScreenTest, TheReviewsDetailSheetFitsTheScreen) {
    const quenby::testing::RealisticPeriodMonth month;
    AmbrelPeriodPresentation period(month.data());
    period.show(AmbrelPeriodPresentation::Sheet::plain(AmbrelPeriodPresentation::Sheet::Kind::usage), false);
    AmbrelPeriodSheet sheet(period, {}, window.get());
    sheet.show();
    settle();
    expectFits(&sheet, "scaled-review-sheet");
    expectShownWithoutScrolling(&sheet, {"periodSheetClose"});
    sheet.close();
    settle();
}

TEST_F(ScaledScreenTest, TheUpdatePromptMessagesAndTheSaveDialogFitTheScreen) {
    AmbrelUpdatePromptView prompt({.installNow = [] {}, .later = [] {}});
    std::string notes;
    for (int i = 0; i < 40; ++i) notes += "· 修复了一个在高分屏上窗口超出屏幕的问题，并改进了深色外观下的文字颜色。\n";
    prompt.setContent(AmbrelUpdatePromptContent::make("0.2.0", notes, true));
    prompt.show();
    settle();
    expectFits(&prompt, "scaled-update-prompt");
    prompt.hide();

    QMessageBox box(QMessageBox::Warning, "Ambrel", "Ambrel当前不在应用程序文件夹中运行",
                    QMessageBox::NoButton, window.get());
    box.setInformativeText(QString("请将Ambrel安装到应用程序文件夹后再打开。").repeated(12));
    box.addButton("安装并重新打开", QMessageBox::AcceptRole);
    box.addButton("退出", QMessageBox::RejectRole);
    box.show();
    settle();
    expectFits(&box, "scaled-message-box");
    box.hide();

    bool shown = false;
    setDiagnosticSaveDialogRunner([&](QFileDialog& dialog) -> std::optional<QString> {
        dialog.show();
        settle();
        expectFits(&dialog, "scaled-save-dialog");
        shown = true;
        return std::nullopt;
    });
    EXPECT_FALSE(chooseDiagnosticPackageDestination("Ambrel-诊断.zip"));
    setDiagnosticSaveDialogRunner({});
    EXPECT_TRUE(shown);
}

// The page scrolls in its own area beside the sidebar: the wheel over the
// sidebar moves neither, and the page's title stays where the page put it.
TEST_F(ScaledScreenTest, ThePageScrollsBesideASidebarThatStaysPut) {
    EXPECT_TRUE(area.contains(window->frameGeometry()));
    for (const AmbrelDestination destination :
         {AmbrelDestination::agent, AmbrelDestination::memory, AmbrelDestination::general}) {
        open(destination);
        SCOPED_TRACE(static_cast<int>(destination));
        QWidget* page = window->currentPage();
        ASSERT_NE(page, nullptr);
        // The scroll area the page lies in.
        QScrollArea* pageScroll = nullptr;
        for (QWidget* up = page->parentWidget(); up && !pageScroll; up = up->parentWidget())
            pageScroll = qobject_cast<QScrollArea*>(up);
        ASSERT_NE(pageScroll, nullptr);
        EXPECT_EQ(pageScroll->objectName(), "pageScroll");
        EXPECT_FALSE(pageScroll->isAncestorOf(window->sidebar())) << "the sidebar is not in the page's scroll area";
        for (QWidget* up = window->sidebar(); up; up = up->parentWidget())
            EXPECT_EQ(qobject_cast<QAbstractScrollArea*>(up), nullptr) << "the sidebar is in no scroll area";
        EXPECT_EQ(window->sidebar()->mapTo(window.get(), QPoint(0, 0)), QPoint(0, 0));
        // The page, wider than the room beside the sidebar, scrolls sideways.
        EXPECT_GT(pageScroll->horizontalScrollBar()->maximum(), 0);

        const QPoint sidebarAt = window->sidebar()->mapTo(window.get(), QPoint(0, 0));
        const QPoint pageAt = page->mapTo(window.get(), QPoint(0, 0));
        const int vertical = pageScroll->verticalScrollBar()->value();
        const int horizontal = pageScroll->horizontalScrollBar()->value();
        // Down, and sideways as a touchpad scrolls, handed up from the
        // sidebar until a widget takes it, as Qt hands on the wheel of the mouse.
        const QPointF over(window->sidebar()->width() / 2.0, window->sidebar()->height() / 2.0);
        for (const QPoint delta : {QPoint(0, -360), QPoint(-360, 0)}) {
            for (QWidget* to = window->sidebar(); to; to = to->isWindow() ? nullptr : to->parentWidget()) {
                const QPointF at = window->sidebar()->mapTo(to, over);
                QWheelEvent wheel(at, to->mapToGlobal(at), QPoint(), delta, Qt::NoButton, Qt::NoModifier,
                                  Qt::NoScrollPhase, false);
                wheel.ignore();
                QApplication::sendEvent(to, &wheel);
                if (wheel.isAccepted()) break;
            }
        }
        settle();
        EXPECT_EQ(window->sidebar()->mapTo(window.get(), QPoint(0, 0)), sidebarAt);
        EXPECT_EQ(page->mapTo(window.get(), QPoint(0, 0)), pageAt);
        EXPECT_EQ(pageScroll->verticalScrollBar()->value(), vertical);
        EXPECT_EQ(pageScroll->horizontalScrollBar()->value(), horizontal);
        quenby::testing::saveRender(window->grab().toImage(),
                                    QString("scaled-main-window-%1.png").arg(static_cast<int>(destination)), renders);
    }
}

// The review of a busy week at the window's width: everything on the page
// lies inside the room beside the sidebar, wrapped or shrunk to fit, so
// nothing is cut at the right edge and nothing needs a sideways scroll.
TEST_F(ScaledScreenTest, TheWeekReviewFitsTheWindowsWidth) {
    const quenby::testing::RealisticPeriodMonth month;
    open(AmbrelDestination::home);
    // The month's review in place of the empty one the page opened with.
    AmbrelPeriodPresentation* period = model->homeController().presentation().period();
    ASSERT_NE(period, nullptr);
    period->update(month.data());
    period->setMode(AmbrelPeriodPresentation::Mode::week);
    settle();
    QWidget* page = window->currentPage();
    ASSERT_NE(page, nullptr);
    auto* pageScroll = window->findChild<QScrollArea*>("pageScroll");
    ASSERT_NE(pageScroll, nullptr);
    DesktopLook desktop(main);
    for (const bool look : {false, true}) {
        SCOPED_TRACE(look ? "dark" : "light");
        desktop.set(look);
        settle();
        const int right = pageScroll->viewport()->mapTo(window.get(), QPoint(pageScroll->viewport()->width(), 0)).x();
        EXPECT_EQ(pageScroll->horizontalScrollBar()->maximum(), 0);
        for (QWidget* shown : page->findChildren<QWidget*>()) {
            if (!shown->isVisibleTo(page) || shown->width() == 0) continue;
            const int end = shown->mapTo(window.get(), QPoint(shown->width(), 0)).x();
            EXPECT_LE(end, right) << shown->metaObject()->className() << " " << shown->objectName().toStdString();
            // A button narrower than its text and symbol cuts them.
            if (auto* button = qobject_cast<QAbstractButton*>(shown); button && !button->text().isEmpty())
                EXPECT_GE(button->width(), button->sizeHint().width())
                    << button->objectName().toStdString() << " " << button->text().toStdString();
        }
        quenby::testing::expectNoTextCut(page, "week review");
        quenby::testing::saveRender(window->grab().toImage(),
                                    QString("scaled-home-week-%1.png").arg(look ? "dark" : "light"), renders);
        // The whole review, below the part the window shows.
        if (auto* review = page->findChild<QScrollArea*>("periodScroll"))
            quenby::testing::saveRender(review->widget()->grab().toImage(),
                                        QString("scaled-home-week-content-%1.png").arg(look ? "dark" : "light"),
                                        renders);
    }
}

// The memory page is wider than the room at this scale: scrolled sideways to
// reach its "…", the result of a generate entry shows in view beside it.
TEST_F(ScaledScreenTest, AGenerateResultShowsInViewBesideItsMenu) {
    open(AmbrelDestination::memory);
    auto* page = dynamic_cast<AmbrelMemoryPage*>(window->currentPage());
    ASSERT_NE(page, nullptr);
    auto* pageScroll = window->findChild<QScrollArea*>("pageScroll");
    auto* more = page->findChild<QWidget*>("historyMenuButton");
    auto* result = page->findChild<QLabel*>("historyActionResult");
    ASSERT_TRUE(pageScroll && more && result);
    pageScroll->ensureWidgetVisible(more, 0, 0);
    settle();
    ASSERT_GT(pageScroll->horizontalScrollBar()->value(), 0) << "the page is scrolled to reach the menu";
    const int64_t tenStart = kDay + 9 * 3600 + 3000;  // the latest completed window at 10:05:30
    memory.failures[tenStart] = std::make_exception_ptr(MemoryWorkerError::noEvents(at(tenStart), at(tenStart + 600)));
    for (QAction* action : page->summaries()->menu()->actions())
        if (action->text() == MemoryHistoryText::kTenMinutes) action->trigger();
    settle();
    ASSERT_TRUE(result->isVisible());
    const QRect view(pageScroll->viewport()->mapToGlobal(QPoint()), pageScroll->viewport()->size());
    const QRect line(result->mapToGlobal(QPoint()), result->size());
    EXPECT_TRUE(view.contains(line)) << "line " << line.x() << "," << line.y() << " " << line.width() << "x"
                                     << line.height() << " in " << view.x() << "," << view.width();
    quenby::testing::saveRender(window->grab().toImage(), "scaled-memory-page-result.png", renders);
}
