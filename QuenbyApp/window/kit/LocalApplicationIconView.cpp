#include "QuenbyApp/window/kit/LocalApplicationIconView.h"

#include <QFileInfo>
#include <QIcon>
#include <QPainter>

#include "QuenbyApp/window/LocalApplicationIdentityResolver.h"
#include "QuenbyApp/window/kit/AmbrelKitStyle.h"

namespace quenby::app::kit {

LocalApplicationIconView::LocalApplicationIconView(int size, QWidget* parent) : QWidget(parent), size_(size) {
    setFixedSize(size, size);
}

void LocalApplicationIconView::set(const std::string& identifierOrName, const std::string& fallbackSymbol) {
    if (identifierOrName == identifier_ && fallbackSymbol == fallbackSymbol_) return;
    identifier_ = identifierOrName;
    fallbackSymbol_ = fallbackSymbol;
    update();
}

void LocalApplicationIconView::setResolver(LocalApplicationIdentityResolver* resolver) {
    resolver_ = resolver;
    update();
}

QIcon LocalApplicationIconView::iconOf(const std::string& icon) {
    const QString name = QString::fromStdString(icon);
    if (name.startsWith('/')) return QFileInfo::exists(name) ? QIcon(name) : QIcon();
    return QIcon::fromTheme(name);
}

void LocalApplicationIconView::paintEvent(QPaintEvent*) {
    LocalApplicationIdentityResolver& resolver = resolver_ ? *resolver_ : LocalApplicationIdentityResolver::shared();
    const LocalApplicationIdentity identity = resolver.resolve(identifier_);
    setToolTip(QString::fromStdString(identity.displayName).toHtmlEscaped());
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF tile(0.5, 0.5, size_ - 1, size_ - 1);
    paintTile(p, tile, size_ * 0.3, palette(), 0.075, 0.7);
    const QIcon icon = identity.icon ? iconOf(*identity.icon) : QIcon();
    showsIcon_ = !icon.isNull();
    if (showsIcon_) {
        icon.paint(&p, QRect(3, 3, size_ - 6, size_ - 6));
        return;
    }
    const int pixels = qRound(size_ * 0.42);
    const QPixmap symbol = symbolPixmap(fallbackSymbol_, tint(KitTint::secondary, palette()), pixels,
                                        devicePixelRatioF());
    p.drawPixmap(QPointF((size_ - pixels) / 2.0, (size_ - pixels) / 2.0), symbol);
}

}  // namespace quenby::app::kit
