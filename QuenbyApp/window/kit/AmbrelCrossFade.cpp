#include "QuenbyApp/window/kit/AmbrelCrossFade.h"

#include <QEvent>
#include <QPainter>
#include <QTimer>

#include "QuenbyApp/window/kit/AmbrelAnimationClock.h"

namespace quenby::app::kit {

namespace {
constexpr const char* kObjectName = "ambrelCrossFade";
}

AmbrelCrossFade* AmbrelCrossFade::running(QWidget* host) {
    return host->findChild<AmbrelCrossFade*>(kObjectName, Qt::FindDirectChildrenOnly);
}

AmbrelCrossFade* AmbrelCrossFade::start(QWidget* host, const QPixmap& before) {
    while (AmbrelCrossFade* old = running(host)) old->finish();
    return new AmbrelCrossFade(host, before);
}

AmbrelCrossFade::AmbrelCrossFade(QWidget* host, const QPixmap& before)
    : QWidget(host), before_(before), fade_(1, kAmbrelSelectionSeconds, AmbrelEasing::easeInOut),
      timer_(new QTimer(this)) {
    setObjectName(kObjectName);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setGeometry(host->rect());
    host->installEventFilter(this);
    fade_.setTarget(0, animationNow());
    connect(timer_, &QTimer::timeout, this, [this] { tick(); });
    timer_->start(16);
    show();
    raise();
}

double AmbrelCrossFade::opacity() const { return fade_.value(animationNow()); }

void AmbrelCrossFade::tick() {
    if (fade_.isSettled(animationNow())) {
        finish();
        return;
    }
    update();
}

void AmbrelCrossFade::finish() {
    // Out of the host at once, so that the host shows no stale picture and a
    // new fade finds no old one; deleted once the event loop is back.
    timer_->stop();
    hide();
    parentWidget()->removeEventFilter(this);
    setParent(nullptr);
    deleteLater();
}

bool AmbrelCrossFade::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parent() && event->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
    return false;
}

void AmbrelCrossFade::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setOpacity(opacity());
    p.drawPixmap(QPointF(0, 0), before_);
}

}  // namespace quenby::app::kit
