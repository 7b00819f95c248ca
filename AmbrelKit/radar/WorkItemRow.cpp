#include "AmbrelKit/radar/WorkItemRow.h"

#include <QAbstractButton>
#include <QAction>
#include <QContextMenuEvent>
#include <QEnterEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QVBoxLayout>

#include "AmbrelKit/panel/AmbrelPanelAppearance.h"
#include "AmbrelKit/radar/WorkItemRowPresentation.h"
#include "AmbrelKit/radar/WorkRadarContent.h"
#include "AmbrelKit/radar/WorkRadarControls.h"
#include "AmbrelKit/radar/WorkRadarDisclosure.h"
#include "AmbrelKit/radar/WorkRadarStyle.h"
#include "AmbrelKit/radar/WorkStatusPicker.h"

namespace ambrel {

using quenby::ActiveWorkItemDispositionKind;

namespace {

constexpr int kControlSize = 26;
constexpr int kCornerRadius = 16;

// The status chip: symbol and title on a tinted capsule.
class StatusChipButton : public QAbstractButton {
public:
    explicit StatusChipButton(QWidget* parent) : QAbstractButton(parent) {
        setCursor(Qt::PointingHandCursor);
        setToolTip(QStringLiteral("修改工作状态；人工修正会用于后续判断"));
    }
    void setChip(const WorkItemStatusChip& chip) {
        chip_ = chip;
        setAccessibleName(qs(chip.accessibleName));
        setText(QString::fromUtf8(chip.look.title));
        updateGeometry();
        update();
    }
    QSize sizeHint() const override {
        const QFontMetrics metrics(AmbrelPanelAppearance::font(10.5, QFont::DemiBold));
        return {8 + 10 + 4 + metrics.horizontalAdvance(text()) + 8, kControlSize};
    }
    double opacity = 1;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setOpacity(opacity);
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QPainterPath capsule;
        capsule.addRoundedRect(r, r.height() / 2, r.height() / 2);
        QLinearGradient gradient(r.topLeft(), r.bottomRight());
        gradient.setColorAt(0, WorkRadarStyle::color(chip_.look.tone, 0.2));
        gradient.setColorAt(1, WorkRadarStyle::color(chip_.look.tone, 0.1));
        p.fillPath(capsule, gradient);
        p.setPen(QPen(WorkRadarStyle::color(chip_.look.tone, 0.24), 0.7));
        p.drawPath(capsule);
        const QColor tone = WorkRadarStyle::color(chip_.look.tone);
        p.drawPixmap(QPointF(8, (height() - 10) / 2.0),
                     WorkRadarStyle::symbol(WorkRadarStyle::filledSymbol(chip_.look.symbol), tone, 10));
        p.setPen(tone);
        p.setFont(AmbrelPanelAppearance::font(10.5, QFont::DemiBold));
        p.drawText(QRectF(22, 0, width() - 22, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
    }

private:
    WorkItemStatusChip chip_{};
};

// "不重要 ×": a cross that grows to the left into a labelled capsule on hover.
class RejectButton : public QAbstractButton {
public:
    explicit RejectButton(QWidget* parent) : QAbstractButton(parent) {
        setCursor(Qt::PointingHandCursor);
        setText(QStringLiteral("不重要"));
        setToolTip(QStringLiteral("不重要：不再由Ambrel追踪"));
        setAccessibleName(QStringLiteral("标记为不重要，不再追踪"));
    }
    static int expandedWidth() {
        return 8 + QFontMetrics(AmbrelPanelAppearance::font(10.5, QFont::DemiBold)).horizontalAdvance(QStringLiteral("不重要")) +
               kControlSize;
    }
    bool hovering() const { return hovering_; }
    void setTracking(bool tracking) {
        tracking_ = tracking;
        if (!tracking) setHovering(false);
    }
    void setRowHovered(bool hovered) {
        rowHovered_ = hovered;
        update();
    }
    std::function<void(bool)> onHover;
    double labelOpacity = 0;  // of "不重要", which fades in as the capsule grows

protected:
    void enterEvent(QEnterEvent*) override {
        if (tracking_) setHovering(true);
    }
    void leaveEvent(QEvent*) override { setHovering(false); }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setOpacity(rowHovered_ || hovering_ ? 1.0 : 0.38);
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QPainterPath capsule;
        capsule.addRoundedRect(r, r.height() / 2, r.height() / 2);
        p.fillPath(capsule, hovering_ ? WorkRadarStyle::color(WorkRadarTone::risk, 0.13) : WorkRadarStyle::secondary(0.075));
        const QColor tint = hovering_ ? WorkRadarStyle::color(WorkRadarTone::risk) : WorkRadarStyle::secondary();
        p.drawPixmap(QPointF(width() - kControlSize + 8, (height() - 10) / 2.0), WorkRadarStyle::symbol("xmark", tint, 10));
        if (labelOpacity > 0) {
            p.setOpacity(p.opacity() * labelOpacity);
            p.setPen(tint);
            p.setFont(AmbrelPanelAppearance::font(10.5, QFont::DemiBold));
            p.drawText(QRectF(8, 0, width() - 8 - kControlSize, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
        }
    }

private:
    void setHovering(bool hovering) {
        if (hovering == hovering_) return;
        hovering_ = hovering;
        if (onHover) onHover(hovering);
        update();
    }
    bool hovering_ = false;
    bool tracking_ = true;
    bool rowHovered_ = false;
};

RejectButton* asReject(QAbstractButton* button) { return static_cast<RejectButton*>(button); }

}  // namespace

WorkItemRow::WorkItemRow(AmbrelPanelActions& actions, quenby::Scheduler& main, QWidget* parent)
    : QWidget(parent),
      actions_(actions),
      rejectWidth_(main, kControlSize, [this] { layoutSlot(); }),
      chipOpacity_(main, 1, [this] { layoutSlot(); }),
      rejectLabelOpacity_(main, 0, [this] { layoutSlot(); }) {
    setAttribute(Qt::WA_Hover);
    card_ = new QWidget(this);
    card_->setObjectName(QStringLiteral("workItemCard"));
    card_->setAttribute(Qt::WA_StyledBackground);
    card_->setStyleSheet(QStringLiteral("#workItemCard { background: %1; border: 1px solid %2; border-radius: 16px; }")
                             .arg(WorkRadarStyle::rowFill().name(QColor::HexArgb),
                                  WorkRadarStyle::appearance().separator().name(QColor::HexArgb)));
    card_->installEventFilter(this);
    auto* cardLayout = new QVBoxLayout(card_);
    cardLayout->setContentsMargins(14, 14, 14, 14);
    cardLayout->setSpacing(9);

    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    complete_ = new WorkRadarHoverButton(card_);
    complete_->setFixedSize(kControlSize, kControlSize);
    complete_->setIconSize(QSize(18, 18));
    complete_->setToolTip(QStringLiteral("完成事项（也可以向右滑）"));
    complete_->setAccessibleName(QStringLiteral("完成事项，也可以向右滑"));
    complete_->onHover([this](bool) { refreshHeader(); });
    QObject::connect(complete_, &QToolButton::clicked, this, [this] { dispose(ActiveWorkItemDispositionKind::completed); });
    header->addWidget(complete_, 0, Qt::AlignTop);

    title_ = new WorkRadarTitleLabel(AmbrelPanelAppearance::font(14, QFont::DemiBold), 2, card_);
    title_->setContentsMargins(0, 4, 0, 0);
    header->addWidget(title_, 1, Qt::AlignTop);

    slot_ = new QWidget(card_);
    chip_ = new StatusChipButton(slot_);
    reject_ = new RejectButton(slot_);
    asReject(reject_)->onHover = [this](bool hovering) {
        animateReject(hovering);
        refreshHeader();
    };
    QObject::connect(chip_, &QAbstractButton::clicked, this, [this] { toggleStatusPicker(); });
    QObject::connect(reject_, &QAbstractButton::clicked, this, [this] { dispose(ActiveWorkItemDispositionKind::notAnItem); });
    header->addWidget(slot_, 0, Qt::AlignTop);
    cardLayout->addLayout(header);

    content_ = new WorkRadarContent(card_);
    cardLayout->addWidget(content_);
    steps_ = new WorkRadarDisclosure(AmbrelPanelAppearance::font(11), card_);
    steps_->hide();
    cardLayout->addWidget(steps_);

    // Named actions for assistive technology and keyboard users.
    auto* completeAction = new QAction(QStringLiteral("标记为已完成"), this);
    QObject::connect(completeAction, &QAction::triggered, this, [this] { dispose(ActiveWorkItemDispositionKind::completed); });
    auto* rejectAction = new QAction(QStringLiteral("标记为不重要"), this);
    QObject::connect(rejectAction, &QAction::triggered, this, [this] { dispose(ActiveWorkItemDispositionKind::notAnItem); });
    addAction(completeAction);
    addAction(rejectAction);
}

QAbstractButton* WorkItemRow::completeButton() const { return complete_; }

bool WorkItemRow::isStatusPickerPresented() const { return picker_ != nullptr; }

WorkStatusPicker* WorkItemRow::statusPicker() const { return picker_; }

bool WorkItemRow::isRejectHovering() const { return asReject(reject_)->hovering(); }

void WorkItemRow::setItem(const quenby::ActiveWorkItem& item, const WorkRadarInput& input, quenby::Timestamp now) {
    item_ = item;
    workItems_ = input.state.workItems;
    hasCorrection_ = input.hasStatusCorrection(item);
    title_->setText(qs(item.title));
    static_cast<StatusChipButton*>(chip_)->setChip(workItemStatusChip(item));
    content_->setItem(item, relativeActivityLabel(item.lastMeaningfulActivityAt, now));
    rebuildSteps(input);
    layoutSlot();
    refreshHeader();
    updateGeometry();
}

void WorkItemRow::rebuildSteps(const WorkRadarInput& input) {
    const auto steps = input.groupedItems(item_);
    steps_->setVisible(!steps.empty());
    WorkRadarStyle::clearLayout(steps_->contentLayout());
    if (steps.empty()) return;
    steps_->setTitle(qs(workItemStepsTitle(steps.size())));
    for (const auto& step : steps) {
        auto* entry = new QWidget;
        auto* layout = new QVBoxLayout(entry);
        layout->setContentsMargins(0, 5, 0, 5);
        layout->setSpacing(5);
        auto* line = new QHBoxLayout;
        line->addWidget(WorkRadarStyle::plainLabel(qs(step.title), AmbrelPanelAppearance::font(11, QFont::Medium), WorkRadarStyle::label(), entry), 1);
        if (input.isCompletedStep(step)) {
            line->addWidget(WorkRadarStyle::plainLabel(QStringLiteral("已完成"), AmbrelPanelAppearance::font(11), WorkRadarStyle::secondary(), entry));
        } else {
            auto* split = WorkRadarStyle::textButton(QStringLiteral("拆出"), AmbrelPanelAppearance::font(11), WorkRadarStyle::color(WorkRadarTone::accent), entry);
            QObject::connect(split, &QToolButton::clicked, this, [this, step] { actions_.performOrganization({separateStepAction(step)}); });
            line->addWidget(split);
        }
        layout->addLayout(line);
        auto* milestone = WorkRadarStyle::plainLabel(qs(step.currentMilestone), AmbrelPanelAppearance::font(11), WorkRadarStyle::secondary(), entry);
        milestone->setWordWrap(true);
        layout->addWidget(milestone);
        if (step.grouping) {
            auto* reason = WorkRadarStyle::plainLabel(qs(step.grouping->reason), AmbrelPanelAppearance::font(10), WorkRadarStyle::secondary(), entry);
            reason->setWordWrap(true);
            layout->addWidget(reason);
        }
        steps_->contentLayout()->addWidget(entry);
    }
}

void WorkItemRow::layoutSlot() {
    const int chipWidth = chip_->sizeHint().width();
    const int width = std::max(chipWidth + 8 + kControlSize, RejectButton::expandedWidth());
    slot_->setFixedSize(width, kControlSize);
    chip_->setGeometry(width - kControlSize - 8 - chipWidth, 0, chipWidth, kControlSize);
    const bool rejectHovering = isRejectHovering();
    const int rejectWidth = qRound(rejectWidth_.value());
    reject_->setGeometry(width - rejectWidth, 0, rejectWidth, kControlSize);
    reject_->raise();
    asReject(reject_)->labelOpacity = rejectLabelOpacity_.value();
    reject_->update();
    // While the reject control is hovered the chip takes no clicks and is not
    // announced; it stays drawn until it has faded out.
    const double chipOpacity = chipOpacity_.value();
    static_cast<StatusChipButton*>(chip_)->opacity = chipOpacity;
    chip_->setVisible(!rejectHovering || chipOpacity > 0);
    chip_->setEnabled(!rejectHovering);
    chip_->setAttribute(Qt::WA_TransparentForMouseEvents, rejectHovering);
    chip_->update();
}

void WorkItemRow::animateReject(bool hovering) {
    const bool animated = !scrolling_ && !reduceMotion_;
    const auto run = [](AmbrelAnimatedValue& value, double target, WorkItemRowMotion motion) {
        value.animate(target, motion.duration,
                      motion.easesOut ? AmbrelTimingCurve::easeOut() : AmbrelTimingCurve::easeInEaseOut(), motion.delay);
    };
    run(rejectWidth_, hovering ? RejectButton::expandedWidth() : kControlSize, WorkItemRowMotion::capsule(animated));
    run(chipOpacity_, hovering ? 0 : 1, WorkItemRowMotion::label(!hovering, animated));
    run(rejectLabelOpacity_, hovering ? 1 : 0, WorkItemRowMotion::label(hovering, animated));
    layoutSlot();
}

void WorkItemRow::refreshHeader() {
    const bool hover = complete_->isHovering();
    complete_->setIcon(QIcon(WorkRadarStyle::symbol(hover ? "checkmark.circle.fill" : "circle",
                                                    hover ? WorkRadarStyle::color(WorkRadarTone::positive) : WorkRadarStyle::label(0.8),
                                                    18)));
    asReject(reject_)->setRowHovered(hovering_);
}

void WorkItemRow::setScrolling(bool scrolling) {
    if (scrolling == scrolling_) return;
    scrolling_ = scrolling;
    complete_->setHoverTracking(!scrolling);
    asReject(reject_)->setTracking(!scrolling);
    if (scrolling) hovering_ = false;
    layoutSlot();
    refreshHeader();
}

void WorkItemRow::dispose(ActiveWorkItemDispositionKind kind) { actions_.applyDisposition(kind, item_); }

void WorkItemRow::toggleStatusPicker() {
    if (picker_) {
        picker_->close();
        return;
    }
    auto* picker = new WorkStatusPicker(
        workItemStatusChip(item_).displayed, hasCorrection_,
        [this](quenby::ActiveWorkItemStatus status) {
            actions_.correctStatus(status, item_);
            if (picker_) picker_->close();
        },
        [this] {
            actions_.restoreAutomaticStatus(item_);
            if (picker_) picker_->close();
        },
        this);
    picker_ = picker;
    picker->adjustSize();
    const QPoint below = chip_->mapToGlobal(QPoint(chip_->width() / 2 - picker->width() / 2, chip_->height() + 4));
    picker->move(below);
    picker->show();
}

void WorkItemRow::fillContextMenu(QMenu& menu) {
    const auto model = workItemContextMenu(item_, workItems_);
    QAction* shelve = menu.addAction(qs(model.shelveTitle));
    QObject::connect(shelve, &QAction::triggered, this, [this, shelves = model.shelves] { actions_.setShelved(shelves, item_); });
    QMenu* group = menu.addMenu(qs(model.groupMenuTitle));
    for (const auto& target : model.groupTargets) {
        QAction* action = group->addAction(qs(target.title));
        QObject::connect(action, &QAction::triggered, this, [this, into = target.item] { actions_.groupItem(item_, into); });
    }
}

void WorkItemRow::contextMenuEvent(QContextMenuEvent* event) {
    // Without a parent: a new list may retire this row while the menu is open,
    // and the entries' connections end with it.
    QMenu menu;
    fillContextMenu(menu);
    menu.exec(event->globalPos());
}

int WorkItemRow::heightForWidth(int width) const {
    const int h = card_->layout()->hasHeightForWidth() ? card_->layout()->totalHeightForWidth(width) : card_->sizeHint().height();
    return h;
}

QSize WorkItemRow::sizeHint() const { return {360, heightForWidth(360)}; }

void WorkItemRow::placeCard() { card_->setGeometry(static_cast<int>(std::max(0.0, dragOffset_)), 0, width(), height()); }

void WorkItemRow::resizeEvent(QResizeEvent*) { placeCard(); }

bool WorkItemRow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == card_ && event->type() == QEvent::LayoutRequest) updateGeometry();
    return QWidget::eventFilter(watched, event);
}

void WorkItemRow::paintEvent(QPaintEvent*) {
    if (dragOffset_ <= 0) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(WorkItemSwipe::trackOpacity(dragOffset_));
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), kCornerRadius, kCornerRadius);
    p.fillPath(shape, WorkRadarStyle::color(WorkRadarTone::positive));
    const int mid = height() / 2;
    p.drawPixmap(QPointF(18, mid - 6), WorkRadarStyle::symbol("checkmark.circle.fill", Qt::white, 12));
    p.setPen(Qt::white);
    p.setFont(AmbrelPanelAppearance::font(12, QFont::DemiBold));
    p.drawText(QRectF(18 + 12 + 7, 0, width(), height()), Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("已完成"));
}

void WorkItemRow::enterEvent(QEnterEvent*) {
    if (scrolling_) return;
    hovering_ = true;
    refreshHeader();
}

void WorkItemRow::leaveEvent(QEvent*) {
    hovering_ = false;
    refreshHeader();
}

void WorkItemRow::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    dragStart_ = event->position();
    swiping_ = false;
}

void WorkItemRow::mouseMoveEvent(QMouseEvent* event) {
    if (!dragStart_) return;
    const QPointF delta = event->position() - *dragStart_;
    if (!swiping_ && std::hypot(delta.x(), delta.y()) < WorkItemSwipe::minimumDistance) return;
    swiping_ = true;
    dragOffset_ = WorkItemSwipe::offset(delta.x(), delta.y(), dragOffset_);
    placeCard();
    update();
}

void WorkItemRow::mouseReleaseEvent(QMouseEvent* event) {
    if (!dragStart_) return;
    const QPointF delta = event->position() - *dragStart_;
    const bool completes = swiping_ && WorkItemSwipe::completes(delta.x(), delta.y());
    dragStart_.reset();
    swiping_ = false;
    dragOffset_ = 0;
    placeCard();
    update();
    if (completes) dispose(ActiveWorkItemDispositionKind::completed);
}

}  // namespace ambrel
