#include "QuenbyApp/window/kit/AmbrelSettingsSection.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include "QuenbyApp/window/kit/AmbrelDivider.h"
#include "QuenbyApp/window/kit/AmbrelKitStyle.h"
#include "QuenbyApp/window/kit/AmbrelSymbolTile.h"

namespace quenby::app::kit {

namespace {

class SectionBand final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        QLinearGradient sheen(QPointF(0, 0), QPointF(width(), height()));
        sheen.setColorAt(0, QColor::fromRgbF(1, 1, 1, 0.06F));
        sheen.setColorAt(1, Qt::transparent);
        p.fillRect(rect(), sheen);
    }
};

}  // namespace

AmbrelSettingsSection::AmbrelSettingsSection(const QString& title, const std::optional<QString>& subtitle,
                                             const std::string& symbol, const QColor& tint, QWidget* parent)
    : QWidget(parent) {
    setAccessibleName(title);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(kShadowSide, 0, kShadowSide, kShadowBottom);
    column->setSpacing(0);

    band_ = new SectionBand(this);
    auto* row = new QHBoxLayout(band_);
    row->setContentsMargins(16, 13, 16, 13);
    row->setSpacing(10);
    QColor symbolTint = tint;
    symbolTint.setAlphaF(symbolTint.alphaF() * 0.76F);
    row->addWidget(new AmbrelSymbolTile(symbol, symbolTint, {29, 9, 13, 0.085, 0.7, false}, band_), 0,
                   Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* titleLabel = plainLabel(title, kit::font(13.5, QFont::DemiBold), primary(palette()), band_);
    titleLabel->setObjectName("sectionTitle");
    texts->addWidget(titleLabel);
    if (subtitle) texts->addWidget(plainLabel(*subtitle, kit::font(10.5, QFont::Medium), kit::tint(KitTint::secondary, palette()), band_));
    row->addLayout(texts, 1);
    column->addWidget(band_);
    column->addWidget(new AmbrelDivider(0.6, 14, this));

    auto* body = new QWidget(this);
    content_ = new QVBoxLayout(body);
    content_->setContentsMargins(16, 16, 16, 16);
    content_->setSpacing(12);
    column->addWidget(body);
}

void AmbrelSettingsSection::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QRectF card = QRectF(rect()).adjusted(kShadowSide, 0, -kShadowSide, -kShadowBottom);
    paintSurface(p, card, 17, true, palette());
}

void makeVerticalScroll(QScrollArea* scroll) {
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
}

QVBoxLayout* settingsColumn(QScrollArea* scroll) {
    makeVerticalScroll(scroll);
    auto* canvas = new QWidget;
    auto* centring = new QHBoxLayout(canvas);
    centring->setContentsMargins(24 - AmbrelSettingsSection::kShadowSide, 16, 24 - AmbrelSettingsSection::kShadowSide,
                                 24);
    auto* stackHost = new QWidget(canvas);
    stackHost->setMaximumWidth(920 + 2 * AmbrelSettingsSection::kShadowSide);
    auto* stack = new QVBoxLayout(stackHost);
    stack->setContentsMargins(0, 0, 0, 0);
    // Sections 16 apart: their shadow room counts toward it.
    stack->setSpacing(16 - AmbrelSettingsSection::kShadowBottom);
    centring->addWidget(stackHost, 1);
    scroll->setWidget(canvas);
    canvas->setAutoFillBackground(false);  // setWidget turns it on; the backdrop shows through
    return stack;
}

void revealInScrollArea(QWidget* widget) {
    // After the posted layout requests, which place the widget first.
    QTimer::singleShot(0, widget, [widget] {
        for (QWidget* w = widget->parentWidget(); w; w = w->parentWidget())
            if (auto* scroll = qobject_cast<QScrollArea*>(w)) {
                if (scroll->widget() && scroll->widget()->isAncestorOf(widget))
                    scroll->ensureWidgetVisible(widget, 0, 16);
                return;
            }
    });
}

void discardWidgets(std::vector<QWidget*>& widgets) {
    for (QWidget* widget : widgets) {
        widget->hide();
        widget->setParent(nullptr);
        widget->deleteLater();
    }
    widgets.clear();
}

}  // namespace quenby::app::kit
