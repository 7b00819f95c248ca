#include "AmbrelKit/panel/SuggestionCardView.h"

#include <QEnterEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

#include "AmbrelKit/panel/AmbrelFieldMark.h"
#include "AmbrelKit/panel/AmbrelPalette.h"
#include "AmbrelKit/panel/AmbrelPanelSurface.h"
#include "AmbrelKit/panel/AmbrelPanelText.h"
#include "AmbrelKit/panel/AmbrelSelectableText.h"
#include "AmbrelKit/panel/AmbrelSwapOverlay.h"
#include "AmbrelKit/panel/AmbrelSymbols.h"
#include "AmbrelKit/panel/ReminderCardRegion.h"
#include "AmbrelKit/panel/ReminderCardRegionBox.h"
#include "AmbrelKit/panel/ReminderFeedbackActions.h"
#include "QuenbyCore/foundation/UnicodeText.h"

namespace ambrel {

using quenby::ActiveWorkItem;
using quenby::AmbrelSuggestion;

namespace {

// A symbol drawn at a fixed size.
class SymbolView final : public QWidget {
public:
    SymbolView(std::string symbol, int size, QWidget* parent) : QWidget(parent), symbol_(std::move(symbol)) {
        setFixedSize(size, size);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    void setSymbol(std::string symbol) { symbol_ = std::move(symbol), update(); }
    QColor color = Qt::black;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        AmbrelSymbols::paint(p, symbol_, QRectF(rect()), color);
    }

private:
    std::string symbol_;
};

// The footer's hairline between the navigation and the answers: 1 x 20 points
// with 3 points of room on each side.
class FooterDivider final : public QWidget {
public:
    explicit FooterDivider(QWidget* parent) : QWidget(parent) {
        setFixedSize(1 + 2 * 3, 20);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    AmbrelPanelAppearance appearance;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(QRectF(3, 0, 1, height()), ambrelWithOpacity(appearance.secondary(), 0.16));
    }
};

// A wrapping, selectable text of the card with `lineSpacing` points between its lines.
AmbrelSelectableText* spacedText(QWidget* parent, double size, QFont::Weight weight, double lineSpacing) {
    auto* text = new AmbrelSelectableText(QString(), AmbrelPanelAppearance::font(size, weight),
                                          [](const QPalette& p) { return p.color(QPalette::WindowText); },
                                          lineSpacing, parent);
    text->setFocusPolicy(Qt::NoFocus);  // the panel never takes the keyboard
    // Its height is the one for the width it gets: a fixed one would take the
    // height at its hinted width as its least, and the card would scroll.
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    text->setSizePolicy(policy);
    return text;
}

// The region-looking button that reopens the work context.
class ContextButton final : public QAbstractButton {
public:
    using QAbstractButton::QAbstractButton;
    AmbrelPanelAppearance appearance;
    ReminderCardRegion region = SuggestionCardView::contextRegion(false);
    QSize sizeHint() const override { return layout() ? layout()->sizeHint() : QAbstractButton::sizeHint(); }
    bool hasHeightForWidth() const override { return layout() && layout()->hasHeightForWidth(); }
    int heightForWidth(int w) const override { return layout()->totalHeightForWidth(w); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        region.paint(p, QRectF(rect()), appearance);
        if (isDown()) paintPressedRegion(p, QRectF(rect()), region, appearance);
    }
};

}  // namespace

// ---- navigation button ----

SuggestionNavigationButton::SuggestionNavigationButton(std::string symbol, const QString& label, QWidget* parent)
    : QAbstractButton(parent), symbol_(std::move(symbol)) {
    setAccessibleName(label);
    setToolTip(label);
    setFixedSize(30, 30);
    setAttribute(Qt::WA_Hover);
}

void SuggestionNavigationButton::setAppearance(const AmbrelPanelAppearance& appearance) {
    appearance_ = appearance;
    update();
}

void SuggestionNavigationButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool enabled = isEnabled();
    const double fill = !enabled ? 0.025 : (underMouse() ? 0.11 : 0.055);
    p.setBrush(QColor::fromRgbF(1, 1, 1, static_cast<float>(fill)));
    p.setPen(QPen(QColor::fromRgbF(1, 1, 1, enabled ? 0.09f : 0.035f), 0.6));
    p.drawEllipse(QRectF(rect()).adjusted(0.3, 0.3, -0.3, -0.3));
    p.setOpacity(enabled ? 1 : 0.32);
    AmbrelSymbols::paint(p, symbol_, QRectF(9, 9, 12, 12), ambrelWithOpacity(appearance_.primary(), 0.8));
}

// ---- texts ----

std::optional<ActiveWorkItem> SuggestionCardView::relatedItem(const AmbrelSuggestion& card,
                                                              const AmbrelPanelState& state,
                                                              const AmbrelPanelActions& actions) {
    for (const auto& item : state.workItems) {
        if (std::find(card.relatedWorkItemIDs.begin(), card.relatedWorkItemIDs.end(), item.id) !=
            card.relatedWorkItemIDs.end())
            return item;
    }
    if (auto item = actions.reminderActionItem(card)) return item;
    if (auto change = actions.reminderChange(card)) return change->item;
    return std::nullopt;
}

std::string SuggestionCardView::recapText(const ActiveWorkItem& item) {
    const std::string milestone = quenby::text::trimmed(item.currentMilestone);
    return "你之前在处理「" + item.title + "」。" + milestone;
}

std::string SuggestionCardView::actionText(const std::string& message) {
    std::string text = quenby::text::trimmed(message);
    const std::string prefix = "建议";
    if (text.rfind(prefix, 0) == 0) text.erase(0, prefix.size());
    return "接下来，" + text;
}

std::string SuggestionCardView::positionText(int position, int total) {
    return std::to_string(position) + " / " + std::to_string(total);
}

// ---- the card ----

SuggestionCardView::SuggestionCardView(AmbrelPanelActions& actions, quenby::Scheduler& main,
                                       ContextRestorer restoreContext, bool measuresContent, QWidget* parent)
    : QWidget(parent),
      actions_(actions),
      main_(main),
      restoreContext_(std::move(restoreContext)),
      measuresContent_(measuresContent),
      drag_(actions, nullptr) {
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_Hover);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(rootPadding + cardPadding, rootPadding + cardPadding, rootPadding + cardPadding,
                              rootPadding + cardPadding);
    outer->setSpacing(0);
    buildGreeting();
    buildContent();
    outer->addWidget(greeting_);
    outer->addWidget(content_);
    if (measuresContent_) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAccessibleName(QString());
    }
    phaseChange_ = new AmbrelSwapOverlay(main_, this);
    apply();
}

void SuggestionCardView::buildGreeting() {
    greeting_ = new QWidget(this);
    auto* column = new QVBoxLayout(greeting_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    greetingHeader_ = new QWidget(greeting_);
    auto* header = new QHBoxLayout(greetingHeader_);
    header->setContentsMargins(0, 0, 0, 0);
    header->setSpacing(12);
    greetingOrb_ = new AmbrelFieldMark(main_, greetingHeader_);
    greetingOrb_->setFixedSize(34, 34);
    auto* name = ambrelPlainLabel(greetingHeader_, 15, QFont::DemiBold, false);
    name->setText(QStringLiteral("Ambrel"));
    name->setWordWrap(false);
    name->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    greetingCollapse_ = new ReminderCollapseButton(actions_, greetingHeader_);
    header->addWidget(greetingOrb_);
    header->addWidget(name);
    header->addStretch(1);
    header->addWidget(greetingCollapse_);
    greetingHeader_->installEventFilter(this);
    column->addWidget(greetingHeader_);
    column->addStretch(1);
    greetingText_ = spacedText(greeting_, 24, QFont::DemiBold, 5);
    greetingText_->setMaximumWidth(440);
    column->addWidget(greetingText_);
    column->addSpacing(14);
    greetingSubtitle_ = ambrelPlainLabel(greeting_, 15, QFont::Medium);
    greetingSubtitle_->setText(QStringLiteral("我正在帮你整理接下来的工作"));
    column->addWidget(greetingSubtitle_);
    column->addStretch(1);
}

void SuggestionCardView::buildContent() {
    content_ = new QWidget(this);
    auto* column = new QVBoxLayout(content_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);

    contentHeader_ = new QWidget(content_);
    auto* header = new QHBoxLayout(contentHeader_);
    header->setContentsMargins(0, 0, 0, 0);
    header->setSpacing(11);
    contentOrb_ = new AmbrelFieldMark(main_, contentHeader_);
    contentOrb_->setFixedSize(32, 32);
    auto* heading = ambrelPlainLabel(contentHeader_, 15, QFont::DemiBold, false);
    heading->setText(QStringLiteral("Ambrel · 给你一个建议"));
    heading->setObjectName(QStringLiteral("cardHeading"));
    heading->setWordWrap(false);
    heading->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    position_ = ambrelPlainLabel(contentHeader_, 12.5, QFont::DemiBold, false);
    position_->setWordWrap(false);
    position_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    contentCollapse_ = new ReminderCollapseButton(actions_, contentHeader_);
    header->addWidget(contentOrb_);
    header->addWidget(heading);
    header->addStretch(1);
    header->addWidget(position_);
    header->addWidget(contentCollapse_);
    contentHeader_->installEventFilter(this);
    column->addWidget(contentHeader_);

    document_ = new QWidget(content_);
    auto* body = new QVBoxLayout(document_);
    body->setContentsMargins(0, 0, 5, 0);
    body->setSpacing(16);
    title_ = ambrelPlainLabel(document_, 23, QFont::Bold);
    body->addWidget(title_);
    recap_ = spacedText(document_, 16.5, QFont::Normal, 4);
    body->addWidget(recap_);

    auto* block = new ReminderCardRegionBox<QWidget>(actionRegion(false), document_);
    actionBlock_ = block;
    auto* blockRow = new QHBoxLayout(block);
    blockRow->setContentsMargins(15, 14, 15, 14);
    blockRow->setSpacing(10);
    auto* arrow = new SymbolView("arrow.turn.down.right", 14, block);
    arrow->color = AmbrelPalette::accent();
    auto* arrowColumn = new QVBoxLayout;
    arrowColumn->setContentsMargins(0, 3, 0, 0);
    arrowColumn->addWidget(arrow);
    arrowColumn->addStretch(1);
    blockRow->addLayout(arrowColumn);
    action_ = spacedText(block, 17.5, QFont::DemiBold, 4);
    blockRow->addWidget(action_, 1);
    body->addWidget(block);

    reason_ = spacedText(document_, 15.5, QFont::Normal, 3);
    body->addWidget(reason_);

    auto* context = new ContextButton(document_);
    openContext_ = context;
    context->setAccessibleDescription(QStringLiteral("打开建议对应的网页、文件或应用窗口"));
    context->setCursor(Qt::PointingHandCursor);
    auto* contextRow = new QHBoxLayout(context);
    contextRow->setContentsMargins(12, 10, 12, 10);
    contextRow->setSpacing(9);
    auto* kind = new SymbolView("safari", 14, context);
    kind->setObjectName("contextKind");
    kind->color = AmbrelPalette::accent();
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* caption = ambrelPlainLabel(context, 10.5, QFont::Medium, false);
    caption->setText(QStringLiteral("回到现场"));
    caption->setObjectName(QStringLiteral("contextCaption"));
    contextTitle_ = ambrelPlainLabel(context, 14.5, QFont::DemiBold, false);
    for (auto* label : {caption, contextTitle_}) label->setAttribute(Qt::WA_TransparentForMouseEvents);
    texts->addWidget(caption);
    texts->addWidget(contextTitle_);
    auto* forward = new SymbolView("arrow.up.forward", 12, context);
    forward->setObjectName("contextForward");
    contextRow->addWidget(kind);
    contextRow->addLayout(texts, 1);
    contextRow->addSpacing(8);
    contextRow->addWidget(forward);
    connect(context, &QAbstractButton::clicked, this, &SuggestionCardView::openContext);
    body->addWidget(context);
    // Room the viewport gives beyond the rows stays below them.
    body->addStretch(1);
    block->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    context->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);

    if (measuresContent_) {
        column->addWidget(document_);
    } else {
        scroll_ = new QScrollArea(content_);
        scroll_->setFrameShape(QFrame::NoFrame);
        scroll_->setWidgetResizable(true);
        scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll_->setAttribute(Qt::WA_TranslucentBackground);
        scroll_->viewport()->setAutoFillBackground(false);
        scroll_->setWidget(document_);
        document_->setAutoFillBackground(false);  // the scroll area turned it on
        // The viewport's own size decides, which the card's resize does not yet know.
        scroll_->installEventFilter(this);
        column->addWidget(scroll_, 1);
    }

    auto* footerBox = new QWidget(content_);
    auto* footer = new QHBoxLayout(footerBox);
    footer->setContentsMargins(0, 0, 0, 0);
    previous_ = new SuggestionNavigationButton("chevron.left", QStringLiteral("上一条建议"), content_);
    next_ = new SuggestionNavigationButton("chevron.right", QStringLiteral("下一条建议"), content_);
    divider_ = new FooterDivider(content_);
    feedback_ = new ReminderFeedbackActions(actions_, true, content_);
    footer->addWidget(previous_);
    footer->addWidget(next_);
    footer->addWidget(divider_);
    footer->addWidget(feedback_, 1);
    column->addWidget(footerBox);
    connect(previous_, &QAbstractButton::clicked, this, [this] { actions_.showPreviousRecommendation(); });
    connect(next_, &QAbstractButton::clicked, this, [this] {
        if (!state_.isReminderActionSaving) actions_.advanceRecommendationStack(manualAdvanceReason);
    });
}

void SuggestionCardView::setState(const AmbrelPanelState& state) {
    state_ = state;
    apply();
}

void SuggestionCardView::setAppearance(const AmbrelPanelAppearance& appearance) {
    appearance_ = appearance;
    apply();
}

bool SuggestionCardView::showsContent() const {
    return measuresContent_ ||
           state_.suggestionPresentationPhase == AmbrelPanelState::SuggestionPresentationPhase::content;
}

void SuggestionCardView::apply() {
    const bool content = showsContent();
    // The measuring copy changes phase without a transition, as does reduced motion.
    const bool animates = shownContent_ && *shownContent_ != content && !measuresContent_ &&
                          !appearance_.reduceMotion && isVisible();
    QPixmap leaving;
    QRect leavingRect;
    if (animates) {
        QWidget* from = content ? greeting_ : content_;
        leaving = AmbrelSwapOverlay::picture(from);
        leavingRect = from->geometry();
    }
    greeting_->setVisible(!content);
    content_->setVisible(content);
    shownContent_ = content;
    applyCard();
    if (animates) {
        phaseChange_->begin(std::move(leaving), leavingRect, content ? content_ : greeting_, phaseChangeDuration,
                            AmbrelTimingCurve::easeInEaseOut(), [content](bool entering, double p) {
                                // The leaving phase is the greeting when the content enters.
                                const PhaseLook look = phaseLook(entering ? !content : content, entering, p);
                                return AmbrelSwapLook{look.opacity, look.scale, {}};
                            });
    }
}

void SuggestionCardView::applyCard() {
    const QColor primary = appearance_.primary();
    const QColor secondary = ambrelWithOpacity(primary, 0.8);
    for (auto* orb : {greetingOrb_, contentOrb_}) {
        orb->setReduceMotion(appearance_.reduceMotion);
        orb->setAnimated(!measuresContent_);
    }
    greetingOrb_->configure(34, true, state_.visualEvent);
    contentOrb_->configure(32, true, state_.visualEvent);
    for (auto* collapse : {greetingCollapse_, contentCollapse_}) {
        collapse->setState(state_);
        collapse->setAppearance(appearance_);
    }
    greetingText_->setText(QString::fromStdString(state_.suggestionGreeting));
    ambrelSetTextColor(greetingText_, primary);
    ambrelSetTextColor(greetingSubtitle_, secondary);

    const bool navigable = state_.recommendationNavigationTotal >= 2;
    position_->setVisible(navigable);
    position_->setText(QString::fromStdString(
        positionText(state_.recommendationNavigationPosition, state_.recommendationNavigationTotal)));
    ambrelSetTextColor(position_, secondary);
    previous_->setVisible(navigable);
    next_->setVisible(navigable);
    divider_->setVisible(navigable);
    static_cast<FooterDivider*>(divider_)->appearance = appearance_;
    divider_->update();
    previous_->setEnabled(state_.surface == AmbrelPanelState::Surface::suggestion &&
                          actions_.recommendationNavigationIndex() > 0);
    next_->setEnabled(actions_.canNavigateToNextRecommendation());
    previous_->setAppearance(appearance_);
    next_->setAppearance(appearance_);

    if (!state_.suggestion) {
        update();
        return;
    }
    const AmbrelSuggestion& card = *state_.suggestion;
    related_ = relatedItem(card, state_, actions_);
    title_->setText(QString::fromStdString(card.title));
    ambrelSetTextColor(title_, primary);
    // Every text takes the look's ink: Qt's palette stays light in a dark look.
    if (auto* heading = findChild<QLabel*>(QStringLiteral("cardHeading"))) ambrelSetTextColor(heading, primary);
    if (auto* caption = findChild<QLabel*>(QStringLiteral("contextCaption"))) ambrelSetTextColor(caption, secondary);
    recap_->setVisible(related_.has_value());
    if (related_) recap_->setText(QString::fromStdString(recapText(*related_)));
    ambrelSetTextColor(recap_, ambrelWithOpacity(primary, 0.8));
    action_->setText(QString::fromStdString(actionText(card.foregroundMessage())));
    ambrelSetTextColor(action_, primary);
    reason_->setText(QString::fromStdString("我这样建议，是因为" + card.foregroundReason()));
    ambrelSetTextColor(reason_, ambrelWithOpacity(primary, ReminderCardText::isEnabled() ? 0.64 : 0.8));
    static_cast<ReminderCardRegionBox<QWidget>*>(actionBlock_)->appearance = appearance_;

    const quenby::WorkContextTarget* target = related_ ? related_->primaryContextTarget() : nullptr;
    openContext_->setVisible(target != nullptr);
    if (target) {
        static_cast<ContextButton*>(openContext_)->appearance = appearance_;
        contextTitle_->setText(QString::fromStdString(target->displayTitle));
        ambrelSetTextColor(contextTitle_, primary);
        if (auto* kind = openContext_->findChild<QWidget*>("contextKind"))
            static_cast<SymbolView*>(kind)->setSymbol(workContextSymbol(target->kind));
        if (auto* forward = openContext_->findChild<QWidget*>("contextForward"))
            static_cast<SymbolView*>(forward)->color = secondary;
    }
    feedback_->setAppearance(appearance_);
    feedback_->setCard(card, state_);
    fitDocument();
    update();
}

SuggestionCardView::PhaseLook SuggestionCardView::phaseLook(bool greeting, bool entering, double p) {
    const double smallest = greeting ? 0.985 : 0.992;
    const double shown = entering ? std::clamp(p, 0.0, 1.0) : 1 - std::clamp(p, 0.0, 1.0);
    return {shown, smallest + (1 - smallest) * shown};
}

bool SuggestionCardView::isChangingPhase() const { return phaseChange_->isRunning(); }

double SuggestionCardView::phaseChangeProgress() const { return phaseChange_->progress(); }

void SuggestionCardView::openContext() {
    if (!related_ || !restoreContext_) return;
    const quenby::WorkContextTarget* target = related_->primaryContextTarget();
    if (!target) return;
    // On failure nothing changes: the retreat keeps running.
    if (!state_.suggestion) return;
    // The answer may come after another card is shown: it names this one.
    restoreWorkContext(openContext_, restoreContext_, *target,
                       [this, id = state_.suggestion->id] { actions_.markSuggestionContextOpened(id); });
}

int SuggestionCardView::heightForWidth(int width) const {
    // A card that was never shown is measured as it will be drawn: polished,
    // without sizes cached from before its last visibility changes.
    for (auto* child : findChildren<QWidget*>()) {
        child->ensurePolished();
        if (child->layout()) child->layout()->invalidate();
    }
    layout()->invalidate();
    return layout()->totalHeightForWidth(width);
}

void SuggestionCardView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    AmbrelPanelSurface surface{AmbrelPanelSurface::cardCornerRadius, hovering_};
    surface.externallyManaged = measuresContent_ || AmbrelPanelSurface::isExternallyManaged(*this);
    surfaceCache_.paint(p, surface, QRectF(rect()).adjusted(rootPadding, rootPadding, -rootPadding, -rootPadding),
                        appearance_);
}

void SuggestionCardView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    fitDocument();
}

void SuggestionCardView::fitDocument() {
    if (!scroll_) return;
    // A scroll bar that is not needed would narrow the text and make it need one.
    const bool fits = document_->heightForWidth(scroll_->width()) <= scroll_->height();
    scroll_->setVerticalScrollBarPolicy(fits ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
}

void SuggestionCardView::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    if (measuresContent_) return;
    setHovering(true);
    actions_.setSuggestionHovering(true);
}

void SuggestionCardView::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    if (measuresContent_) return;
    setHovering(false);
    actions_.setSuggestionHovering(false);
}

void SuggestionCardView::setHovering(bool hovering) {
    hovering_ = hovering;
    if (actionBlock_) {
        static_cast<ReminderCardRegionBox<QWidget>*>(actionBlock_)->setRegion(actionRegion(hovering));
        static_cast<ContextButton*>(openContext_)->region = contextRegion(hovering);
    }
    update();
}

ReminderCardRegion SuggestionCardView::actionRegion(bool cardHovered) {
    return {12, cardHovered ? 0.085 : 0.06, 0.11, true};
}

ReminderCardRegion SuggestionCardView::contextRegion(bool cardHovered) {
    return {10, cardHovered ? 0.075 : 0.045, 0.10, false};
}

ReminderCardRegion SuggestionCardView::actionBlockRegion() const {
    return actionBlock_ ? static_cast<ReminderCardRegionBox<QWidget>*>(actionBlock_)->region() : actionRegion(hovering_);
}

ReminderCardRegion SuggestionCardView::openContextRegion() const {
    return openContext_ ? static_cast<ContextButton*>(openContext_)->region : contextRegion(hovering_);
}

bool SuggestionCardView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == scroll_ && event->type() == QEvent::Resize) fitDocument();
    // The headers move the window; their buttons keep working.
    if ((watched == greetingHeader_ || watched == contentHeader_) && !measuresContent_) drag_.follow(*event);
    return QWidget::eventFilter(watched, event);
}

}  // namespace ambrel
