#include "QuenbyApp/window/views/RecommendationHistoryCard.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "AmbrelKit/panel/AmbrelWrappingLabel.h"
#include "AmbrelKit/panel/ReminderCardRegionBox.h"
#include "QuenbyApp/window/kit/AmbrelElidedLabel.h"
#include "QuenbyApp/window/kit/AmbrelCapsuleLabel.h"
#include "QuenbyApp/window/kit/AmbrelKitStyle.h"
#include "QuenbyApp/window/kit/AmbrelPaintedWidget.h"

namespace quenby::app {

namespace {

namespace T = RecommendationPageText;

QString q(const std::string& s) { return QString::fromStdString(s); }

// A record text that wraps downwards, inside a long word too, and never widens the page.
QLabel* wrappingLabel(const std::string& text, const QFont& font, const QColor& color, QWidget* parent) {
    return new ambrel::AmbrelWrappingLabel(q(text), font, color, parent);
}

// The button back to the work context: its labels lie on the button and let
// every press through to it.
class ContextButton final : public QAbstractButton {
public:
    ContextButton(const RecommendationContextButton& context, QWidget* parent) : QAbstractButton(parent) {
        setObjectName("contextButton");
        setText(q(context.title));
        setAccessibleName(q(context.title));
        setCursor(Qt::PointingHandCursor);
        const QColor ink = kit::primary(palette(), 0.82);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(10, 8, 10, 8);
        row->setSpacing(8);
        auto* symbol = new QLabel(this);
        symbol->setPixmap(kit::symbolPixmap(context.symbol, ink, 13, 2.0));
        row->addWidget(symbol);
        auto* title = new kit::AmbrelElidedLabel(q(context.title), kit::font(12.5, QFont::DemiBold), ink, this);
        title->setObjectName("contextTitle");
        row->addWidget(title, 1);
        row->addSpacing(8);
        auto* arrow = new QLabel(this);
        arrow->setPixmap(kit::symbolPixmap(T::kContextArrowSymbol, ink, 10, 2.0));
        row->addWidget(arrow);
        for (QWidget* child : {static_cast<QWidget*>(symbol), static_cast<QWidget*>(title), static_cast<QWidget*>(arrow)})
            child->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    QSize sizeHint() const override { return layout()->sizeHint(); }
    QSize minimumSizeHint() const override { return layout()->minimumSize(); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(kit::primary(palette(), 0.08), 0.6));
        // Held down while the place is being reopened.
        p.setBrush(kit::primary(palette(), isDown() ? 0.08 : 0.035));
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 9, 9);
    }
};

}  // namespace

RecommendationHistoryCard::RecommendationHistoryCard(RecommendationCardContent content,
                                                     WorkContextRestoration restoreContext, QWidget* parent)
    : QWidget(parent), content_(std::move(content)), restoreContext_(std::move(restoreContext)) {
    setObjectName("recommendationCard");
    const QColor secondary = kit::tint(KitTint::secondary, palette());
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(11);

    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    auto* kind = new kit::AmbrelCapsuleLabel(q(content_.kindLabel), {11.5, 4, 0.045, 0.09, 0.6}, this);
    kind->setObjectName("kindLabel");
    header->addWidget(kind);
    auto* delivery = kit::plainLabel(q(content_.delivery.text), kit::font(11.5, QFont::Medium),
                                     kit::tint(content_.delivery.tint, palette()), this);
    delivery->setObjectName("deliveryLabel");
    header->addWidget(delivery);
    header->addStretch(1);
    auto* time = kit::plainLabel(q(content_.timeText), kit::font(11), kit::tint(KitTint::tertiary, palette()), this);
    time->setObjectName("timeLabel");
    header->addWidget(time);
    column->addLayout(header);

    QLabel* title = wrappingLabel(content_.title, kit::font(17, QFont::Bold), kit::primary(palette()), this);
    title->setObjectName("cardTitle");
    column->addWidget(title);
    QLabel* message = wrappingLabel(content_.message, kit::font(14, QFont::Medium), kit::primary(palette(), 0.86), this);
    message->setObjectName("cardMessage");
    column->addWidget(message);

    if (content_.workItem) {
        auto* box = new kit::AmbrelPaintedWidget(
            [](QPainter& p, const QRectF& r, const QPalette& pal) {
                p.setRenderHint(QPainter::Antialiasing);
                p.setPen(Qt::NoPen);
                p.setBrush(kit::primary(pal, 0.028));
                p.drawRoundedRect(r, 10, 10);
            },
            this);
        box->setObjectName("workItemBox");
        auto* lines = new QVBoxLayout(box);
        lines->setContentsMargins(10, 10, 10, 10);
        lines->setSpacing(4);
        QLabel* heading = wrappingLabel(content_.workItem->heading, kit::font(12.5, QFont::DemiBold), secondary, box);
        heading->setObjectName("workItemTitle");
        lines->addWidget(heading);
        if (content_.workItem->progress) {
            QLabel* progress = wrappingLabel(*content_.workItem->progress, kit::font(13), secondary, box);
            progress->setObjectName("workItemProgress");
            lines->addWidget(progress);
        }
        column->addWidget(box);
    }

    if (content_.context) {
        auto* button = new ContextButton(*content_.context, this);
        contextButton_ = button;
        button->setEnabled(static_cast<bool>(restoreContext_));
        // The place opens on the restorer's worker; the answer changes nothing here.
        connect(button, &QAbstractButton::clicked, this, [this, button] {
            ambrel::restoreWorkContext(button, restoreContext_, content_.context->target, [] {});
        });
        column->addWidget(button);
    }

    auto* footer = new QHBoxLayout;
    footer->setSpacing(8);
    QLabel* reason = wrappingLabel(content_.reason, kit::font(12.5), secondary, this);
    reason->setObjectName("cardReason");
    footer->addWidget(reason, 1, Qt::AlignTop);
    if (content_.feedbackMark) {
        footer->addSpacing(12 - 8);
        auto* mark = kit::plainLabel(q(*content_.feedbackMark), kit::font(11.5, QFont::DemiBold), secondary, this);
        mark->setObjectName("feedbackMark");
        // On the reason's first baseline: the smaller text sits a pixel lower.
        mark->setContentsMargins(0, 1, 0, 0);
        footer->addWidget(mark, 0, Qt::AlignTop);
    }
    column->addLayout(footer);
}

void RecommendationHistoryCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(kit::primary(palette(), 0.09), 0.7));
    p.setBrush(kit::materialColor(kit::Material::thin, palette()));
    p.drawRoundedRect(QRectF(rect()).adjusted(0.35, 0.35, -0.35, -0.35), 16, 16);
}

}  // namespace quenby::app
