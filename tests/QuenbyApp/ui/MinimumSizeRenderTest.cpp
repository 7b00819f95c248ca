// Every page of the main window at its minimum size with the longest values
// a user can give it: a 500-character website rule, a long agent name, a long
// path in a failure. Written out as PNG files (also to $AMBREL_RENDER_DIR when
// set, for people to look at), and checked: no control leaves the window.

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include "QuenbyApp/MemoryTestFixture.h"
#include "QuenbyApp/qt/MainWindow.h"
#include "QuenbyApp/qt/OnboardingPresenter.h"
#include "QuenbyApp/ui/OffscreenApplication.h"
#include "QuenbyApp/window/views/AmbrelCapturePage.h"
#include "QuenbyApp/window/views/OnboardingSheet.h"

using namespace quenby;
using namespace quenby::app;
using namespace quenby::app::model_testing;

namespace {

class MinimumSizeRenderTest : public MemoryFixture {
protected:
    void SetUp() override {
        MemoryFixture::SetUp();
        quenby::testing::offscreenApplication();
        withMarkers = true;
        captureWorkMarker = [](Timestamp, markers::WorkMarkerStore&, CaptureMarkerRecorder::Completion) {};
        AgentBindingSettings saved = readySettings();
        saved.agents[0].displayName = "一个名字非常非常长的本地 Agent 程序（团队内部定制版本，包含很多说明文字）" +
                                      std::string(80, 'A');
        LocalAgentConfiguration missing = agent("b");
        missing.displayName = std::string(160, 'B');
        missing.executablePath.clear();
        missing.isAvailable = false;
        saved.agents.push_back(missing);
        buildReady(saved);
        model->addExclusion(ObservationRuleScope::url, std::string(496, 'a') + ".com");
        model->addExclusion(ObservationRuleScope::application, "org.example." + std::string(200, 'x'));
        run();
        window = std::make_unique<MainWindow>(*model);
        window->resize(MainWindow::kMinimumWidth, MainWindow::kMinimumHeight);
        window->show();
        settle();
        if (OnboardingSheet* sheet = window->onboarding()->sheet()) sheet->hide();
        settle();
    }
    void TearDown() override {
        window.reset();
        MemoryFixture::TearDown();
    }
    void settle() {
        for (int i = 0; i < 3; ++i) {
            run();
            QApplication::processEvents();
        }
    }
    // Every visible button of the window lies within it, left to right.
    void expectControlsWithinTheWindow(const char* page) {
        const int width = window->width();
        for (QAbstractButton* button : window->findChildren<QAbstractButton*>()) {
            if (!button->isVisibleTo(window.get()) || button->window() != window.get()) continue;
            const QRect frame(button->mapTo(window.get(), QPoint(0, 0)), button->size());
            EXPECT_GE(frame.left(), 0) << page << ": " << button->objectName().toStdString();
            EXPECT_LE(frame.right(), width) << page << ": " << button->objectName().toStdString() << " "
                                            << button->text().toStdString();
        }
    }

    quenby::testing::TempDir renders;
    std::unique_ptr<MainWindow> window;
};

}  // namespace

TEST_F(MinimumSizeRenderTest, NothingLeavesTheWindowAtTheMinimumSize) {
    model->showErrorMessage("无法写入 /home/someone/.local/share/Quenby/" + std::string(40, 'd') +
                            "/memories/resources/2026-12-15T21-40-00Z-abcdef-memory-summary.md：权限不足");
    settle();
    const struct {
        AmbrelDestination destination;
        const char* name;
    } pages[] = {{AmbrelDestination::memory, "memory"},
                 {AmbrelDestination::agent, "agent"},
                 {AmbrelDestination::capture, "capture"},
                 {AmbrelDestination::general, "general"}};
    for (const auto& p : pages) {
        window->select(p.destination);
        QTest::qWait(250);
        settle();
        ASSERT_EQ(window->size(), QSize(MainWindow::kMinimumWidth, MainWindow::kMinimumHeight)) << p.name;
        if (p.destination == AmbrelDestination::capture) {
            auto* capture = dynamic_cast<AmbrelCapturePage*>(window->currentPage());
            ASSERT_NE(capture, nullptr);
            capture->setExclusionScope(ObservationRuleScope::url);
            capture->domainField()->setText(QString(500, 'w'));
            settle();
            auto* rule = capture->findChild<QLabel*>("websiteRule");
            ASSERT_NE(rule, nullptr);
            EXPECT_TRUE(rule->toolTip().contains(QString(496, 'a'))) << "the whole rule in its tooltip";
            // The rules are at the bottom of the page.
            window->resize(MainWindow::kMinimumWidth, 1400);
            settle();
            expectControlsWithinTheWindow("capture (tall)");
            quenby::testing::saveRender(window->grab().toImage(), "minimum-capture-full.png", renders);
            window->resize(MainWindow::kMinimumWidth, MainWindow::kMinimumHeight);
            settle();
        }
        expectControlsWithinTheWindow(p.name);
        quenby::testing::saveRender(window->grab().toImage(), QString("minimum-%1.png").arg(p.name), renders);
    }
}
