#include "QuenbyApp/qt/StatusMenuView.h"

#include <QAbstractButton>
#include <QEnterEvent>
#include <QFileInfo>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QVBoxLayout>

#include <map>

#include "QuenbyApp/window/kit/AmbrelBrandOrb.h"
#include "QuenbyApp/window/kit/AmbrelKitStyle.h"

namespace quenby::app {

namespace {

bool isDark(const QPalette& palette) { return palette.color(QPalette::Window).lightness() < 128; }

QColor primaryColor(const QPalette& palette) { return palette.color(QPalette::WindowText); }

QFont sizedFont(const QFont& base, int pixels, QFont::Weight weight) {
    QFont font(base);
    font.setPixelSize(pixels);
    font.setWeight(weight);
    return font;
}

class StatusMenuHeader final : public QWidget {
public:
    explicit StatusMenuHeader(QWidget* parent) : QWidget(parent) {
        setObjectName("statusMenuHeader");
        setFixedHeight(StatusMenuView::kHeaderHeight);
    }
    void set(StatusTint tint, const QString& label) {
        tint_ = tint;
        label_ = label;
        setAccessibleName("Ambrel");
        setAccessibleDescription(label);
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF orb(8, 7, 28, 28);
        StatusMenuView::paintBrandOrb(p, orb);
        // The status dot sits on the orb's bottom-trailing corner, ringed in the background colour.
        const QRectF dot(orb.right() - 7 + 1, orb.bottom() - 7 + 1, 7, 7);
        // A translucent tint (secondary) must not show the orb through it.
        p.setPen(QPen(palette().color(QPalette::Window), 1.2));
        p.setBrush(palette().color(QPalette::Window));
        p.drawEllipse(dot);
        p.setPen(Qt::NoPen);
        p.setBrush(StatusMenuView::tintColor(tint_, palette()));
        p.drawEllipse(dot);

        const QFont titleFont = sizedFont(font(), 13, QFont::DemiBold);
        const QFont statusFont = sizedFont(font(), 11, QFont::Medium);
        const QFontMetrics titleMetrics(titleFont);
        const QFontMetrics statusMetrics(statusFont);
        const int textLeft = static_cast<int>(orb.right()) + 10;
        const int textWidth = width() - textLeft - 8;
        const int total = titleMetrics.height() + 1 + statusMetrics.height();
        int top = (height() - total) / 2;
        p.setFont(titleFont);
        p.setPen(primaryColor(palette()));
        p.drawText(QRect(textLeft, top, textWidth, titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter, "Ambrel");
        top += titleMetrics.height() + 1;
        p.setFont(statusFont);
        p.setPen(StatusMenuView::tintColor(StatusTint::secondary, palette()));
        p.drawText(QRect(textLeft, top, textWidth, statusMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   statusMetrics.elidedText(label_, Qt::ElideRight, textWidth));
    }

private:
    StatusTint tint_ = StatusTint::secondary;
    QString label_;
};

class StatusMenuDivider final : public QWidget {
public:
    explicit StatusMenuDivider(QWidget* parent) : QWidget(parent) { setFixedHeight(StatusMenuView::kDividerHeight); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        QColor line = primaryColor(palette());
        line.setAlphaF(0.12F);
        p.fillRect(QRect(0, height() / 2, width(), 1), line);
    }
};

class StatusMenuRowButton final : public QAbstractButton {
public:
    explicit StatusMenuRowButton(QWidget* parent) : QAbstractButton(parent) {
        setFixedHeight(StatusMenuView::kRowHeight);
        setFocusPolicy(Qt::TabFocus);
        setAttribute(Qt::WA_Hover);
    }

    const StatusMenuRow& row() const { return row_; }

    void set(const StatusMenuRow& row) {
        if (row == row_ && !icon_.isNull()) return;
        row_ = row;
        const QString title = QString::fromStdString(row.title);
        setText(title);
        setAccessibleName(title);
        const QString help = row.help ? QString::fromStdString(*row.help) : QString();
        setToolTip(help.toHtmlEscaped());
        setAccessibleDescription(help);
        setObjectName(row.accessibilityIdentifier ? QString::fromStdString(*row.accessibilityIdentifier)
                                                  : QString());
        setEnabled(row.enabled);
        paintIcon();
    }

    bool isHovering() const { return hovering_; }

protected:
    // The tints have light and dark forms: the icon follows the desktop's look.
    void changeEvent(QEvent* event) override {
        QAbstractButton::changeEvent(event);
        if (event->type() == QEvent::PaletteChange) paintIcon();
    }
    void enterEvent(QEnterEvent* event) override {
        hovering_ = true;
        update();
        QAbstractButton::enterEvent(event);
    }
    void leaveEvent(QEvent* event) override {
        hovering_ = false;
        update();
        QAbstractButton::leaveEvent(event);
    }

    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if ((hovering_ && isEnabled()) || hasFocus()) {
            QColor fill = primaryColor(palette());
            fill.setAlphaF(0.065F);
            p.setPen(Qt::NoPen);
            p.setBrush(fill);
            p.drawRoundedRect(QRectF(rect()), 8, 8);
        }
        if (!isEnabled()) p.setOpacity(0.4);
        constexpr int padding = 9;
        constexpr int symbolFrame = 20;
        const QSizeF iconSize = QSizeF(icon_.size()) / icon_.devicePixelRatio();
        p.drawPixmap(QPointF(padding + (symbolFrame - iconSize.width()) / 2, (height() - iconSize.height()) / 2),
                     icon_);
        const QFont titleFont = sizedFont(font(), 13, QFont::Medium);
        const QFontMetrics metrics(titleFont);
        const int left = padding + symbolFrame + 10;
        const int width = this->width() - left - padding;
        p.setFont(titleFont);
        p.setPen(primaryColor(palette()));
        p.drawText(QRect(left, 0, width, height()), Qt::AlignLeft | Qt::AlignVCenter,
                   metrics.elidedText(text(), Qt::ElideRight, width));
    }

private:
    void paintIcon() {
        icon_ = StatusMenuView::symbolPixmap(row_.symbol, StatusMenuView::tintColor(row_.tint, palette()), 15,
                                             devicePixelRatioF());
        update();
    }

    StatusMenuRow row_;
    QPixmap icon_;
    bool hovering_ = false;
};

// The row actions in order, with a marker between sections: equal shapes can be updated in place.
std::vector<int> shapeOf(const StatusMenuContent& content) {
    std::vector<int> shape;
    for (const auto& section : content.sections) {
        for (const auto& row : section) shape.push_back(static_cast<int>(row.action));
        shape.push_back(-1);
    }
    return shape;
}

}  // namespace

StatusMenuView::StatusMenuView(QWidget* parent) : QWidget(parent) {
    setObjectName("statusMenu");
    setAccessibleName("Ambrel");
    setAutoFillBackground(true);
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    layout_->setSpacing(kSpacing);
    header_ = new StatusMenuHeader(this);
    layout_->addWidget(header_);
    setFixedWidth(kWidth);
    setContent(content_);
}

void StatusMenuView::setContent(const StatusMenuContent& content) {
    const bool sameShape = built_ && shapeOf(content) == shapeOf(content_);
    content_ = content;
    static_cast<StatusMenuHeader*>(header_)->set(content_.statusTint, QString::fromStdString(content_.statusLabel));
    if (!sameShape) {
        rebuild();
        return;
    }
    qsizetype index = 0;
    for (const auto& section : content_.sections)
        for (const auto& row : section) static_cast<StatusMenuRowButton*>(rows_[index++])->set(row);
}

void StatusMenuView::rebuild() {
    // A row's own click may be what changed the menu: its widget goes later.
    while (layout_->count() > 1) {
        QLayoutItem* item = layout_->takeAt(1);
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->setParent(nullptr);
            widget->deleteLater();
        }
        delete item;
    }
    rows_.clear();
    for (const auto& section : content_.sections) {
        if (section.empty()) continue;
        layout_->addWidget(new StatusMenuDivider(this));
        for (const auto& row : section) {
            auto* button = new StatusMenuRowButton(this);
            button->set(row);
            const StatusMenuAction action = row.action;
            connect(button, &QAbstractButton::clicked, this, [this, action] { emit actionTriggered(action); });
            layout_->addWidget(button);
            rows_.append(button);
        }
    }
    // Widgets added to a visible popup stay hidden until shown.
    for (int i = 1; i < layout_->count(); ++i) layout_->itemAt(i)->widget()->show();
    built_ = true;
    layout_->activate();
    setFixedHeight(layout_->sizeHint().height());
}

void StatusMenuView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    QColor border = primaryColor(palette());
    border.setAlphaF(0.16F);
    p.setPen(border);
    p.setBrush(Qt::NoBrush);
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}

void StatusMenuView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    emit dismissed();
}

QColor StatusMenuView::tintColor(StatusTint tint, const QPalette& palette) {
    const bool dark = isDark(palette);
    switch (tint) {
        case StatusTint::primary: return primaryColor(palette);
        case StatusTint::secondary: return dark ? QColor(235, 235, 245, 153) : QColor(60, 60, 67, 153);
        case StatusTint::blue: return dark ? QColor(10, 132, 255) : QColor(0, 122, 255);
        case StatusTint::green: return dark ? QColor(48, 209, 88) : QColor(52, 199, 89);
        case StatusTint::orange: return dark ? QColor(255, 159, 10) : QColor(255, 149, 0);
        case StatusTint::purple: return dark ? QColor(191, 90, 242) : QColor(175, 82, 222);
    }
    return primaryColor(palette);
}

QPixmap StatusMenuView::symbolPixmap(const std::string& symbol, const QColor& color, int pixels,
                                     qreal devicePixelRatio) {
    return kit::symbolPixmap(symbol, color, pixels, devicePixelRatio);
}

void StatusMenuView::paintBrandOrb(QPainter& p, const QRectF& frame) { kit::AmbrelBrandOrb::paint(p, frame); }

}  // namespace quenby::app
