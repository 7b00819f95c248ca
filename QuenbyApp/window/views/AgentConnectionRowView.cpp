#include "QuenbyApp/window/views/AgentConnectionRowView.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

#include "AmbrelKit/panel/AmbrelWrappingLabel.h"
#include "QuenbyApp/window/kit/AmbrelActionButton.h"
#include "QuenbyApp/window/kit/AmbrelBusyIndicator.h"
#include "QuenbyApp/window/kit/AmbrelElidedLabel.h"
#include "QuenbyApp/window/kit/AmbrelKitStyle.h"
#include "QuenbyApp/window/kit/AmbrelSchemePalette.h"
#include "QuenbyApp/window/kit/LocalApplicationIconView.h"

namespace quenby::app {

namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }

// The selection control: a symbol alone.
class SymbolButton final : public QAbstractButton, public kit::AmbrelPaletteFollower {
public:
    SymbolButton(const std::string& symbol, const QColor& color, int pixels, QWidget* parent)
        : QAbstractButton(parent), symbol_(symbol), color_(color), pixels_(pixels) {
        setFixedSize(pixels + 4, pixels + 4);
        setCursor(Qt::PointingHandCursor);
    }
    void followPalette(const kit::AmbrelPaletteRecolour& recolour) override {
        if (kit::followColour(color_, recolour)) update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        if (!isEnabled()) p.setOpacity(0.5);
        p.drawPixmap(QPointF(2, 2), kit::symbolPixmap(symbol_, color_, pixels_, devicePixelRatioF()));
    }

private:
    std::string symbol_;
    QColor color_;
    int pixels_;
};

// A capsule with a tinted fill behind a symbol and a text.
class Capsule final : public QWidget, public kit::AmbrelPaletteFollower {
public:
    Capsule(const QString& text, const std::string& symbol, const QColor& color, const QFont& font, int padX, int padY,
            qreal fillOpacity, QWidget* parent)
        : QWidget(parent), text_(text), symbol_(symbol), color_(color), font_(font), padX_(padX), padY_(padY),
          fillOpacity_(fillOpacity) {
        setAccessibleName(text);
        const QFontMetrics metrics(font_);
        const int symbolWidth = symbol_.empty() ? 0 : metrics.height() - 3 + 4;
        setFixedSize(metrics.horizontalAdvance(text_) + symbolWidth + 2 * padX_ + 1, metrics.height() + 2 * padY_);
    }

    void followPalette(const kit::AmbrelPaletteRecolour& recolour) override {
        if (kit::followColour(color_, recolour)) update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor fill = color_;
        fill.setAlphaF(static_cast<float>(fillOpacity_));
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
        const QFontMetrics metrics(font_);
        qreal x = padX_;
        if (!symbol_.empty()) {
            const int pixels = metrics.height() - 3;
            p.drawPixmap(QPointF(x, (height() - pixels) / 2.0),
                         kit::symbolPixmap(symbol_, color_, pixels, devicePixelRatioF()));
            x += pixels + 4;
        }
        p.setFont(font_);
        p.setPen(color_);
        p.drawText(QRectF(x, 0, width() - x, height()), Qt::AlignLeft | Qt::AlignVCenter, text_);
    }

private:
    QString text_;
    std::string symbol_;
    QColor color_;
    QFont font_;
    int padX_, padY_;
    qreal fillOpacity_;
};

void fillMenu(QMenu* menu, const std::vector<AgentRowMenuEntry>& entries,
              const AgentConnectionRowView::CommandHandler& onCommand, QWidget* owner) {
    for (const auto& entry : entries) {
        switch (entry.kind) {
            case AgentRowMenuEntry::Kind::divider: menu->addSeparator(); break;
            case AgentRowMenuEntry::Kind::submenu: {
                QMenu* sub = menu->addMenu(q(entry.title));
                sub->setEnabled(entry.enabled);
                fillMenu(sub, entry.children, onCommand, owner);
                break;
            }
            case AgentRowMenuEntry::Kind::action: {
                QAction* action = menu->addAction(q(entry.title));
                if (!entry.symbol.empty())
                    action->setIcon(QIcon(kit::symbolPixmap(entry.symbol, kit::primary(owner->palette()), 14,
                                                            owner->devicePixelRatioF())));
                action->setEnabled(entry.enabled);
                if (entry.command)
                    QObject::connect(action, &QAction::triggered, owner,
                                     [onCommand, command = *entry.command] { onCommand(command); });
                break;
            }
        }
    }
}

}  // namespace

AgentConnectionRowView::AgentConnectionRowView(CommandHandler onCommand, QWidget* parent)
    : QWidget(parent), onCommand_(std::move(onCommand)) {
    layout_ = new QHBoxLayout(this);
    layout_->setContentsMargins(10, 9, 10, 9);
    layout_->setSpacing(12);
}

void AgentConnectionRowView::set(const AgentRowPresentation& row) {
    if (built_ && row == row_) return;
    row_ = row;
    built_ = true;
    rebuild();
    update();
}

void AgentConnectionRowView::rebuild() {
    // The old controls go at once from the screen and the tree; they are
    // deleted later, since one of them may be the sender of this change.
    const auto discard = [](QWidget* widget) {
        widget->hide();
        widget->setParent(nullptr);
        widget->deleteLater();
    };
    while (QLayoutItem* item = layout_->takeAt(0)) {
        if (QWidget* widget = item->widget()) discard(widget);
        if (QLayout* inner = item->layout()) {
            while (QLayoutItem* child = inner->takeAt(0)) {
                if (QLayout* line = child->layout())
                    while (QLayoutItem* part = line->takeAt(0)) {
                        if (part->widget()) discard(part->widget());
                        delete part;
                    }
                if (child->widget()) discard(child->widget());
                delete child;
            }
        }
        delete item;
    }
    const AgentRowPresentation& row = row_;
    setObjectName(q("agentRow-" + row.agentID));
    setAccessibleName(q(row.displayName));
    // Chinese throughout: without its own description a widget reads out its
    // tool tip, which for the icon is the program's own (often English) name.
    setAccessibleDescription(q(row.detail));

    auto* select = new SymbolButton(row.selectionSymbol, kit::tint(row.selectionTint, palette()), 20, this);
    select->setObjectName("selectAgent");
    select->setAccessibleName(q(row.selectionHelp));
    select->setToolTip(q(row.selectionHelp).toHtmlEscaped());
    select->setEnabled(row.selectionEnabled);
    connect(select, &QAbstractButton::clicked, this,
            [this, id = row.agentID] { onCommand_({AgentRowCommandKind::select, id, {}, {}}); });
    layout_->addWidget(select, 0, Qt::AlignVCenter);

    auto* icon = new kit::LocalApplicationIconView(30, this);
    icon->set(row.iconIdentifier, row.iconFallbackSymbol);
    icon->setAccessibleName(q(row.displayName + " 图标"));
    icon->setAccessibleDescription("Agent 程序图标");
    layout_->addWidget(icon, 0, Qt::AlignVCenter);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    auto* nameLine = new QHBoxLayout;
    nameLine->setSpacing(7);
    // A long name ends in "…" (whole in its tooltip) and never pushes the row's buttons out.
    auto* name = new kit::AmbrelElidedLabel(q(row.displayName), kit::font(13, QFont::DemiBold), kit::primary(palette()),
                                            this);
    name->setObjectName("agentName");
    nameLine->addWidget(name);
    if (row.showsCurrentTag)
        nameLine->addWidget(new Capsule("当前使用", {}, kit::tint(KitTint::accent, palette()),
                                        kit::font(10, QFont::DemiBold), 6, 2, 0.1, this));
    nameLine->addStretch(1);
    texts->addLayout(nameLine);
    auto* detail =
        new ambrel::AmbrelWrappingLabel(QString(), kit::font(11), kit::tint(KitTint::secondary, palette()), this);
    detail->setObjectName("agentDetail");
    ambrel::setWrappedText(detail, q(row.detail));
    detail->setMaximumHeight(QFontMetrics(detail->font()).lineSpacing() * 2 + 2);
    texts->addWidget(detail);
    if (row.accountLabel)
        texts->addWidget(new kit::AmbrelElidedLabel(q(*row.accountLabel), kit::font(10),
                                                    kit::tint(KitTint::tertiary, palette()), this));
    layout_->addLayout(texts, 1);

    if (row.showsProgress || !row.badge) {
        auto* busy = new kit::AmbrelBusyIndicator(16, this);
        busy->setObjectName("agentProgress");
        layout_->addWidget(busy, 0, Qt::AlignVCenter);
    } else {
        auto* badge = new Capsule(q(row.badge->text), row.badge->symbol, kit::tint(row.badge->tint, palette()),
                                  kit::font(11, QFont::DemiBold), 8, 4, 0.08, this);
        badge->setObjectName("agentBadge");
        layout_->addWidget(badge, 0, Qt::AlignVCenter);
    }

    switch (row.primary.kind) {
        case AgentRowPrimaryKind::none: break;
        case AgentRowPrimaryKind::progress: layout_->addWidget(new kit::AmbrelBusyIndicator(16, this), 0, Qt::AlignVCenter); break;
        case AgentRowPrimaryKind::prominentButton:
        case AgentRowPrimaryKind::plainButton: {
            auto* button = new kit::AmbrelActionButton(q(row.primary.title),
                                                       row.primary.kind == AgentRowPrimaryKind::prominentButton
                                                           ? kit::AmbrelActionButton::Style::prominent
                                                           : kit::AmbrelActionButton::Style::bordered,
                                                       this);
            button->setObjectName("agentPrimaryAction");
            button->setEnabled(row.primary.enabled);
            if (row.primary.help) button->setToolTip(q(*row.primary.help).toHtmlEscaped());
            if (row.primary.command)
                connect(button, &QAbstractButton::clicked, this,
                        [this, command = *row.primary.command] { onCommand_(command); });
            layout_->addWidget(button, 0, Qt::AlignVCenter);
            break;
        }
    }

    // A row without menu entries has no menu: an empty one would open as an
    // invisible popup that takes the next click.
    if (row.menu.empty()) return;
    auto* more = new QToolButton(this);
    more->setObjectName("agentMoreActions");
    more->setAutoRaise(true);
    more->setFixedSize(22, 22);
    more->setIcon(QIcon(kit::symbolPixmap("ellipsis", kit::tint(KitTint::secondary, palette()), 14,
                                          devicePixelRatioF())));
    more->setToolTip(q(row.menuHelp));
    more->setAccessibleName(q(row.menuHelp));
    more->setPopupMode(QToolButton::InstantPopup);
    more->setStyleSheet("QToolButton { border: none; } QToolButton::menu-indicator { image: none; width: 0; }");
    auto* menu = new QMenu(more);
    menu->setFont(kit::font(13));
    fillMenu(menu, row.menu, onCommand_, this);
    more->setMenu(menu);
    layout_->addWidget(more, 0, Qt::AlignVCenter);
}

void AgentConnectionRowView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(kit::primary(palette(), row_.selected ? 0.085 : 0.045), 0.75));
    p.setBrush(row_.selected ? kit::materialColor(kit::Material::thin, palette()) : kit::primary(palette(), 0.018));
    p.drawRoundedRect(frame, 11, 11);
}

}  // namespace quenby::app
