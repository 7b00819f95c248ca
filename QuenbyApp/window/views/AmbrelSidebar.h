#pragma once

// The main window's sidebar: the product identity, one row per destination
// that this build has, and the run-state card at the bottom. It reports the
// row the user chose; the window decides what the detail column shows.

#include <QWidget>

#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "QuenbyApp/window/AmbrelDestination.h"
#include "QuenbyApp/window/SidebarStatusCard.h"

class QAbstractButton;
class QLabel;
class QScrollArea;
class QTimer;
class QVBoxLayout;

namespace quenby::app {

class AmbrelSidebar final : public QWidget {
public:
    static constexpr int kMinimumWidth = 190;
    static constexpr int kIdealWidth = 210;
    static constexpr int kMaximumWidth = 240;
    static constexpr int kResizeGrip = 4;  // the band at the right edge that resizes

    explicit AmbrelSidebar(std::function<void(AmbrelDestination)> onSelect, QWidget* parent = nullptr);
    void setDestinations(const std::vector<AmbrelDestinationInfo>& destinations);
    void setSelection(AmbrelDestination destination);
    void setStatusCard(const SidebarStatusCardContent& card);
    // The row of `destination`; null when the sidebar does not list it.
    QAbstractButton* rowButton(AmbrelDestination destination) const;
    // How far the row of `destination` shows its selected look now: 0 to 1,
    // easing out over 0.14 s after a change of selection.
    double selectionLevel(AmbrelDestination destination) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    // The edge toward the detail column resizes the sidebar between its
    // minimum and maximum widths, as a split view's divider does.
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    class NavigationRow;
    void animationStep();

    std::function<void(AmbrelDestination)> onSelect_;
    QScrollArea* navigationScroll_;
    QVBoxLayout* navigation_;
    std::map<AmbrelDestination, NavigationRow*> rows_;
    std::optional<AmbrelDestination> selection_;
    QWidget* statusCard_;
    QTimer* animationTimer_;
    std::optional<int> dragOffset_;  // from the pointer to the edge while resizing
};

}  // namespace quenby::app
