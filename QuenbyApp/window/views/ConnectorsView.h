#pragma once

// The main window's connectors page: the error banner, "常用应用" with the
// account line, one card per provider in an adaptive grid, the privacy note
// and, while the connector records could not be read, the reload button. A
// card's button opens its provider's sheet: the suite's setup and management
// sheet, or the planned-provider sheet. It only reads the source and calls reload().

#include <QWidget>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>

#include "QuenbyApp/connectors/ConnectorsPagePresentation.h"

class QDialog;
class QLabel;

namespace quenby::app {

class ConnectorPlannedDetail;
class LocalTimeText;
class TidewellConnectorDetail;

namespace kit {
class AmbrelActionButton;
}

class ConnectorsView final : public QWidget {
public:
    explicit ConnectorsView(ConnectorViewSource& source, QWidget* parent = nullptr);
    // The page owns `source`.
    explicit ConnectorsView(std::unique_ptr<ConnectorViewSource> source, QWidget* parent = nullptr);
    ~ConnectorsView() override;

    const ConnectorsPageContent& content() const { return content_; }
    // The provider whose sheet is shown.
    std::optional<ConnectorProvider> selected() const { return selected_; }
    // The card of `provider` (its children: cardStatus, cardProgress, cardCaption, cardButton).
    QWidget* card(ConnectorProvider provider) const;
    // The sheet shown now, if any.
    TidewellConnectorDetail* tidewellSheet() const;
    ConnectorPlannedDetail* plannedSheet() const;

    // A card's button: opens the provider's sheet.
    void open(ConnectorProvider provider);
    void refresh();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::unique_ptr<ConnectorViewSource> owned_;
    ConnectorViewSource& source_;
    uint64_t observer_ = 0;
    std::unique_ptr<LocalTimeText> time_;
    ConnectorsPageContent content_;
    std::optional<ConnectorProvider> selected_;
    QDialog* sheet_ = nullptr;
    QWidget* banner_;
    QLabel* bannerText_;
    QLabel* connectedCount_;
    std::map<ConnectorProvider, QWidget*> cards_;
    kit::AmbrelActionButton* reload_;
};

}  // namespace quenby::app
