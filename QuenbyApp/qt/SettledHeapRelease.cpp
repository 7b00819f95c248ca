#include "QuenbyApp/qt/SettledHeapRelease.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "QuenbyCore/foundation/SerialQueue.h"

namespace quenby::app {

SettledHeapRelease::SettledHeapRelease(std::function<void()> release, int quietMs) : release_(std::move(release)) {
    if (!release_) {
        worker_ = std::make_unique<SerialQueue>("com.quenby.app.heap-release");
        release_ = [worker = worker_.get()] { worker->async(releaseUnusedMemory); };
    }
    timer_.setSingleShot(true);
    timer_.setInterval(quietMs);
    connect(&timer_, &QTimer::timeout, this, [this] { release_(); });
    if (QCoreApplication* application = QCoreApplication::instance()) application->installEventFilter(this);
}

SettledHeapRelease::~SettledHeapRelease() {
    if (QCoreApplication* application = QCoreApplication::instance()) application->removeEventFilter(this);
}

void SettledHeapRelease::releaseUnusedMemory() {
#if defined(__GLIBC__)
    ::malloc_trim(0);
#endif
}

void SettledHeapRelease::releaseNow() {
    timer_.stop();
    release_();
}

bool SettledHeapRelease::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        // A widget polished is one about to be shown for the first time: a
        // window, page or row being built.
        case QEvent::Polish: timer_.start(); break;
        case QEvent::Hide:
            if (watched->isWidgetType() && static_cast<QWidget*>(watched)->isWindow()) timer_.start();
            break;
        default: break;
    }
    return false;
}

}  // namespace quenby::app
