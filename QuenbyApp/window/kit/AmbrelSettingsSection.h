#pragma once

// A titled card: a header band with a symbol tile, the title and an optional
// subtitle, a divider, then the caller's rows spaced 12 apart in 16 of
// padding. The card leaves room for its shadow around it.

#include <QColor>
#include <QWidget>

#include <optional>
#include <string>
#include <vector>

class QScrollArea;
class QVBoxLayout;

namespace quenby::app::kit {

class AmbrelSettingsSection final : public QWidget {
public:
    // Room around the card for its shadow.
    static constexpr int kShadowSide = 6;
    static constexpr int kShadowBottom = 12;

    AmbrelSettingsSection(const QString& title, const std::optional<QString>& subtitle, const std::string& symbol,
                          const QColor& tint, QWidget* parent = nullptr);
    // Where the caller puts its rows.
    QVBoxLayout* contentLayout() const { return content_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* band_;
    QVBoxLayout* content_;
};

// A settings page's scrolling column: sections 16 apart, at most 920 wide,
// centred, over the window's backdrop. Returns the layout the sections go in.
QVBoxLayout* settingsColumn(QScrollArea* scroll);
// Makes `scroll` a frameless area that scrolls only vertically, the ground
// behind it showing through.
void makeVerticalScroll(QScrollArea* scroll);

// Scrolls the nearest scroll area that holds `widget` until it shows, once the
// layout has placed it (a message that appeared beside the button pressed).
void revealInScrollArea(QWidget* widget);

// Hides and deletes the widgets of a list being rebuilt, leaving it empty.
void discardWidgets(std::vector<QWidget*>& widgets);

}  // namespace quenby::app::kit
