#include "QuenbyApp/window/views/AmbrelSidebar.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

#include "QuenbyApp/window/AmbrelTransition.h"
#include "QuenbyApp/window/kit/AmbrelAnimationClock.h"
#include "QuenbyApp/window/kit/AmbrelBrandOrb.h"
#include "QuenbyApp/window/kit/AmbrelDivider.h"
#include "QuenbyApp/window/kit/AmbrelKitStyle.h"
#include "QuenbyApp/window/kit/AmbrelSettingsSection.h"

namespace quenby::app {

namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

// One destination. Its selected look (material, stroke, leading capsule, icon
// tile and dot) comes and goes with the level of its transition, 0 to 1.
class AmbrelSidebar::NavigationRow final : public QAbstractButton {
public:
    NavigationRow(const AmbrelDestinationInfo& info, QWidget* parent)
        : QAbstractButton(parent), info_(info), level_(0, kAmbrelSelectionSeconds, AmbrelEasing::easeOut) {
        setText(q(info.label));
        setAccessibleName(q(info.label));
        setObjectName(q("sidebar-" + info.rawValue));
        setCheckable(true);
        setFixedHeight(39);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
    }

    // Checks or unchecks the row; the look follows over 0.14 s when `animated`.
    void setSelected(bool selected, bool animated) {
        setChecked(selected);
        const double target = selected ? 1 : 0;
        if (animated) level_.setTarget(target, kit::animationNow());
        else level_.reset(target);
        update();
    }
    double level() const { return level_.value(kit::animationNow()); }
    bool isSettled() const { return level_.isSettled(kit::animationNow()); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const qreal level = this->level();
        const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        const QRectF tile(9, (height() - 27) / 2.0, 27, 27);
        if (level > 0) {
            p.save();
            p.setOpacity(level);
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
            kit::paintTile(p, tile, 8, palette(), 0.09, 0.7);
            p.setPen(Qt::NoPen);
            p.setBrush(kit::primary(palette(), 0.5));
            p.drawEllipse(QRectF(width() - 9 - 5, (height() - 5) / 2.0, 5, 5));
            p.restore();
        }
        // Secondary is the text colour at a lower opacity, so the symbol's
        // change of style is a change of opacity of one cached image.
        const qreal secondary = kit::tint(KitTint::secondary, palette()).alphaF() / kit::primary(palette()).alphaF();
        const QPixmap symbol = kit::symbolPixmap(info_.symbol, kit::primary(palette()), 14, devicePixelRatioF());
        p.setOpacity(secondary + (1 - secondary) * level);
        p.drawPixmap(QPointF(tile.center().x() - 7, tile.center().y() - 7), symbol);
        p.setOpacity(1);
        const QFont labelFont = kit::font(13, isChecked() ? QFont::DemiBold : QFont::Medium);
        p.setFont(labelFont);
        p.setPen(kit::primary(palette()));
        const qreal textLeft = tile.right() + 10;
        p.drawText(QRectF(textLeft, 0, width() - textLeft - 9 - 15, height()), Qt::AlignLeft | Qt::AlignVCenter,
                   text());
    }

private:
    AmbrelDestinationInfo info_;
    AmbrelTransition level_;
};

namespace {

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
    setMouseTracking(true);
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

    // The rows scroll only where the window is too short for them all (a
    // large scale on a small screen); the identity and the card stay put.
    navigationScroll_ = new QScrollArea(this);
    navigationScroll_->setObjectName("sidebarNavigationScroll");
    kit::makeVerticalScroll(navigationScroll_);
    auto* navigationHost = new QWidget(navigationScroll_);
    navigationHost->setObjectName("sidebarNavigation");
    navigation_ = new QVBoxLayout(navigationHost);
    navigation_->setContentsMargins(10, 0, 10, 0);
    navigation_->setSpacing(5);
    navigationScroll_->setWidget(navigationHost);
    navigationHost->setAutoFillBackground(false);  // the sidebar's material shows through
    column->addWidget(navigationScroll_, 1);
    column->addSpacing(12);
    statusCard_ = new StatusCard(this);
    column->addWidget(statusCard_);

    animationTimer_ = new QTimer(this);
    animationTimer_->setInterval(16);
    connect(animationTimer_, &QTimer::timeout, this, [this] { animationStep(); });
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
        row->setSelected(selection_ == info.destination, false);
        connect(row, &QAbstractButton::clicked, this, [this, destination = info.destination] {
            // A click never unchecks the selected row: the window sets the selection.
            if (auto it = rows_.find(destination); it != rows_.end()) it->second->setChecked(selection_ == destination);
            if (onSelect_) onSelect_(destination);
        });
        rows_[info.destination] = row;
        navigation_->addWidget(row);
    }
    navigation_->addStretch(1);
}

void AmbrelSidebar::setSelection(AmbrelDestination destination) {
    selection_ = destination;
    // Off screen there is nothing to animate.
    const bool animated = isVisible();
    for (auto& [d, row] : rows_) row->setSelected(d == destination, animated);
    if (animated && !animationTimer_->isActive()) animationTimer_->start();
    if (auto it = rows_.find(destination); it != rows_.end()) navigationScroll_->ensureWidgetVisible(it->second, 0, 5);
}

double AmbrelSidebar::selectionLevel(AmbrelDestination destination) const {
    auto it = rows_.find(destination);
    return it == rows_.end() ? 0 : it->second->level();
}

void AmbrelSidebar::animationStep() {
    bool settled = true;
    for (auto& [d, row] : rows_) {
        row->update();
        settled = settled && row->isSettled();
    }
    if (settled) animationTimer_->stop();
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

void AmbrelSidebar::mousePressEvent(QMouseEvent* event) {
    const int x = qRound(event->position().x());
    if (event->button() == Qt::LeftButton && x >= width() - kResizeGrip) {
        dragOffset_ = width() - x;
        return;
    }
    QWidget::mousePressEvent(event);
}

void AmbrelSidebar::mouseMoveEvent(QMouseEvent* event) {
    const int x = qRound(event->position().x());
    if (dragOffset_) {
        setFixedWidth(std::clamp(x + *dragOffset_, kMinimumWidth, kMaximumWidth));
        return;
    }
    if (x >= width() - kResizeGrip) setCursor(Qt::SplitHCursor);
    else unsetCursor();
}

void AmbrelSidebar::mouseReleaseEvent(QMouseEvent* event) {
    if (dragOffset_ && event->button() == Qt::LeftButton) {
        dragOffset_.reset();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

}  // namespace quenby::app
