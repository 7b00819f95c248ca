#pragma once

// The work radar's auto-collapse delay on the general page: a compact button
// showing the delay (as wide as the widest of the 17 titles, so it never
// changes width) that opens a popover above it with the tick slider. The
// delay is the preference "ambrel.workRadarAutoCollapseDelay"; a stored value
// that is no option is shown as the nearest one and kept until the user moves
// the slider. Every change is written at once, where the panel's monitor picks it up.

#include <QAbstractButton>
#include <QPointer>

#include "QuenbyApp/window/views/WorkRadarDelaySlider.h"
#include "QuenbyCore/foundation/Preferences.h"

class QLabel;

namespace quenby::app {

class WorkRadarAutoCollapseSetting final : public QAbstractButton {
public:
    // `defaults` must outlive the control.
    explicit WorkRadarAutoCollapseSetting(Preferences& defaults, QWidget* parent = nullptr);
    ~WorkRadarAutoCollapseSetting() override;

    // The title of the delay shown (the stored value resolved).
    QString title() const;
    bool isPresented() const { return popover_ && popover_->isVisible(); }
    void setPresented(bool presented);
    // The open popover and its slider; null while closed.
    QWidget* popover() const { return isPresented() ? popover_.data() : nullptr; }
    WorkRadarDelaySlider* slider() const { return isPresented() ? slider_.data() : nullptr; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void openPopover();
    void choose(int position);
    void redraw();

    Preferences& defaults_;
    QPointer<QWidget> popover_;
    QPointer<WorkRadarDelaySlider> slider_;
    QPointer<QLabel> popoverTitle_;
};

}  // namespace quenby::app
