#include "QuenbyApp/period/sheets/PeriodSheetParts.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

#include "QuenbyApp/window/kit/AmbrelKitStyle.h"

namespace quenby::app::periodsheet {

namespace {

using Role = WorkPeriodStyle::Role;
using Block = PeriodSheetBlock;

// The column is 590 wide less the scroll bar; wrapping texts never ask for more.
constexpr int kTextWidth = 560;

PeriodTextBlock* text(const std::string& value, const QFont& font, Role role, qreal lineSpacing, int maxLines,
                      QWidget* parent) {
    auto* block = new PeriodTextBlock(font, role, lineSpacing, maxLines, parent);
    block->setPreferredWidth(kTextWidth);
    block->setText(value);
    return block;
}

QVBoxLayout* stack(QWidget* widget, int spacing, QMargins margins = {}) {
    auto* column = new QVBoxLayout(widget);
    column->setContentsMargins(margins);
    column->setSpacing(spacing);
    return column;
}

// A text in the accent colour that acts as a button.
class LinkButton final : public periodcard::PeriodCardButton {
public:
    LinkButton(const std::string& title, QWidget* parent)
        : PeriodCardButton("periodSheetLink", title, "", parent) {
        setText(QString::fromStdString(title));
        setFont(kit::font(14));
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override {
        const QFontMetricsF metrics(font());
        return {static_cast<int>(std::ceil(metrics.horizontalAdvance(text()))) + 4,
                static_cast<int>(std::ceil(metrics.height())) + 4};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::TextAntialiasing);
        if (isDown()) p.setOpacity(0.6);
        p.setPen(periodColor(Role::accent, palette()));
        p.drawText(QRectF(rect()).adjusted(2, 0, -2, 0), Qt::AlignLeft | Qt::AlignVCenter, text());
        paintFocus(p, 4);
    }
};

}  // namespace

QWidget* heading(const std::string& label, const std::string& title, const std::string& subtitle, QWidget* parent) {
    auto* widget = new QWidget(parent);
    widget->setObjectName("periodSheetHeading");
    QVBoxLayout* column = stack(widget, 12);
    column->addWidget(text(label, kit::font(13), Role::secondary, 0, 0, widget));
    column->addWidget(text(title, kit::font(24, QFont::DemiBold), Role::ink, 0, 0, widget));
    column->addWidget(text(subtitle, kit::font(14), Role::secondary, 6, 0, widget));
    return widget;
}

QWidget* note(const std::string& value, QWidget* parent) {
    auto* box = periodcard::insetBox(parent);
    box->setObjectName("periodSheetNote");
    stack(box, 0, QMargins(16, 16, 16, 16))->addWidget(text(value, kit::font(13), Role::secondary, 6, 0, box));
    return box;
}

PeriodSheetRowButton::PeriodSheetRowButton(const std::string& name, const std::string& accessibleName,
                                           QWidget* parent)
    : PeriodCardButton(name, accessibleName, "", parent) {
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void PeriodSheetRowButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (isDown()) p.setOpacity(0.75);
    periodcard::paintCard(p, *this, 12);
    p.setOpacity(1);
    paintFocus(p, 12);
}

PeriodSheetRowButton* itemRow(const PeriodSheetBlock& block, QWidget* parent) {
    auto* row = new PeriodSheetRowButton("periodSheetItemRow", block.title + "，" + block.state, parent);
    QVBoxLayout* column = stack(row, 12, periodcard::cardMargins(20));
    auto* top = new QHBoxLayout;
    top->setSpacing(12);
    top->addWidget(text(block.title, kit::font(15, QFont::DemiBold), Role::ink, 0, 2, row), 1, Qt::AlignTop);
    auto* state = text(block.state, kit::font(12), Role::secondary, 0, 1, row);
    state->setSingleLineNoWrap(true);
    top->addWidget(state, 0, Qt::AlignTop);
    top->addWidget(periodcard::symbol("chevron.right", WorkPeriodStyle::color(Role::secondary), 12, row), 0,
                   Qt::AlignTop);
    column->addLayout(top);
    column->addWidget(text(block.text, kit::font(14), Role::secondary, 5, 2, row));
    return row;
}

PeriodSheetRowButton* timelineRow(const PeriodSheetBlock& block, QWidget* parent) {
    auto* row = new PeriodSheetRowButton("periodSheetTimelineRow", block.label + "，" + block.title, parent);
    QVBoxLayout* column = stack(row, 10, periodcard::cardMargins(18));
    column->addWidget(text(block.label, kit::font(12), Role::accent, 0, 0, row));
    column->addWidget(text(block.title, kit::font(16, QFont::DemiBold), Role::ink, 0, 0, row));
    column->addWidget(text(block.text, kit::font(14), Role::secondary, 5, 0, row));
    column->addWidget(text(block.state, kit::font(13), Role::accent, 0, 0, row));
    return row;
}

QWidget* block(const PeriodSheetBlock& block, QWidget* parent, const std::function<void()>& open) {
    switch (block.kind) {
        case Block::Kind::heading: return heading(block.label, block.title, block.text, parent);
        case Block::Kind::note: return note(block.text, parent);
        case Block::Kind::caption: {
            if (!block.comparison) return text(block.title, kit::font(15, QFont::DemiBold), Role::ink, 0, 0, parent);
            // The previous period's caption stands 12 further from what precedes it.
            auto* widget = new QWidget(parent);
            stack(widget, 0, QMargins(0, 12, 0, 0))
                ->addWidget(text(block.title, kit::font(14, QFont::DemiBold), Role::ink, 0, 0, widget));
            return widget;
        }
        case Block::Kind::emptyText: {
            auto* widget = new QWidget(parent);
            widget->setObjectName("periodSheetEmpty");
            stack(widget, 0, QMargins(0, 20, 0, 20))
                ->addWidget(text(block.text, kit::font(14), Role::secondary, 0, 0, widget));
            return widget;
        }
        case Block::Kind::itemRow:
        case Block::Kind::timelineRow: {
            PeriodSheetRowButton* row =
                block.kind == Block::Kind::itemRow ? itemRow(block, parent) : timelineRow(block, parent);
            if (block.opens) QObject::connect(row, &QAbstractButton::clicked, row, open);
            return row;
        }
        case Block::Kind::definition: {
            auto* widget = new QWidget(parent);
            widget->setObjectName("periodSheetDefinition");
            QVBoxLayout* column = stack(widget, 8);
            column->addWidget(text(block.title, kit::font(15, QFont::DemiBold), Role::ink, 0, 0, widget));
            column->addWidget(text(block.text, kit::font(14), Role::secondary, 6, 0, widget));
            return widget;
        }
        case Block::Kind::divider: return periodcard::divider(parent);
        case Block::Kind::link: {
            auto* link = new LinkButton(block.title, parent);
            if (block.opens) QObject::connect(link, &QAbstractButton::clicked, link, open);
            return link;
        }
        case Block::Kind::hosted: break;
    }
    return new QWidget(parent);
}

}  // namespace quenby::app::periodsheet
