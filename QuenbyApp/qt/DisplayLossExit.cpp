#include "QuenbyApp/qt/DisplayLossExit.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QMetaObject>
#include <QThread>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <exception>
#include <utility>

#include <unistd.h>

#include "QuenbyApp/common/AmbrelLog.h"
#include "QuenbyCore/foundation/ChildProcess.h"
#include "QuenbyPlatform/X11Connection.h"

namespace quenby::app {

namespace {

std::function<void()>* gStopCapture = nullptr;
QtMessageHandler gPreviousHandler = nullptr;
std::atomic<bool> gEnding{false};

[[noreturn]] void endForLostDisplay(const char* how) {
    AmbrelLog::lifecycle().error(std::string("The X server went away (") + how + "): Ambrel ends");
    if (gStopCapture && *gStopCapture) {
        try {
            (*gStopCapture)();
        } catch (const std::exception& e) {
            AmbrelLog::capture().error("Capture could not be flushed at the display's loss: " + privateValue(e.what()));
        }
    }
    ChildProcess::endEveryGroup();
    std::fflush(nullptr);
    // Not exit(): static destructors would run beside threads that still use them.
    ::_exit(DisplayLossExit::kDisplayLostStatus);
}

// Once; a second call (from inside the first) changes nothing.
void beginEnd(const char* how) {
    if (gEnding.exchange(true)) return;
    endForLostDisplay(how);
}

void onMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (gPreviousHandler) gPreviousHandler(type, context, message);
    // Qt calls exit(1) right after this warning returns; it comes on the main thread.
    if (type == QtWarningMsg && gStopCapture && QThread::currentThread() == qApp->thread() &&
        DisplayLossExit::isConnectionLossWarning(message.toUtf8().constData()))
        beginEnd("the toolkit's connection broke");
}

}  // namespace

bool DisplayLossExit::isConnectionLossWarning(const char* message) {
    return message && std::strstr(message, "The X11 connection broke") == message;
}

DisplayLossExit::DisplayLossExit(std::function<void()> stopCapture) {
    gStopCapture = new std::function<void()>(std::move(stopCapture));
    gPreviousHandler = qInstallMessageHandler(onMessage);
    // One of the program's own connections may meet the loss first, on its thread.
    platform::X11Connection::setServerLossHandler([] {
        QMetaObject::invokeMethod(
            qApp, [] { beginEnd("a desktop connection broke"); }, Qt::QueuedConnection);
    });
    // The toolkit's Xlib display meets the loss first when it flushes before
    // its event check (a quit by signal as the session ends): Xlib's exit(1)
    // would then run static destructors beside live threads. Its loss takes
    // the same way (the process-wide I/O handler is already the connections'
    // silent one, so the toolkit's own warning never comes from there); after
    // this object is gone it leaves that display dead, and the teardown goes on.
    if (auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr)
        platform::X11Connection::reportLossOf(x11->display());
}

DisplayLossExit::~DisplayLossExit() {
    platform::X11Connection::setServerLossHandler({});
    qInstallMessageHandler(gPreviousHandler);
    delete std::exchange(gStopCapture, nullptr);
}

}  // namespace quenby::app
