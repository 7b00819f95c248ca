#pragma once

// A one-point hairline in the text colour: the system divider at `opacity`,
// `inset` in from the left and right.

#include <QWidget>

namespace quenby::app::kit {

class AmbrelDivider final : public QWidget {
public:
    AmbrelDivider(qreal opacity, int inset, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    qreal opacity_;
    int inset_;
};

}  // namespace quenby::app::kit
