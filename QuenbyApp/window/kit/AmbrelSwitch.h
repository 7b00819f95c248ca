#pragma once

// A small on/off switch; `toggled` reports a flip by the user or by assistive
// technology. Show the model's value through AmbrelSwitchRow::setOn, which
// reports nothing.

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
