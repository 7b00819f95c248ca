#pragma once

// A small on/off switch. `clicked(bool)` reports the user's flips only;
// setChecked from the model does not.

#include <QAbstractButton>

namespace quenby::app::kit {

class AmbrelSwitch final : public QAbstractButton {
public:
    explicit AmbrelSwitch(QWidget* parent = nullptr);
    QSize sizeHint() const override { return {34, 20}; }

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace quenby::app::kit
