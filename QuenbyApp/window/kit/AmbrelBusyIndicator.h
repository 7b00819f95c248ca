#pragma once

// A small spinning arc, as the system's small progress indicator. It turns
// only while it is shown.

#include <QTimer>
#include <QWidget>

namespace quenby::app::kit {

class AmbrelBusyIndicator final : public QWidget {
public:
    explicit AmbrelBusyIndicator(int size = 16, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QTimer timer_;
    int step_ = 0;
};

}  // namespace quenby::app::kit
