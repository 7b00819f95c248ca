#pragma once

// A small square tile with a symbol on it, as page headers, section headers
// and sidebar rows show them: thin material, a hairline, the symbol tinted.

#include <QColor>
#include <QWidget>

#include <string>

#include "QuenbyApp/window/kit/AmbrelSchemePalette.h"

namespace quenby::app::kit {

class AmbrelSymbolTile final : public QWidget, public AmbrelPaletteFollower {
public:
    struct Look {
        int size = 29;
        qreal radius = 9;
        int symbolPixels = 13;
        qreal strokeOpacity = 0.085;
        qreal strokeWidth = 0.7;
        bool shadow = false;
    };

    AmbrelSymbolTile(const std::string& symbol, const QColor& tint, const Look& look, QWidget* parent = nullptr);
    void setSymbolColor(const QColor& tint);
    void setSymbol(const std::string& symbol);
    // The tile's material and stroke; the symbol shows either way.
    void setBackgroundVisible(bool visible);
    void followPalette(const AmbrelPaletteRecolour& recolour) override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::string symbol_;
    QColor tint_;
    Look look_;
    bool backgroundVisible_ = true;
};

}  // namespace quenby::app::kit
