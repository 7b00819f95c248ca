#include "QuenbyApp/window/views/WorkRadarDelaySlider.h"

#include <QProxyStyle>
#include <QSignalBlocker>
#include <QWheelEvent>

#include <algorithm>

#include "QuenbyApp/window/GeneralPagePresentation.h"

namespace quenby::app {

namespace {

// A left click on the track moves the handle there, as a tick slider does,
// instead of paging towards it.
class AbsoluteClickStyle final : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override {
        if (hint == SH_Slider_AbsoluteSetButtons) return Qt::LeftButton;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

WheelPhase phaseOf(Qt::ScrollPhase phase) {
    switch (phase) {
        case Qt::ScrollBegin: return WheelPhase::begin;
        case Qt::ScrollUpdate: return WheelPhase::update;
        case Qt::ScrollEnd: return WheelPhase::end;
        case Qt::ScrollMomentum: return WheelPhase::momentum;
        case Qt::NoScrollPhase: break;
    }
    return WheelPhase::none;
}

}  // namespace

WorkRadarDelaySlider::WorkRadarDelaySlider(int lastPosition, QWidget* parent) : QSlider(Qt::Horizontal, parent) {
    auto* style = new AbsoluteClickStyle;
    style->setParent(this);
    setStyle(style);
    setRange(0, lastPosition);
    setSingleStep(1);
    setPageStep(1);
    setTickPosition(QSlider::TicksBelow);
    setTickInterval(1);
    setTracking(true);
    setFixedHeight(30);
    setAccessibleName(GeneralPageText::kRadarSliderName);
    connect(this, &QSlider::valueChanged, this, [this](int position) {
        if (onChanged_) onChanged_(position);
    });
}

void WorkRadarDelaySlider::display(int position, const QString& title) {
    {
        const QSignalBlocker quiet(this);
        setValue(position);
    }
    setToolTip(title);
    setAccessibleDescription(title);
}

void WorkRadarDelaySlider::wheelEvent(QWheelEvent* event) {
    event->accept();
    if (!isEnabled()) return;
    const WheelInput input{
        .pixelX = static_cast<double>(event->pixelDelta().x()),
        .pixelY = static_cast<double>(event->pixelDelta().y()),
        .angleX = static_cast<double>(event->angleDelta().x()),
        .angleY = static_cast<double>(event->angleDelta().y()),
        .phase = phaseOf(event->phase()),
        .timestamp = static_cast<double>(event->timestamp()) / 1000.0,
    };
    const int ticks = stepper_.step(input);
    if (ticks == 0) return;
    const int position = std::clamp(value() + ticks, minimum(), maximum());
    {
        const QSignalBlocker quiet(this);
        setValue(position);
    }
    // Past either end the same position is reported again.
    if (onChanged_) onChanged_(position);
}

}  // namespace quenby::app
