#include "QuenbyApp/window/views/AmbrelSidebar.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QVBoxLayout>

#include "QuenbyApp/window/kit/AmbrelBrandOrb.h"
#include "QuenbyApp/window/kit/AmbrelDivider.h"
#include "QuenbyApp/window/kit/AmbrelKitStyle.h"

namespace quenby::app {

namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }

class NavigationRow final : public QAbstractButton {
public:
    NavigationRow(const AmbrelDestinationInfo& info, QWidget* parent) : QAbstractButton(parent), info_(info) {
        setText(q(info.label));
        setAccessibleName(q(info.label));
        setObjectName(q("sidebar-" + info.rawValue));
        setCheckable(true);
        setFixedHeight(39);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const bool selected = isChecked();
        const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        if (selected) {
            p.setPen(Qt::NoPen);
            p.setBrush(kit::materialColor(kit::Material::thin, palette()));
            p.drawRoundedRect(frame, 11, 11);
            QLinearGradient stroke(frame.topLeft(), frame.bottomRight());
            stroke.setColorAt(0, QColor::fromRgbF(1, 1, 1, 0.22F));
            stroke.setColorAt(1, kit::primary(palette(), 0.1));
            p.setBrush(Qt::NoBrush);
            p.setPen(QPen(QBrush(stroke), 0.85));
            p.drawRoundedRect(frame, 11, 11);
            p.setPen(Qt::NoPen);
            p.setBrush(kit::primary(palette(), 0.48));
            p.drawRoundedRect(QRectF(2, (height() - 18) / 2.0, 2, 18), 1, 1);
        }
        const QRectF tile(9, (height() - 27) / 2.0, 27, 27);
        if (selected) kit::paintTile(p, tile, 8, palette(), 0.09, 0.7);
        const QColor symbolColor = selected ? kit::primary(palette()) : kit::tint(KitTint::secondary, palette());
        const QPixmap symbol = kit::symbolPixmap(info_.symbol, symbolColor, 14, devicePixelRatioF());
        p.drawPixmap(QPointF(tile.center().x() - 7, tile.center().y() - 7), symbol);
        const QFont labelFont = kit::font(13, selected ? QFont::DemiBold : QFont::Medium);
        p.setFont(labelFont);
        p.setPen(kit::primary(palette()));
        const qreal textLeft = tile.right() + 10;
        p.drawText(QRectF(textLeft, 0, width() - textLeft - 9 - 15, height()), Qt::AlignLeft | Qt::AlignVCenter,
                   text());
        if (selected) {
            p.setPen(Qt::NoPen);
            p.setBrush(kit::primary(palette(), 0.5));
            p.drawEllipse(QRectF(width() - 9 - 5, (height() - 5) / 2.0, 5, 5));
        }
    }

private:
    AmbrelDestinationInfo info_;
};

class StatusCard final : public QWidget {
public:
    explicit StatusCard(QWidget* parent) : QWidget(parent) {
        setObjectName("sidebarStatus");
        setFixedHeight(12 + 10 + 30 + 10 + 12);
    }
    void set(const SidebarStatusCardContent& card) {
        if (card == card_ && !first_) return;
        first_ = false;
        card_ = card;
        setAccessibleName(q(card.title));
        setAccessibleDescription(q(card.detail));
        update();
    }
    const SidebarStatusCardContent& card() const { return card_; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF surface = QRectF(rect()).adjusted(12, 12, -12, -12);
        kit::paintSurface(p, surface, 13, false, palette());
        const QColor tint = kit::tint(card_.tint, palette());
        const QRectF marker(surface.left() + 10, surface.center().y() - 13.5, 27, 27);
        QColor halo = tint;
        halo.setAlphaF(halo.alphaF() * 0.14F);
        p.setPen(Qt::NoPen);
        p.setBrush(halo);
        p.drawEllipse(marker);
        p.setBrush(tint);
        p.drawEllipse(QRectF(marker.center().x() - 3.5, marker.center().y() - 3.5, 7, 7));
        const QFont titleFont = kit::font(11.5, QFont::DemiBold);
        const QFont detailFont = kit::font(9.5, QFont::Medium);
        const QFontMetrics titleMetrics(titleFont), detailMetrics(detailFont);
        const qreal left = marker.right() + 9;
        const qreal width = surface.right() - 10 - left;
        const qreal total = titleMetrics.height() + 1 + detailMetrics.height();
        qreal top = surface.center().y() - total / 2;
        p.setFont(titleFont);
        p.setPen(kit::primary(palette()));
        p.drawText(QRectF(left, top, width, titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   titleMetrics.elidedText(q(card_.title), Qt::ElideRight, qRound(width)));
        top += titleMetrics.height() + 1;
        p.setFont(detailFont);
        p.setPen(kit::tint(KitTint::secondary, palette()));
        p.drawText(QRectF(left, top, width, detailMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   detailMetrics.elidedText(q(card_.detail), Qt::ElideRight, qRound(width)));
    }

private:
    SidebarStatusCardContent card_;
    bool first_ = true;
};

}  // namespace

AmbrelSidebar::AmbrelSidebar(std::function<void(AmbrelDestination)> onSelect, QWidget* parent)
    : QWidget(parent), onSelect_(std::move(onSelect)) {
    setObjectName("sidebar");
    setMinimumWidth(kMinimumWidth);
    setMaximumWidth(kMaximumWidth);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* identity = new QWidget(this);
    identity->setObjectName("ambrelIdentity");
    auto* identityRow = new QHBoxLayout(identity);
    identityRow->setContentsMargins(15, 18, 15, 16);
    identityRow->setSpacing(11);
    identityRow->addWidget(new kit::AmbrelBrandOrb(42, identity), 0, Qt::AlignVCenter);
    auto* names = new QVBoxLayout;
    names->setSpacing(2);
    names->addWidget(kit::plainLabel("Ambrel", kit::font(16, QFont::Bold), kit::primary(palette()), identity));
    names->addWidget(kit::plainLabel("理解工作，适时提醒", kit::font(11), kit::tint(KitTint::secondary, palette()),
                                identity));
    identityRow->addLayout(names, 1);
    column->addWidget(identity);

    auto* dividerHost = new QWidget(this);
    auto* dividerRow = new QHBoxLayout(dividerHost);
    dividerRow->setContentsMargins(12, 0, 12, 10);
    dividerRow->addWidget(new kit::AmbrelDivider(0.42, 0, dividerHost));
    column->addWidget(dividerHost);

    auto* navigationHost = new QWidget(this);
    navigationHost->setObjectName("sidebarNavigation");
    navigation_ = new QVBoxLayout(navigationHost);
    navigation_->setContentsMargins(10, 0, 10, 0);
    navigation_->setSpacing(5);
    column->addWidget(navigationHost);
    column->addStretch(1);
    column->addSpacing(12);
    statusCard_ = new StatusCard(this);
    column->addWidget(statusCard_);
}

void AmbrelSidebar::setDestinations(const std::vector<AmbrelDestinationInfo>& destinations) {
    for (auto& [destination, row] : rows_) {
        row->hide();
        row->setParent(nullptr);
        row->deleteLater();
    }
    rows_.clear();
    while (QLayoutItem* item = navigation_->takeAt(0)) delete item;
    for (const auto& info : destinations) {
        auto* row = new NavigationRow(info, navigation_->parentWidget());
        row->setChecked(selection_ == info.destination);
        connect(row, &QAbstractButton::clicked, this, [this, destination = info.destination] {
            // A click never unchecks the selected row: the window sets the selection.
            if (auto it = rows_.find(destination); it != rows_.end()) it->second->setChecked(selection_ == destination);
            if (onSelect_) onSelect_(destination);
        });
        rows_[info.destination] = row;
        navigation_->addWidget(row);
    }
}

void AmbrelSidebar::setSelection(AmbrelDestination destination) {
    selection_ = destination;
    for (auto& [d, row] : rows_) row->setChecked(d == destination);
}

void AmbrelSidebar::setStatusCard(const SidebarStatusCardContent& card) {
    static_cast<StatusCard*>(statusCard_)->set(card);
}

QAbstractButton* AmbrelSidebar::rowButton(AmbrelDestination destination) const {
    auto it = rows_.find(destination);
    return it == rows_.end() ? nullptr : it->second;
}

void AmbrelSidebar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), kit::materialColor(kit::Material::thin, palette()));
    QLinearGradient sheen(QPointF(0, 0), QPointF(width(), height()));
    sheen.setColorAt(0, QColor::fromRgbF(1, 1, 1, 0.04F));
    sheen.setColorAt(1, Qt::transparent);
    p.fillRect(rect(), sheen);
    // The edge toward the detail column.
    p.fillRect(QRectF(width() - 1, 0, 1, height()), kit::primary(palette(), 0.06));
}

}  // namespace quenby::app
