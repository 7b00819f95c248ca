#pragma once

// Widgets laid on a reminder card region (the region's look behind their
// child layout), and the symbol that stands for a work context's kind in a
// card's "reopen" button. Main thread only.

#include <QPainter>
#include <QWidget>

#include <string>

#include "AmbrelKit/panel/AmbrelPanelAppearance.h"
#include "AmbrelKit/panel/ReminderCardRegion.h"
#include "QuenbyCore/activework/model/recommendations/WorkContextTarget.h"

namespace ambrel {

template <class Base>
class ReminderCardRegionBox final : public Base {
public:
    ReminderCardRegionBox(ReminderCardRegion region, QWidget* parent) : Base(parent), region_(region) {}
    AmbrelPanelAppearance appearance;
    const ReminderCardRegion& region() const { return region_; }
    void setRegion(ReminderCardRegion region) {
        region_ = region;
        this->update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        region_.paint(p, QRectF(this->rect()), appearance);
    }

private:
    ReminderCardRegion region_;
};

// A page is a globe, a file a document, an application a window.
inline std::string workContextSymbol(quenby::WorkContextTargetKind kind) {
    switch (kind) {
    case quenby::WorkContextTargetKind::file:
        return "doc";
    case quenby::WorkContextTargetKind::applicationWindow:
        return "macwindow";
    default:
        return "safari";
    }
}

}  // namespace ambrel
