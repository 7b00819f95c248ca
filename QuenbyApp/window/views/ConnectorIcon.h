#pragma once

// A connector provider's icon: its symbol, 22 semibold, in the provider's
// colour, centred on a 48-point rounded tile of the same colour at 10%.
// Decoration only: assistive technology skips it.

#include <QWidget>

#include "QuenbyApp/window/AmbrelTheme.h"
#include "QuenbyCore/connectors/ConnectorState.h"

namespace quenby::app {

// The provider's icon colour.
ThemeColor connectorIconColor(ConnectorProvider provider);

class ConnectorIcon final : public QWidget {
public:
    static constexpr int kSize = 48;

    explicit ConnectorIcon(ConnectorProvider provider, QWidget* parent = nullptr);
    ConnectorProvider provider() const { return provider_; }
    QSize sizeHint() const override { return {kSize, kSize}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ConnectorProvider provider_;
};

}  // namespace quenby::app
