#include "AmbrelKit/panel/ReturnBriefingExpandedCard.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "AmbrelKit/panel/AmbrelPalette.h"
#include "AmbrelKit/panel/AmbrelPanelText.h"
#include "AmbrelKit/panel/AmbrelSymbols.h"
#include "AmbrelKit/panel/ReminderCardRegion.h"
#include "AmbrelKit/panel/ReminderCardRegionBox.h"
#include "AmbrelKit/panel/ReminderFeedbackActions.h"
#include "AmbrelKit/panel/ReturnBriefingRows.h"
#include "AmbrelKit/panel/SuggestionCardView.h"

namespace ambrel {

using quenby::ActiveWorkItem;
using quenby::AmbrelSuggestion;

namespace {

// A symbol, optionally on a rounded tile of its colour.
class BriefingGlyph final : public QWidget {
public:
    BriefingGlyph(QSize size, double symbolSize, double tileRadius, double tileOpacity, QWidget* parent)
        : QWidget(parent), symbolSize_(symbolSize), tileRadius_(tileRadius), tileOpacity_(tileOpacity) {
        setFixedSize(size);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    void set(std::string symbol, QColor color) {
        symbol_ = std::move(symbol), color_ = color;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        if (tileOpacity_ > 0) {
            paintReturnBriefingIconTile(p, QRectF(rect()), {symbol_, ReturnBriefingTone::accent}, color_, symbolSize_,
                                        tileRadius_, tileOpacity_);
        } else {
            const QRectF r(width() / 2.0 - symbolSize_ / 2, height() / 2.0 - symbolSize_ / 2, symbolSize_, symbolSize_);
            AmbrelSymbols::paint(p, symbol_, r, color_);
        }
    }

private:
    const double symbolSize_, tileRadius_, tileOpacity_;
    std::string symbol_;
    QColor color_ = Qt::black;
};

// A hairline between the card's parts.
class BriefingDivider final : public QWidget {
public:
    BriefingDivider(double opacity, QWidget* parent) : QWidget(parent), opacity_(opacity) { setFixedHeight(1); }
    AmbrelPanelAppearance appearance;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), ambrelWithOpacity(appearance.separator(), std::min(1.0, opacity_ / 0.3)));
    }

private:
    const double opacity_;
};

// The button under the region's look: as tall as its layout needs.
class BriefingContextButton : public QAbstractButton {
public:
    using QAbstractButton::QAbstractButton;
    QSize sizeHint() const override { return layout() ? layout()->totalSizeHint() : QAbstractButton::sizeHint(); }
    bool hasHeightForWidth() const override { return layout() && layout()->hasHeightForWidth(); }
    int heightForWidth(int w) const override { return layout()->totalHeightForWidth(w); }

protected:
    void paintEvent(QPaintEvent*) override {}
};

// The status chip: its text on a capsule of its colour.
class BriefingChip final : public QLabel {
public:
    explicit BriefingChip(QWidget* parent) : QLabel(parent) {
        setTextFormat(Qt::PlainText);
        setFont(AmbrelPanelAppearance::font(11, QFont::DemiBold));
        setContentsMargins(8, 4, 8, 4);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    void setColor(QColor color) {
        color_ = color;
        ambrelSetTextColor(this, color);
    }

protected:
    void paintEvent(QPaintEvent* event) override {
        {
            QPainter p(this);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            p.setBrush(ambrelWithOpacity(color_, 0.1));
            const double r = height() / 2.0;
            p.drawRoundedRect(QRectF(rect()), r, r);
        }
        QLabel::paintEvent(event);
    }

private:
    QColor color_;
};

// Measures a widget tree as it will be drawn, with no sizes cached from before.
int freshHeightForWidth(const QWidget* widget, int width) {
    for (auto* child : widget->findChildren<QWidget*>()) {
        child->ensurePolished();
        if (child->layout()) child->layout()->invalidate();
    }
    widget->layout()->invalidate();
    return widget->layout()->totalHeightForWidth(width);
}

}  // namespace

// ---- detail content ----

ReturnBriefingDetailContent::ReturnBriefingDetailContent(AmbrelPanelActions& actions, bool showsHeading,
                                                         QWidget* parent)
    : QWidget(parent), actions_(actions), showsHeading_(showsHeading) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* text = new QWidget(this);
    auto* textColumn = new QVBoxLayout(text);
    textColumn->setContentsMargins(0, 0, 0, 0);
    textColumn->setSpacing(10);
    heading_ = ambrelPlainLabel(text, 18, QFont::Bold);
    caption_ = ambrelPlainLabel(text, 11.5, QFont::Medium, false);
    caption_->setText(QString::fromUtf8(ReturnBriefingTexts::previousRecordCaption));
    milestone_ = ambrelPlainLabel(text, 13.5, QFont::Normal);
    auto* block = new ReminderCardRegionBox<QWidget>(ReminderCardRegion{11, 0.06, 0.1, true}, text);
    actionBlock_ = block;
    auto* blockRow = new QHBoxLayout(block);
    blockRow->setContentsMargins(11, 11, 11, 11);
    blockRow->setSpacing(9);
    auto* symbol = new BriefingGlyph(QSize(14, 16), 12.5, 0, 0, block);
    actionSymbol_ = symbol;
    action_ = ambrelPlainLabel(block, 14.25, QFont::DemiBold);
    blockRow->addWidget(symbol, 0, Qt::AlignTop);
    blockRow->addWidget(action_, 1);
    for (QWidget* w : {static_cast<QWidget*>(heading_), static_cast<QWidget*>(caption_),
                       static_cast<QWidget*>(milestone_), actionBlock_})
        textColumn->addWidget(w);
    column->addWidget(text);
    column->addSpacing(6 + 8);

    auto* divider = new BriefingDivider(0.28, this);
    divider_ = divider;
    column->addWidget(divider);
    column->addSpacing(8);

    auto* context = new ReminderCardRegionBox<BriefingContextButton>(ReminderCardRegion{11, 0.055, 0.1, false}, this);
    context_ = context;
    context->setCursor(Qt::PointingHandCursor);
    auto* contextRow = new QHBoxLayout(context);
    contextRow->setContentsMargins(10, 8, 10, 8);
    contextRow->setSpacing(9);
    contextSymbol_ = new BriefingGlyph(QSize(26, 26), 13, 8, 0.09, context);
    auto* contextTexts = new QVBoxLayout;
    contextTexts->setSpacing(2);
    contextCaption_ = ambrelPlainLabel(context, 10.5, QFont::Medium, false);
    contextCaption_->setText(QString::fromUtf8(ReturnBriefingTexts::contextCaption));
    contextTitle_ = ambrelPlainLabel(context, 12.75, QFont::DemiBold, false);
    contextTexts->addWidget(contextCaption_);
    contextTexts->addWidget(contextTitle_);
    contextForward_ = new BriefingGlyph(QSize(12, 12), 10.5, 0, 0, context);
    contextRow->addWidget(contextSymbol_);
    contextRow->addLayout(contextTexts, 1);
    contextRow->addWidget(contextForward_);
    for (auto* label : {contextCaption_, contextTitle_}) label->setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(context_, &QAbstractButton::clicked, this, [this] { openContext(); });
    column->addWidget(context_);
    column->addSpacing(8);

    feedback_ = new ReminderFeedbackActions(actions_, false, this);
    column->addWidget(feedback_);
    setAccessibleName(QString());
}

void ReturnBriefingDetailContent::setCard(const AmbrelSuggestion& card, const AmbrelPanelState& state) {
    card_ = card;
    state_ = state;
    apply();
}

void ReturnBriefingDetailContent::setAppearance(const AmbrelPanelAppearance& appearance) {
    appearance_ = appearance;
    apply();
}

void ReturnBriefingDetailContent::apply() {
    if (!card_) return;
    const AmbrelSuggestion& card = *card_;
    related_ = SuggestionCardView::relatedItem(card, state_, actions_);
    const bool hasChange = actions_.reminderChange(card).has_value();
    const QColor primary = appearance_.primary();
    const QColor quiet = ambrelWithOpacity(primary, 0.8);

    heading_->setVisible(showsHeading_);
    heading_->setText(QString::fromStdString(related_ ? related_->title : card.title));
    ambrelSetTextColor(heading_, primary);

    caption_->setVisible(related_ && hasChange);
    ambrelSetTextColor(caption_, quiet);
    milestone_->setVisible(related_.has_value());
    if (related_) milestone_->setText(QString::fromStdString(related_->currentMilestone));
    ambrelSetTextColor(milestone_, quiet);

    actionBlock_->setVisible(!hasChange);
    static_cast<ReminderCardRegionBox<QWidget>*>(actionBlock_)->appearance = appearance_;
    static_cast<BriefingGlyph*>(actionSymbol_)->set("arrow.turn.down.right", AmbrelPalette::accent());
    action_->setText(QString::fromStdString(returnBriefingActionText(card.message, related_)));
    ambrelSetTextColor(action_, primary);
    static_cast<BriefingDivider*>(divider_)->appearance = appearance_;

    const quenby::WorkContextTarget* target = related_ ? related_->primaryContextTarget() : nullptr;
    context_->setVisible(target != nullptr);
    if (target) {
        static_cast<ReminderCardRegionBox<BriefingContextButton>*>(context_)->appearance = appearance_;
        // Window and page titles are observed text: the tooltip shows them plainly.
        context_->setToolTip(QString::fromStdString(target->displayTitle).toHtmlEscaped());
        context_->setAccessibleName(QString::fromStdString(target->displayTitle));
        static_cast<BriefingGlyph*>(contextSymbol_)->set(workContextSymbol(target->kind), AmbrelPalette::accent());
        contextTitle_->setText(QString::fromStdString(target->displayTitle));
        ambrelSetTextColor(contextTitle_, primary);
        ambrelSetTextColor(contextCaption_, quiet);
        static_cast<BriefingGlyph*>(contextForward_)->set("arrow.up.forward", quiet);
    }

    feedback_->setAppearance(appearance_);
    feedback_->setCard(card, state_);
    update();
}

void ReturnBriefingDetailContent::openContext() {
    if (!related_ || !restorer_) return;
    const quenby::WorkContextTarget* target = related_->primaryContextTarget();
    // The briefing stays while the user works in the reopened place; on
    // failure nothing changes.
    if (target)
        restoreWorkContext(context_, restorer_, *target,
                           [this, id = card_->id] { actions_.markSuggestionContextOpened(id); });
}

int ReturnBriefingDetailContent::heightForWidth(int width) const { return freshHeightForWidth(this, width); }

// ---- expanded card ----

ReturnBriefingExpandedCard::ReturnBriefingExpandedCard(AmbrelPanelActions& actions, QWidget* parent)
    : QWidget(parent), actions_(actions) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(0);

    auto* header = new QWidget(this);
    header->setMinimumHeight(44);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    icon_ = new BriefingGlyph(QSize(26, 26), 11, 8, 0.11, header);
    title_ = ambrelPlainLabel(header, 15, QFont::DemiBold);
    positionBox_ = new QWidget(header);
    positionBox_->setToolTip(QString::fromUtf8(ReturnBriefingTexts::positionHelp));
    auto* positionRow = new QHBoxLayout(positionBox_);
    positionRow->setContentsMargins(0, 0, 0, 0);
    positionRow->setSpacing(4);
    positionSymbol_ = new BriefingGlyph(QSize(10, 10), 9, 0, 0, positionBox_);
    position_ = ambrelPlainLabel(positionBox_, 10.5, QFont::DemiBold, false, false);
    positionRow->addWidget(positionSymbol_);
    positionRow->addWidget(position_);
    positionBox_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    chip_ = new BriefingChip(header);
    badge_ = new ReminderItemReceiptBadge({}, header);
    row->addWidget(icon_, 0, Qt::AlignVCenter);
    row->addWidget(title_, 1, Qt::AlignVCenter);
    row->addWidget(positionBox_, 0, Qt::AlignVCenter);
    row->addWidget(chip_, 0, Qt::AlignVCenter);
    row->addWidget(badge_, 0, Qt::AlignVCenter);
    column->addWidget(header);

    column->addSpacing(10);
    auto* divider = new BriefingDivider(0.3, this);
    divider_ = divider;
    column->addWidget(divider);
    column->addSpacing(10);

    detail_ = new ReturnBriefingDetailContent(actions_, false, this);
    column->addWidget(detail_);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

std::optional<ReturnBriefingIcon> ReturnBriefingExpandedCard::headerIcon() const {
    return returnBriefingIcon(status_, receipt_, false);
}

void ReturnBriefingExpandedCard::setCard(const AmbrelSuggestion& card, const std::string& title,
                                         std::optional<quenby::ActiveWorkItemStatus> status, int position,
                                         int totalCount, const AmbrelPanelState& state) {
    card_ = card;
    status_ = status;
    const auto change = actions_.reminderChange(card);
    receipt_ = change ? std::optional(change->disposition.kind) : std::nullopt;

    const QColor primary = appearance_.primary();
    const QColor quiet = ambrelWithOpacity(primary, 0.8);
    const auto icon = headerIcon();
    icon_->setVisible(icon.has_value());
    if (icon) static_cast<BriefingGlyph*>(icon_)->set(icon->symbol, returnBriefingToneColor(icon->tone, receipt_, appearance_));
    title_->setText(QString::fromStdString(title));
    ambrelSetTextColor(title_, primary);
    static_cast<BriefingGlyph*>(positionSymbol_)->set("arrow.up.and.down", quiet);
    position_->setText(QString::fromStdString(ReturnBriefingTexts::position(position, totalCount)));
    ambrelSetTextColor(position_, quiet);

    const auto chip = ReturnBriefingTexts::statusChip(status);
    chip_->setVisible(!receipt_ && chip);
    if (chip && icon) {
        chip_->setText(QString::fromStdString(*chip));
        static_cast<BriefingChip*>(chip_)->setColor(returnBriefingToneColor(icon->tone, receipt_, appearance_));
    }
    badge_->setVisible(receipt_.has_value());
    if (receipt_) badge_->setReceiptStyle({*receipt_});
    badge_->setAppearance(appearance_);
    static_cast<BriefingDivider*>(divider_)->appearance = appearance_;
    detail_->setCard(card, state);
    updateGeometry();
    update();
}

void ReturnBriefingExpandedCard::setAppearance(const AmbrelPanelAppearance& appearance) {
    appearance_ = appearance;
    detail_->setAppearance(appearance);
    update();
}

void ReturnBriefingExpandedCard::setContextRestorer(ReturnBriefingContextRestorer restorer) {
    detail_->setContextRestorer(std::move(restorer));
}

int ReturnBriefingExpandedCard::heightForWidth(int width) const { return freshHeightForWidth(this, width); }

void ReturnBriefingExpandedCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor::fromRgbF(1, 1, 1, 0.045f));
    p.setPen(QPen(ambrelWithOpacity(appearance_.primary(), 0.055), 0.7));
    p.drawRoundedRect(QRectF(rect()).adjusted(0.35, 0.35, -0.35, -0.35), 14, 14);
}

}  // namespace ambrel
