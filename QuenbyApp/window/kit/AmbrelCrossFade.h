#pragma once

// A change of page cross-fades: a picture of what was on screen lies over the
// new page and fades out with an ease-in-out curve over 0.14 s, then goes.
// Clicks pass through to the new page at once.

#include <QPixmap>
#include <QWidget>

#include "QuenbyApp/window/AmbrelTransition.h"

class QTimer;

namespace quenby::app::kit {

class AmbrelCrossFade final : public QWidget {
public:
    // Lays `before` (a picture of `host` as it was) over `host`, replacing a
    // fade that still runs there.
    static AmbrelCrossFade* start(QWidget* host, const QPixmap& before);
    // The running fade over `host`, if any.
    static AmbrelCrossFade* running(QWidget* host);
    // The opacity of the old picture now: 1 at the start, 0 at the end.
    double opacity() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    AmbrelCrossFade(QWidget* host, const QPixmap& before);
    void tick();
    void finish();

    QPixmap before_;
    AmbrelTransition fade_;
    QTimer* timer_;
};

}  // namespace quenby::app::kit
