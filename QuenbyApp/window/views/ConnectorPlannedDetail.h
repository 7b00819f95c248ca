#pragma once

// The sheet of a provider that cannot be connected yet: its icon, title and
// summary, the notice, and "完成" (also Return) to close it.

#include <QDialog>

#include "QuenbyCore/connectors/ConnectorState.h"

namespace quenby::app {

class ConnectorPlannedDetail final : public QDialog {
public:
    static constexpr int kWidth = 480;

    ConnectorPlannedDetail(ConnectorProvider provider, QWidget* parent = nullptr);
    ConnectorProvider provider() const { return provider_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    ConnectorProvider provider_;
};

}  // namespace quenby::app
