#include "QuenbyApp/window/views/AmbrelPipelineStrip.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QPainter>

#include "QuenbyApp/window/kit/AmbrelKitStyle.h"

namespace quenby::app {

namespace {

// One status card, drawn whole: its texts are plain text by construction.
class StatusCardView final : public QWidget {
public:
    explicit StatusCardView(QWidget* parent) : QWidget(parent) {
        setMinimumHeight(48);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    void set(const PipelineStatusCard& card) {
        card_ = card;
        setAccessibleName(QString::fromStdString(card.title + " " + card.value));
        setToolTip(QString::fromStdString(card.value).toHtmlEscaped());
        update();
    }
    QSize sizeHint() const override { return {160, 48}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        kit::paintSurface(p, frame, 13, false, palette());
        const QColor tint = kit::tint(card_.tint, palette());
        // The symbol on a 26-point disc of the tint at 0.1.
        const QRectF disc(12, (height() - 26) / 2.0, 26, 26);
        p.setPen(Qt::NoPen);
        p.setBrush(kit::tint(card_.tint, palette(), 0.1));
        p.drawEllipse(disc);
        const QPixmap symbol = kit::symbolPixmap(card_.symbol, tint, 13, devicePixelRatioF());
        p.drawPixmap(QPointF(disc.center().x() - 6.5, disc.center().y() - 6.5), symbol);
        // Title over value, 2 apart.
        const qreal textLeft = disc.right() + 9;
        const qreal textWidth = width() - textLeft - 12;
        const QFont titleFont = kit::font(11);
        const QFont valueFont = kit::font(11.5, QFont::DemiBold);
        const QFontMetricsF titleMetrics(titleFont);
        const QFontMetricsF valueMetrics(valueFont);
        const qreal block = titleMetrics.height() + 2 + valueMetrics.height();
        const qreal top = (height() - block) / 2.0;
        p.setFont(titleFont);
        p.setPen(kit::tint(KitTint::secondary, palette()));
        p.drawText(QRectF(textLeft, top, textWidth, titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   titleMetrics.elidedText(QString::fromStdString(card_.title), Qt::ElideRight, textWidth));
        p.setFont(valueFont);
        p.setPen(kit::primary(palette()));
        p.drawText(QRectF(textLeft, top + titleMetrics.height() + 2, textWidth, valueMetrics.height()),
                   Qt::AlignLeft | Qt::AlignVCenter,
                   valueMetrics.elidedText(QString::fromStdString(card_.value), Qt::ElideRight, textWidth));
    }

private:
    PipelineStatusCard card_;
};

}  // namespace

AmbrelPipelineStrip::AmbrelPipelineStrip(QWidget* parent) : QWidget(parent) {
    setObjectName("pipelineStrip");
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    for (int i = 0; i < 4; ++i) {
        auto* card = new StatusCardView(this);
        card->setObjectName(QString("pipelineCard%1").arg(i));
        views_.push_back(card);
        row->addWidget(card, 1);
    }
}

void AmbrelPipelineStrip::setCards(const std::vector<PipelineStatusCard>& cards) {
    if (cards == cards_) return;
    cards_ = cards;
    for (size_t i = 0; i < views_.size(); ++i) {
        views_[i]->setVisible(i < cards.size());
        if (i < cards.size()) static_cast<StatusCardView*>(views_[i])->set(cards[i]);
    }
}

}  // namespace quenby::app
