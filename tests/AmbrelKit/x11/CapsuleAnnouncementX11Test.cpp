// A receipt's caption reaches a screen reader: a listener on the accessibility
// bus, registered as a screen reader registers, hears the capsule's description
// change and reads the caption from it, on a private desktop with the desktop's
// accessibility switch on.

#include <QApplication>
#include <QElapsedTimer>
#include <QThread>

#include <cstdio>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>
#include <unistd.h>

#include "AmbrelKit/RecordingPanelActions.h"
#include "AmbrelKit/panel/CapsuleWorkReceiptController.h"
#include "AmbrelKit/panel/WorkCapsuleView.h"
#include "AmbrelKit/window/AmbrelPanelController.h"
#include "QuenbyCore/foundation/Scheduler.h"
#include "support/PrivateDesktop.h"
#include "support/SourcePath.h"
#include "support/Subprocess.h"
#include "support/TempDir.h"

namespace ambrel {
namespace {

const char* const caption = "新发现 2 件";

// Runs in a copy of the test program on the private desktop, with Qt's bridge
// to the accessibility bus on: the capsule in a shown panel window announces
// one caption twice.
TEST(CapsuleAnnouncementX11Child, AnnouncesACaptionTwice) {
    if (!std::getenv("AMBREL_TEST_ANNOUNCE")) GTEST_SKIP() << "started by the announcement test";
    qputenv("QT_QPA_PLATFORM", "xcb");
    static int argc = 1;
    static char name[] = "capsule-announcement-test";
    static char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    quenby::ManualClock clock{quenby::Timestamp::fromWholeUnixSeconds(1'800'000'000)};
    quenby::ManualScheduler main{clock};
    testing::RecordingPanelActions actions;
    CapsuleWorkReceiptController receipts{main};
    AmbrelPanelWindow window;
    auto* capsule = new WorkCapsuleView(actions, receipts, main, &window);
    window.setGeometry(300, 200, 220, 70);
    capsule->setGeometry(8, 8, 204, 54);
    window.show();
    const auto pump = [](double seconds) {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < seconds * 1000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            QThread::msleep(10);
        }
    };
    pump(1.0);  // mapped, and the bridge has learnt what the listener asked for
    capsule->announce(QString::fromUtf8(caption));
    pump(0.3);
    capsule->announce(QString::fromUtf8(caption));  // the same caption again is told again
    pump(0.5);
    std::printf("announced\n");
}

TEST(CapsuleAnnouncementX11Test, AReceiptCaptionReachesAScreenReader) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X server";
    if (std::getenv("AMBREL_TEST_ANNOUNCE")) GTEST_SKIP() << "inside the announcing copy";
    quenby::testing::PrivateDesktop desktop(quenby::testing::AccessibilitySwitch::turnedOn);
    ASSERT_TRUE(desktop.ready());
    quenby::testing::Subprocess listener(
        {"/usr/bin/python3", (quenby::testing::testsFolder() / "fixtures" / "atspi-event-listener.py").string(),
         "object:property-change:accessible-description"});
    ASSERT_TRUE(listener.waitForOutput("ready", 30)) << listener.output();

    char self[4096] = {};
    ASSERT_GT(::readlink("/proc/self/exe", self, sizeof self - 1), 0);
    std::string out;
    const int status = quenby::testing::runProgram(
        {"/usr/bin/env", "AMBREL_TEST_ANNOUNCE=1", "QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1", self,
         "--gtest_filter=CapsuleAnnouncementX11Child.*"},
        &out);
    ASSERT_EQ(status, 0) << out;
    ASSERT_NE(out.find("announced"), std::string::npos) << out;

    // The listener's lines: type|name|description. Both announcements are heard,
    // each with the caption as the capsule's description.
    const std::string heard = std::string("object:property-change:accessible-description|Ambrel，");
    const auto count = [&] {
        const std::string lines = listener.output();
        int n = 0;
        for (std::size_t at = lines.find(heard); at != std::string::npos; at = lines.find(heard, at + 1)) {
            const std::size_t end = lines.find('\n', at);
            if (lines.substr(at, end - at).ends_with(std::string("|") + caption)) ++n;
        }
        return n;
    };
    QElapsedTimer timer;
    timer.start();
    while (count() < 2 && timer.elapsed() < 10'000) QThread::msleep(50);
    EXPECT_EQ(count(), 2) << listener.output();
}

}  // namespace
}  // namespace ambrel
