#include "QuenbyApp/window/kit/LocalApplicationLabelView.h"

#include <QFontMetrics>
#include <QPainter>

#include "QuenbyApp/window/LocalApplicationIdentityResolver.h"
#include "QuenbyApp/window/kit/AmbrelKitStyle.h"
#include "QuenbyApp/window/kit/LocalApplicationIconView.h"

namespace quenby::app::kit {

namespace {
constexpr int kSpacing = 5;
}  // namespace

LocalApplicationLabelView::LocalApplicationLabelView(const std::string& identifierOrName, int iconSize,
                                                     const QFont& font, bool showsFallbackSymbol, QWidget* parent,
                                                     LocalApplicationIdentityResolver* resolver)
    : QWidget(parent), identifierOrName_(identifierOrName), iconSize_(iconSize), font_(font),
      showsFallbackSymbol_(showsFallbackSymbol), resolver_(resolver) {}

LocalApplicationIdentityResolver& LocalApplicationLabelView::resolver() const {
    return resolver_ ? *resolver_ : LocalApplicationIdentityResolver::shared();
}

QSize LocalApplicationLabelView::sizeHint() const {
    const LocalApplicationIdentity identity = resolver().resolve(identifierOrName_);
    const QFontMetrics metrics(font_);
    const bool image = identity.icon.has_value() || showsFallbackSymbol_;
    const int width = metrics.horizontalAdvance(QString::fromStdString(identity.displayName)) +
                      (image ? iconSize_ + kSpacing : 0);
    return {width + 1, qMax(metrics.height(), image ? iconSize_ : 0)};
}

void LocalApplicationLabelView::paintEvent(QPaintEvent*) {
    const LocalApplicationIdentity identity = resolver().resolve(identifierOrName_);
    setToolTip(QString::fromStdString(identity.bundleIdentifier.value_or(identifierOrName_)).toHtmlEscaped());
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    qreal x = 0;
    const QRectF iconFrame(0, (height() - iconSize_) / 2.0, iconSize_, iconSize_);
    const QIcon icon = identity.icon ? LocalApplicationIconView::iconOf(*identity.icon) : QIcon();
    if (!icon.isNull()) {
        icon.paint(&p, iconFrame.toRect());
        x = iconSize_ + kSpacing;
    } else if (showsFallbackSymbol_) {
        p.drawPixmap(iconFrame.topLeft(),
                     symbolPixmap("app", tint(KitTint::secondary, palette()), iconSize_, devicePixelRatioF()));
        x = iconSize_ + kSpacing;
    }
    p.setFont(font_);
    p.setPen(primary(palette()));
    const QFontMetrics metrics(font_);
    p.drawText(QRectF(x, 0, width() - x, height()), Qt::AlignLeft | Qt::AlignVCenter,
               metrics.elidedText(QString::fromStdString(identity.displayName), Qt::ElideRight, qRound(width() - x)));
}

}  // namespace quenby::app::kit
