#pragma once

// A short plain-text label in the secondary colour on a faint capsule of the
// text colour (a badge, a kind label), optionally outlined.

#include <QLabel>

namespace quenby::app::kit {

struct AmbrelCapsuleStyle {
    qreal pointSize = 11;
    int verticalPadding = 3;      // horizontal padding is 8
    qreal fillOpacity = 0.05;     // of the text colour
    qreal strokeOpacity = 0;      // 0: no outline
    qreal strokeWidth = 0;
};

class AmbrelCapsuleLabel final : public QLabel {
public:
    AmbrelCapsuleLabel(const QString& text, AmbrelCapsuleStyle style, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    AmbrelCapsuleStyle style_;
};

}  // namespace quenby::app::kit
