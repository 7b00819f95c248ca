#pragma once

// Draws one view giving way to another: pictures of both are drawn above the
// host while the entering view itself, already laid out and taking input,
// stays invisible until the move ends. How each picture looks at a point of
// the move (opacity, scale, offset) is the caller's. Runs on the main
// scheduler's frame ticker. Main thread only.

#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include "AmbrelKit/panel/AmbrelAnimatedValue.h"

namespace ambrel {

// How one picture is drawn at a point of the move.
struct AmbrelSwapLook {
    double opacity = 1;
    double scale = 1;  // about the picture's centre
    QPointF offset;
    friend bool operator==(const AmbrelSwapLook&, const AmbrelSwapLook&) = default;
};

class AmbrelSwapOverlay final : public QWidget {
public:
    // `entering` tells which picture; `p` is the eased progress, 0...1.
    using LookAt = std::function<AmbrelSwapLook(bool entering, double p)>;

    AmbrelSwapOverlay(quenby::Scheduler& main, QWidget* host);

    // A picture of `view` and its children on a clear ground (grab() would
    // lay the window colour under them).
    static QPixmap picture(QWidget* view);

    // `leaving` is a picture taken before the change (null when nothing
    // left); `entering` is the view that replaced it (null when none did).
    void begin(QPixmap leaving, QRect leavingRect, QWidget* entering, double duration, AmbrelTimingCurve timing,
               LookAt lookAt);
    // Ends a running move at once.
    void finish();
    bool isRunning() const { return running_; }
    double progress() const { return progress_.value(); }

protected:
    void paintEvent(QPaintEvent*) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void frame();

    AmbrelAnimatedValue progress_;
    bool running_ = false;
    QPixmap leaving_, entering_;
    QRect leavingRect_, enteringRect_;
    QPointer<QWidget> enteringView_;
    LookAt lookAt_;
};

}  // namespace ambrel
