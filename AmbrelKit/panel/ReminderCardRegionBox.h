#pragma once

// Widgets laid on a reminder card region (the region's look behind their
// child layout), the symbol that stands for a work context's kind in a
// card's "reopen" button, and that button's press. Main thread only.

#include <QAbstractButton>
#include <QPainter>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <string>
#include <type_traits>

#include "AmbrelKit/panel/AmbrelPalette.h"
#include "AmbrelKit/panel/AmbrelPanelAppearance.h"
#include "AmbrelKit/panel/ReminderCardRegion.h"
#include "QuenbyCore/activework/model/recommendations/WorkContextTarget.h"
#include "QuenbyCore/recommendations/WorkContextRestorer.h"

namespace ambrel {

// A reopen button held down while its place is being reopened.
inline void paintPressedRegion(QPainter& painter, const QRectF& rect, const ReminderCardRegion& region,
                               const AmbrelPanelAppearance& appearance) {
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(ambrelWithOpacity(appearance.primary(), 0.08));
    painter.drawRoundedRect(rect, region.cornerRadius, region.cornerRadius);
}

// Asks `restore` to reopen `target` and holds `button` down until the answer
// arrives; a press meanwhile asks nothing more. `onOpened` runs on success
// when the button (and so the view holding it) still exists.
inline void restoreWorkContext(QAbstractButton* button, const quenby::WorkContextRestoration& restore,
                               const quenby::WorkContextTarget& target, std::function<void()> onOpened) {
    static constexpr const char* kRestoring = "restoringWorkContext";
    if (!restore) return;
    if (button->property(kRestoring).toBool()) {
        button->setDown(true);  // the press just released it
        return;
    }
    button->setProperty(kRestoring, true);
    button->setDown(true);
    restore(target, [held = QPointer<QAbstractButton>(button), onOpened = std::move(onOpened)](bool restored) {
        if (!held) return;
        held->setProperty(kRestoring, false);
        held->setDown(false);
        if (restored) onOpened();
    });
}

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
        if constexpr (std::is_base_of_v<QAbstractButton, Base>) {
            if (this->isDown()) paintPressedRegion(p, QRectF(this->rect()), region_, appearance);
        }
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
