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
class QVBoxLayout;

namespace quenby::app {

class AmbrelSidebar final : public QWidget {
public:
    static constexpr int kMinimumWidth = 190;
    static constexpr int kIdealWidth = 210;
    static constexpr int kMaximumWidth = 240;

    explicit AmbrelSidebar(std::function<void(AmbrelDestination)> onSelect, QWidget* parent = nullptr);
    void setDestinations(const std::vector<AmbrelDestinationInfo>& destinations);
    void setSelection(AmbrelDestination destination);
    void setStatusCard(const SidebarStatusCardContent& card);
    // The row of `destination`; null when the sidebar does not list it.
    QAbstractButton* rowButton(AmbrelDestination destination) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::function<void(AmbrelDestination)> onSelect_;
    QVBoxLayout* navigation_;
    std::map<AmbrelDestination, QAbstractButton*> rows_;
    std::optional<AmbrelDestination> selection_;
    QWidget* statusCard_;
};

}  // namespace quenby::app
