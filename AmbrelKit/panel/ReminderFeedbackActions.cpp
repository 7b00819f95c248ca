#include "AmbrelKit/panel/ReminderFeedbackActions.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "AmbrelKit/panel/AmbrelPalette.h"
#include "AmbrelKit/panel/AmbrelPanelText.h"
#include "AmbrelKit/panel/AmbrelSymbols.h"

namespace ambrel {

using quenby::ActiveWorkItemDispositionKind;
using quenby::ActiveWorkItemUserIntent;

namespace {

// A small still ring standing for the saving indicator.
class SavingIndicator final : public QWidget {
public:
    explicit SavingIndicator(QWidget* parent) : QWidget(parent) {
        setFixedSize(16, 16);
        setAccessibleName(QStringLiteral("正在保存"));
    }
    QColor color = Qt::gray;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(ambrelWithOpacity(color, 0.25), 2));
        p.drawEllipse(QRectF(2, 2, 12, 12));
        p.setPen(QPen(color, 2, Qt::SolidLine, Qt::RoundCap));
        p.drawArc(QRectF(2, 2, 12, 12), 90 * 16, -120 * 16);
    }
};

}  // namespace

// ---- receipt style ----

QColor ReminderItemReceiptStyle::color(const AmbrelPanelAppearance& appearance) const {
    return kind == ActiveWorkItemDispositionKind::completed ? AmbrelPalette::positive()
                                                            : ambrelWithOpacity(appearance.primary(), 0.8);
}

std::string ReminderItemReceiptStyle::symbol() const {
    return kind == ActiveWorkItemDispositionKind::completed ? "checkmark.circle.fill" : "text.badge.minus";
}

std::string ReminderItemReceiptStyle::title() const {
    return kind == ActiveWorkItemDispositionKind::completed ? "已完成" : "不重要";
}

// ---- receipt badge ----

ReminderItemReceiptBadge::ReminderItemReceiptBadge(ReminderItemReceiptStyle style, QWidget* parent)
    : QWidget(parent), style_(style) {
    setFont(AmbrelPanelAppearance::font(11, QFont::DemiBold));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(QString::fromStdString(style_.title()));
}

void ReminderItemReceiptBadge::setReceiptStyle(ReminderItemReceiptStyle style) {
    style_ = style;
    setAccessibleName(QString::fromStdString(style_.title()));
    updateGeometry();
    update();
}

void ReminderItemReceiptBadge::setAppearance(const AmbrelPanelAppearance& appearance) {
    appearance_ = appearance;
    update();
}

QSize ReminderItemReceiptBadge::sizeHint() const {
    const QFontMetricsF metrics(font());
    const int title = static_cast<int>(std::ceil(metrics.horizontalAdvance(QString::fromStdString(style_.title()))));
    return {8 + title + 8, static_cast<int>(std::ceil(metrics.height())) + 4 + 4};
}

void ReminderItemReceiptBadge::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor color = style_.color(appearance_);
    const QRectF r(rect());
    QPainterPath capsule;
    capsule.addRoundedRect(r, r.height() / 2, r.height() / 2);
    p.fillPath(capsule, ambrelWithOpacity(color, 0.1));
    p.setPen(color);
    p.setFont(font());
    p.drawText(r, Qt::AlignCenter, QString::fromStdString(style_.title()));
}

// ---- state table ----

std::string ReminderFeedbackPresentation::statusLine() const {
    return committed == ActiveWorkItemDispositionKind::completed ? "已归档" : "已移出重点";
}

std::string ReminderFeedbackPresentation::receiptLine() const {
    return committed == ActiveWorkItemDispositionKind::completed ? "已标记完成" : "已设为不重要";
}

std::string ReminderFeedbackPresentation::receiptNote() const {
    return committed == ActiveWorkItemDispositionKind::completed ? "这件事已归档，不再继续催办。"
                                                                 : "这件事移出重点跟进，历史记录保留。";
}

ReminderFeedbackPresentation ReminderFeedbackPresentation::make(const quenby::AmbrelSuggestion& card,
                                                                const AmbrelPanelState& state,
                                                                const AmbrelPanelActions& actions,
                                                                bool collapsesOnSuccess) {
    ReminderFeedbackPresentation out;
    const bool thisCard = state.reminderActionSuggestionID == card.id;
    out.enabled = !state.isReminderActionSaving;
    out.showsActivity = state.isReminderActionSaving && thisCard;
    if (thisCard && state.reminderActionError) out.error = state.reminderActionError;
    if (const auto change = actions.reminderChange(card)) {
        out.committed = change->disposition.kind;
        out.area = collapsesOnSuccess ? Area::statusLine : Area::receipt;
    }
    out.answersEnabled = actions.reminderActionItem(card).has_value();
    out.help = out.answersEnabled ? idleHelp : unavailableHelp;
    if (state.isReminderActionSaving) out.state = State::saving;
    else if (out.error) out.state = State::failed;
    else if (out.committed) out.state = State::done;
    else out.state = out.answersEnabled ? State::idle : State::unavailable;
    return out;
}

// ---- answer button ----

ReminderItemActionButton::ReminderItemActionButton(const QString& title, std::string symbol, QColor color,
                                                   QWidget* parent)
    : QAbstractButton(parent), symbol_(std::move(symbol)), color_(color) {
    setText(title);
    setAccessibleName(title);
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    setFont(AmbrelPanelAppearance::font(14, QFont::Medium));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void ReminderItemActionButton::setColor(QColor color) {
    color_ = color;
    update();
}

QSize ReminderItemActionButton::sizeHint() const {
    const int title = static_cast<int>(std::ceil(QFontMetricsF(font()).horizontalAdvance(text())));
    return {4 + 32 + 8 + title + 4, 40};
}

void ReminderItemActionButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled()) p.setOpacity(0.45);
    const QRectF circle(4, (height() - 32) / 2.0, 32, 32);
    p.setPen(Qt::NoPen);
    p.setBrush(ambrelWithOpacity(color_, underMouse() && isEnabled() ? 0.13 : 0.07));
    p.drawEllipse(circle);
    AmbrelSymbols::paint(p, symbol_, circle.adjusted(9.5, 9.5, -9.5, -9.5), color_);
    p.setPen(color_);
    p.setFont(font());
    p.drawText(QRectF(circle.right() + 8, 0, width() - circle.right() - 8, height()), Qt::AlignLeft | Qt::AlignVCenter,
               text());
}

// ---- collapse button ----

ReminderCollapseButton::ReminderCollapseButton(AmbrelPanelActions& actions, QWidget* parent, Look look)
    : QAbstractButton(parent), actions_(actions), look_(look) {
    setAccessibleName(QStringLiteral("收起提醒"));
    setToolTip(QStringLiteral("收起"));
    setFixedSize(side(), side());
    connect(this, &QAbstractButton::clicked, this,
            [this] { actions_.collapse(promotesQueuedRecommendation(surface_)); });
}

bool ReminderCollapseButton::promotesQueuedRecommendation(AmbrelPanelState::Surface surface) {
    return surface == AmbrelPanelState::Surface::capsule || surface == AmbrelPanelState::Surface::workRadar;
}

void ReminderCollapseButton::setAppearance(const AmbrelPanelAppearance& appearance) {
    appearance_ = appearance;
    update();
}

bool ReminderCollapseButton::hitButton(const QPoint& pos) const {
    QPainterPath circle;
    circle.addEllipse(QRectF(rect()));
    return circle.contains(pos);
}

void ReminderCollapseButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    if (look_ == Look::card) {
        p.setBrush(ambrelWithOpacity(appearance_.primary(), 0.045));
        p.drawEllipse(QRectF(rect()));
        AmbrelSymbols::paint(p, "minus", QRectF(11, 11, 14, 14), ambrelWithOpacity(appearance_.primary(), 0.8));
        return;
    }
    p.setBrush(ambrelWithOpacity(appearance_.quaternary(), 0.5));
    p.drawEllipse(QRectF(rect()));
    // The drawings come in one weight, and the minus is a lone bar: drawn
    // taller than wide it is the bold minus, its length unchanged.
    constexpr double symbolSize = 11;
    constexpr double boldStretch = 2.5;
    const double height = symbolSize * boldStretch;
    const QImage glyph = AmbrelSymbols::image("minus", std::max(1, qRound(height * devicePixelRatioF())),
                                              appearance_.primary());
    if (glyph.isNull()) return;
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(QRectF((width() - symbolSize) / 2, (this->height() - height) / 2, symbolSize, height), glyph);
}

// ---- the answer area ----

ReminderFeedbackActions::ReminderFeedbackActions(AmbrelPanelActions& actions, bool collapsesOnSuccess, QWidget* parent)
    : QWidget(parent), actions_(actions), collapsesOnSuccess_(collapsesOnSuccess) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);

    answers_ = new QWidget(this);
    auto* row = new QHBoxLayout(answers_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(18);
    activity_ = new SavingIndicator(answers_);
    completed_ = new ReminderItemActionButton(QStringLiteral("已完成"), "checkmark", AmbrelPalette::positive(), answers_);
    notImportant_ = new ReminderItemActionButton(QStringLiteral("不重要"), "text.badge.minus", Qt::black, answers_);
    row->addWidget(activity_);
    row->addStretch(1);
    row->addWidget(completed_);
    row->addWidget(notImportant_);
    column->addWidget(answers_);

    statusLine_ = ambrelPlainLabel(this, 13.5, QFont::Medium, false, false);
    statusLine_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    statusLine_->setMinimumHeight(40);
    column->addWidget(statusLine_);

    receipt_ = new QWidget(this);
    auto* receiptColumn = new QVBoxLayout(receipt_);
    receiptColumn->setContentsMargins(0, 0, 0, 0);
    receiptColumn->setSpacing(6);
    auto* receiptRow = new QHBoxLayout;
    receiptRow->setSpacing(8);
    receiptSymbol_ = new QLabel(receipt_);
    receiptLine_ = ambrelPlainLabel(receipt_, 13.5, QFont::Medium, false, false);
    auto* undo = new QPushButton(QStringLiteral("撤销"), receipt_);
    undo->setFlat(true);
    undo->setCursor(Qt::PointingHandCursor);
    undo->setFont(AmbrelPanelAppearance::font(13.5, QFont::Medium));
    undo->setStyleSheet(QStringLiteral("QPushButton { border: none; padding: 0; }"));
    ambrelSetTextColor(undo, AmbrelPalette::accent());
    undo_ = undo;
    receiptRow->addWidget(receiptSymbol_);
    receiptRow->addWidget(receiptLine_);
    receiptRow->addSpacing(10);
    receiptRow->addStretch(1);
    receiptRow->addWidget(undo_);
    auto* receiptLineBox = new QWidget(receipt_);
    receiptLineBox->setLayout(receiptRow);
    receiptLineBox->setMinimumHeight(40);
    receiptRow->setContentsMargins(0, 0, 0, 0);
    receiptColumn->addWidget(receiptLineBox);
    receiptNote_ = ambrelPlainLabel(receipt_, 11.5, QFont::Normal, false);
    receiptColumn->addWidget(receiptNote_);
    column->addWidget(receipt_);

    error_ = ambrelPlainLabel(this, 11.5, QFont::Normal, false);
    ambrelSetTextColor(error_, AmbrelPalette::risk());
    column->addWidget(error_);

    connect(completed_, &QAbstractButton::clicked, this, [this] {
        if (card_) actions_.performReminderAction(ActiveWorkItemUserIntent::completed, *card_);
    });
    connect(notImportant_, &QAbstractButton::clicked, this, [this] {
        if (card_) actions_.performReminderAction(ActiveWorkItemUserIntent::notImportant, *card_);
    });
    connect(undo_, &QAbstractButton::clicked, this, [this] {
        if (card_) actions_.undoReminderAction(*card_);
    });
    apply();
}

void ReminderFeedbackActions::setCard(const quenby::AmbrelSuggestion& card, const AmbrelPanelState& state) {
    card_ = card;
    presentation_ = ReminderFeedbackPresentation::make(card, state, actions_, collapsesOnSuccess_);
    apply();
}

void ReminderFeedbackActions::setAppearance(const AmbrelPanelAppearance& appearance) {
    appearance_ = appearance;
    apply();
}

void ReminderFeedbackActions::apply() {
    using Area = ReminderFeedbackPresentation::Area;
    const auto& p = presentation_;
    setEnabled(p.enabled);
    answers_->setVisible(p.area == Area::answers);
    answers_->setEnabled(p.answersEnabled);
    answers_->setToolTip(QString::fromStdString(p.help));
    activity_->setVisible(p.showsActivity);
    static_cast<SavingIndicator*>(activity_)->color = appearance_.secondary();
    notImportant_->setColor(appearance_.primary());
    const QColor secondary = ambrelWithOpacity(appearance_.primary(), 0.8);
    statusLine_->setVisible(p.area == Area::statusLine);
    receipt_->setVisible(p.area == Area::receipt);
    if (p.committed) {
        statusLine_->setText(QString::fromStdString(p.statusLine()));
        ambrelSetTextColor(statusLine_, secondary);
        receiptLine_->setText(QString::fromStdString(p.receiptLine()));
        receiptNote_->setText(QString::fromStdString(p.receiptNote()));
        ambrelSetTextColor(receiptNote_, secondary);
        ambrelSetTextColor(receiptLine_, appearance_.primary());
        const char* symbol =
            *p.committed == ActiveWorkItemDispositionKind::completed ? "checkmark.circle" : "text.badge.minus";
        const qreal ratio = devicePixelRatioF();
        QImage icon = AmbrelSymbols::image(symbol, static_cast<int>(14 * ratio), appearance_.primary());
        icon.setDevicePixelRatio(ratio);
        receiptSymbol_->setPixmap(QPixmap::fromImage(icon));
    }
    error_->setVisible(p.error.has_value());
    error_->setText(p.error ? QString::fromStdString(*p.error) : QString());
}

}  // namespace ambrel
