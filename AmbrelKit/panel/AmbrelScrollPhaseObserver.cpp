#include "AmbrelKit/panel/AmbrelScrollPhaseObserver.h"

#include <QAbstractScrollArea>
#include <QScrollBar>

namespace ambrel {

AmbrelScrollPhaseObserver::AmbrelScrollPhaseObserver(QAbstractScrollArea* area, quenby::Scheduler& main,
                                                     std::function<void(bool)> onChange)
    : QObject(area), main_(main), onChange_(std::move(onChange)) {
    connect(area->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { moved(); });
}

AmbrelScrollPhaseObserver::~AmbrelScrollPhaseObserver() {
    if (settle_) main_.cancel(*settle_);
}

void AmbrelScrollPhaseObserver::moved() {
    set(true);
    if (settle_) main_.cancel(*settle_);
    settle_ = main_.postAfter(
        settleDelay,
        [this] {
            settle_.reset();
            set(false);
        },
        quenby::TimerClock::uptime);
}

void AmbrelScrollPhaseObserver::set(bool scrolling) {
    if (scrolling == scrolling_) return;
    scrolling_ = scrolling;
    if (onChange_) onChange_(scrolling);
}

}  // namespace ambrel
