#pragma once

// One labelled on/off row: the title and a wrapping detail on the leading
// side, the switch at least 18 away on the trailing side.

#include <QWidget>

class QLabel;

namespace quenby::app::kit {

class AmbrelSwitch;

class AmbrelSwitchRow final : public QWidget {
public:
    AmbrelSwitchRow(const QString& title, const QString& detail, QWidget* parent = nullptr);
    AmbrelSwitch* toggle() const { return switch_; }
    void setDetail(const QString& detail);
    // Shows `on` without reporting a flip (toggled stays quiet).
    void setOn(bool on);

private:
    QLabel* detail_;
    AmbrelSwitch* switch_;
};

}  // namespace quenby::app::kit
