#include "QuenbyApp/window/views/CloudPaneBinding.h"

#include <QEvent>

#include <utility>

namespace quenby::app {

CloudPaneBinding::CloudPaneBinding(QWidget& pane, std::function<void()> appear, std::function<void()> disappear,
                                   uint64_t observer, std::function<void(uint64_t)> removeObserver)
    : appear_(std::move(appear)),
      disappear_(std::move(disappear)),
      observer_(observer),
      removeObserver_(std::move(removeObserver)) {
    pane.installEventFilter(this);
}

CloudPaneBinding::~CloudPaneBinding() { removeObserver_(observer_); }

bool CloudPaneBinding::eventFilter(QObject* watched, QEvent* event) {
    // A spontaneous show or hide is the window's (minimised, restored), not the pane's.
    if (!event->spontaneous()) {
        if (event->type() == QEvent::Show)
            appear_();
        else if (event->type() == QEvent::Hide)
            disappear_();
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace quenby::app
