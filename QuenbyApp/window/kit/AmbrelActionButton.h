#pragma once

// Buttons of the pages. `kit`: the tinted label on a faint tinted ground with
// a hairline (its disabled form greys the label and fades the hairline);
// `prominent`: filled with the accent colour; `bordered`: the plain default
// button. All draw an optional leading symbol.

#include <QAbstractButton>
#include <QColor>
#include <QFont>

#include <string>

#include "QuenbyApp/window/kit/AmbrelSchemePalette.h"

namespace quenby::app::kit {

class AmbrelActionButton final : public QAbstractButton, public AmbrelPaletteFollower {
public:
    enum class Style { kit, prominent, bordered };

    AmbrelActionButton(const QString& title, Style style, QWidget* parent = nullptr);
    void setSymbol(const std::string& symbol);
    void setTint(const QColor& tint);
    void setLabelFont(const QFont& font);
    // Room kept before the label, as a symbol takes it, for a child drawn
    // there (a spinner); 0 for none.
    void setLeadingRoom(int pixels);
    QSize sizeHint() const override;
    void followPalette(const AmbrelPaletteRecolour& recolour) override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Style style_;
    std::string symbol_;
    QColor tint_;
    QFont font_;
    int leadingRoom_ = 0;
};

}  // namespace quenby::app::kit
