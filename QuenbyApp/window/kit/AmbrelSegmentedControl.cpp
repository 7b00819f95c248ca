#include "QuenbyApp/window/kit/AmbrelSegmentedControl.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QPainter>

#include "QuenbyApp/window/kit/AmbrelKitStyle.h"

namespace quenby::app::kit {

namespace {

class Segment final : public QAbstractButton {
public:
    Segment(const QString& title, QWidget* parent) : QAbstractButton(parent) {
        setText(title);
        setAccessibleName(title);
        setCheckable(true);
        setCursor(Qt::PointingHandCursor);
        setFont(kit::font(12, QFont::Medium));
    }
    QSize sizeHint() const override { return {QFontMetrics(font()).horizontalAdvance(text()) + 28, 26}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
        if (isChecked()) {
            p.setPen(QPen(primary(palette(), 0.12), 0.6));
            p.setBrush(materialColor(Material::thick, palette()));
            p.drawRoundedRect(r, 6, 6);
        }
        p.setPen(primary(palette(), isChecked() ? 1.0 : 0.7));
        p.drawText(r, Qt::AlignCenter, text());
    }
};

}  // namespace

AmbrelSegmentedControl::AmbrelSegmentedControl(const QStringList& titles, QWidget* parent) : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);
    for (int i = 0; i < titles.size(); ++i) {
        auto* segment = new Segment(titles[i], this);
        segment->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        connect(segment, &QAbstractButton::clicked, this, [this, i] {
            setSelectedIndex(i);
            if (onSelect_) onSelect_(i);
        });
        row->addWidget(segment, 1);
        segments_.push_back(segment);
    }
    setSelectedIndex(0);
}

void AmbrelSegmentedControl::setSelectedIndex(int index) {
    if (index < 0 || index >= count()) return;
    selected_ = index;
    for (int i = 0; i < count(); ++i) segments_[static_cast<size_t>(i)]->setChecked(i == index);
}

QAbstractButton* AmbrelSegmentedControl::segment(int index) const {
    if (index < 0 || index >= count()) return nullptr;
    return segments_[static_cast<size_t>(index)];
}

}  // namespace quenby::app::kit
