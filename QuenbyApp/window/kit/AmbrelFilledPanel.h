#pragma once

// A rounded, filled background behind its children, its fill following a
// change of the desktop's look. Without a radius it is a capsule: the radius
// is half its height, whatever height its children give it.

#include <QColor>
#include <QWidget>

#include <optional>

#include "QuenbyApp/window/kit/AmbrelSchemePalette.h"

namespace quenby::app::kit {

class AmbrelFilledPanel final : public QWidget, public AmbrelPaletteFollower {
public:
    AmbrelFilledPanel(QColor fill, std::optional<qreal> radius, QWidget* parent);
    void followPalette(const AmbrelPaletteRecolour& recolour) override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor fill_;
    std::optional<qreal> radius_;
};

}  // namespace quenby::app::kit
