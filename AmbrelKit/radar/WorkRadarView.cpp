#include "AmbrelKit/radar/WorkRadarView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "AmbrelKit/panel/AmbrelFieldMark.h"
#include "AmbrelKit/panel/AmbrelPanelAppearance.h"
#include "AmbrelKit/panel/AmbrelPanelSurface.h"
#include "AmbrelKit/panel/AmbrelScrollPhaseObserver.h"
#include "AmbrelKit/radar/CompletedWorkArchive.h"
#include "AmbrelKit/radar/ShelvedWorkArchive.h"
#include "AmbrelKit/radar/WorkItemRow.h"
#include "AmbrelKit/radar/WorkOrganizationReceipts.h"
#include "AmbrelKit/radar/WorkOrganizationReview.h"
#include "AmbrelKit/radar/WorkRadarControls.h"
#include "AmbrelKit/radar/WorkRadarFooter.h"
#include "AmbrelKit/radar/WorkRadarListMotion.h"
#include "AmbrelKit/radar/WorkRadarResizeHandle.h"
#include "AmbrelKit/radar/WorkRadarStyle.h"

namespace ambrel {

namespace {

constexpr int kListFixedLeading = 2;  // the completed archive and the no-work view come before the rows
constexpr double kArchiveScrollDuration = 0.2;  // an expanded archive eases to the top of the list

QToolButton* iconButton(const char* symbol, const QString& tip, const QString& name, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setFixedSize(26, 26);
    button->setIcon(QIcon(WorkRadarStyle::symbol(symbol, WorkRadarStyle::label(0.8), 12)));
    button->setIconSize(QSize(12, 12));
    button->setToolTip(tip);
    button->setAccessibleName(name);
    button->setCursor(Qt::PointingHandCursor);
    QColor fill = WorkRadarStyle::secondary(0.55 * 0.18);
    button->setStyleSheet(QStringLiteral("QToolButton { border: none; border-radius: 13px; background: %1; }")
                              .arg(fill.name(QColor::HexArgb)));
    return button;
}

}  // namespace

WorkRadarView::WorkRadarView(AmbrelPanelActions& actions, quenby::Scheduler& main, QWidget* parent)
    : QWidget(parent), actions_(actions), main_(main),
      drag_(actions, nullptr),
      listScroll_(main, 0, [this] { scroll_->verticalScrollBar()->setValue(qRound(listScroll_.value())); }) {
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(20, 20, 20, 20);
    root->setSpacing(0);
    header_ = buildHeader();
    // Dragging the header moves the panel; its buttons keep working.
    header_->installEventFilter(this);
    root->addWidget(header_);
    root->addSpacing(17);

    scroll_ = new QScrollArea(this);
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    auto* content = new QWidget;
    list_ = new QVBoxLayout(content);
    list_->setContentsMargins(0, 0, 0, 0);
    list_->setSpacing(10);
    completed_ = new CompletedWorkArchive(actions_, main_, content);
    noActiveWork_ = buildNoActiveWork();
    review_ = new WorkOrganizationReview(actions_, content);
    shelved_ = new ShelvedWorkArchive(actions_, main_, content);
    receipts_ = new WorkOrganizationReceipts(actions_, content);
    list_->addWidget(completed_);
    list_->addWidget(noActiveWork_);
    list_->addWidget(review_);
    list_->addWidget(shelved_);
    list_->addWidget(receipts_);
    list_->addStretch(1);
    scroll_->setWidget(content);
    rowMotion_ = std::make_unique<WorkRadarListMotion>(main_, content, false);
    root->addWidget(scroll_, 1);
    empty_ = buildEmptyView();
    root->addWidget(empty_, 1);
    root->addSpacing(12);

    messageRow_ = new QWidget(this);
    auto* message = new QHBoxLayout(messageRow_);
    message->setContentsMargins(0, 6, 0, 6);
    organizationMessage_ = WorkRadarStyle::plainLabel(QString(), AmbrelPanelAppearance::font(11), WorkRadarStyle::secondary(), messageRow_);
    organizationMessage_->setWordWrap(true);
    organizationUndo_ = WorkRadarStyle::textButton(QString::fromUtf8(WorkRadarPresentation::undoTitle), AmbrelPanelAppearance::font(11),
                                                   WorkRadarStyle::color(WorkRadarTone::accent), messageRow_);
    message->addWidget(organizationMessage_, 1);
    message->addWidget(organizationUndo_);
    QObject::connect(organizationUndo_, &QAbstractButton::clicked, this, [this] { actions_.undoOrganization(); });
    root->addWidget(messageRow_);

    footer_ = new WorkRadarFooter(actions_, main_, this);
    root->addWidget(footer_);
    root->addSpacing(5);
    resizeHandle_ = new WorkRadarResizeHandle(actions_, this);
    root->addWidget(resizeHandle_);

    scrollPhase_ = new AmbrelScrollPhaseObserver(scroll_, main_, [this](bool scrolling) { setScrolling(scrolling); });
    setInput(input_);
}

WorkRadarView::~WorkRadarView() {
    // Before the list goes: its teardown moves the scroll bar.
    delete scrollPhase_;
    rowMotion_.reset();
}

bool WorkRadarView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == header_) drag_.follow(*event);
    return QWidget::eventFilter(watched, event);
}

QWidget* WorkRadarView::buildHeader() {
    auto* header = new QWidget(this);
    auto* layout = new QHBoxLayout(header);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    orb_ = new AmbrelFieldMark(main_, header);
    orb_->setFixedSize(32, 32);
    layout->addWidget(orb_);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(1);
    titles->addWidget(WorkRadarStyle::plainLabel(QString::fromUtf8(WorkRadarPresentation::title),
                                                 AmbrelPanelAppearance::font(18, QFont::Bold), WorkRadarStyle::label(), header));
    subtitle_ = WorkRadarStyle::plainLabel(QString(), AmbrelPanelAppearance::font(11, QFont::Medium), WorkRadarStyle::label(0.8), header);
    titles->addWidget(subtitle_);
    layout->addLayout(titles);
    layout->addStretch(1);
    badge_ = WorkRadarStyle::plainLabel(QString(), AmbrelPanelAppearance::font(12, QFont::DemiBold),
                                        WorkRadarStyle::color(WorkRadarTone::accent), header);
    badge_->setFixedHeight(24);
    badge_->setStyleSheet(QStringLiteral("QLabel { background: %1; border-radius: 12px; padding: 0px 9px; }")
                              .arg(WorkRadarStyle::color(WorkRadarTone::accent, 0.1).name(QColor::HexArgb)));
    layout->addWidget(badge_, 0, Qt::AlignVCenter);
    openMain_ = iconButton("macwindow", QStringLiteral("打开主界面"), QStringLiteral("打开Ambrel主界面"), header);
    refresh_ = iconButton("arrow.clockwise", QStringLiteral("立即重新理解工作状态"), QStringLiteral("立即更新工作状态"), header);
    refreshing_ = new WorkRadarProgressRing(header);
    minimize_ = iconButton("minus", QStringLiteral("最小化为胶囊"), QStringLiteral("最小化为胶囊"), header);
    for (QWidget* w : {static_cast<QWidget*>(openMain_), static_cast<QWidget*>(refresh_), static_cast<QWidget*>(refreshing_),
                       static_cast<QWidget*>(minimize_)}) {
        layout->addWidget(w);
    }
    QObject::connect(openMain_, &QAbstractButton::clicked, this, [this] {
        // Fold first, then ask for the window.
        collapse();
        actions_.openMainInterface();
    });
    QObject::connect(refresh_, &QAbstractButton::clicked, this, [this] {
        if (!input_.state.isRefreshing) actions_.refreshActiveWork(true);
    });
    QObject::connect(minimize_, &QAbstractButton::clicked, this, [this] { collapse(); });
    return header;
}

QWidget* WorkRadarView::buildEmptyView() {
    auto* view = new QWidget(this);
    view->setMinimumHeight(310);
    auto* layout = new QVBoxLayout(view);
    layout->setSpacing(12);
    layout->addStretch(1);
    emptyOrb_ = new AmbrelFieldMark(main_, view);
    emptyOrb_->setFixedSize(46, 46);
    layout->addWidget(emptyOrb_, 0, Qt::AlignHCenter);
    emptyTitle_ = WorkRadarStyle::plainLabel(QString(), AmbrelPanelAppearance::font(14, QFont::DemiBold), WorkRadarStyle::label(), view);
    layout->addWidget(emptyTitle_, 0, Qt::AlignHCenter);
    // An error can be long: three lines at most, the last one cut.
    emptyDetail_ = new WorkRadarTitleLabel(AmbrelPanelAppearance::font(11.5), 3, view);
    emptyDetail_->setLineAlignment(Qt::AlignHCenter);
    emptyDetail_->setColor(WorkRadarStyle::label(0.8));
    emptyDetail_->setFixedWidth(260);
    layout->addWidget(emptyDetail_, 0, Qt::AlignHCenter);
    layout->addStretch(1);
    return view;
}

QWidget* WorkRadarView::buildNoActiveWork() {
    auto* view = new QWidget;
    view->setObjectName(QStringLiteral("noActiveWork"));
    view->setAttribute(Qt::WA_StyledBackground);
    view->setFixedHeight(44);
    view->setStyleSheet(QStringLiteral("#noActiveWork { background: %1; border-radius: 13px; }")
                            .arg(WorkRadarStyle::color(WorkRadarTone::positive, 0.055).name(QColor::HexArgb)));
    auto* layout = new QHBoxLayout(view);
    layout->setContentsMargins(13, 0, 13, 0);
    layout->setSpacing(8);
    layout->addWidget(WorkRadarStyle::symbolLabel("checkmark.circle", WorkRadarStyle::color(WorkRadarTone::positive), 14, view));
    layout->addWidget(WorkRadarStyle::plainLabel(QString::fromUtf8(WorkRadarPresentation::noActiveWork),
                                                 AmbrelPanelAppearance::font(12, QFont::Medium), WorkRadarStyle::label(0.8), view));
    layout->addStretch(1);
    return view;
}

void WorkRadarView::collapse() {
    actions_.collapse(WorkRadarPresentation::collapsePromotesQueuedRecommendation(input_.state.surface));
}

void WorkRadarView::setTimeZone(const QTimeZone& zone, const QLocale& locale) {
    zone_ = zone;
    locale_ = locale;
    setInput(input_);
}

void WorkRadarView::setInput(const WorkRadarInput& input) {
    // Where the rows are before the change, so they can move from there.
    rowMotion_->capture(keyedRows());
    input_ = input;
    sections_ = WorkRadarPresentation::sections(input_);
    const auto now = main_.clock().now();

    const auto header = WorkRadarPresentation::header(input_, zone_, locale_);
    orb_->configure(32, true, input_.state.visualEvent);
    subtitle_->setText(qs(header.subtitle));
    badge_->setText(qs(header.badge));
    refresh_->setVisible(!header.isRefreshing);
    refresh_->setEnabled(!header.isRefreshing);
    refreshing_->setVisible(header.isRefreshing);

    scroll_->setVisible(sections_.showsList);
    empty_->setVisible(!sections_.showsList);
    const auto empty = WorkRadarPresentation::emptyState(input_);
    emptyOrb_->configure(46, empty.orbActive, input_.state.visualEvent);
    emptyTitle_->setText(qs(empty.title));
    emptyDetail_->setText(qs(empty.detail));
    // Laid out with an alignment, the label gets its hint's height unless told.
    emptyDetail_->setFixedHeight(emptyDetail_->heightForWidth(emptyDetail_->width()));

    completed_->setVisible(sections_.showsCompletedArchive);
    completed_->setInput(input_, now, zone_, locale_);
    noActiveWork_->setVisible(sections_.showsNoActiveWork);
    updateRows();
    review_->setInput(input_);
    shelved_->setInput(input_, now);
    receipts_->setInput(input_);

    messageRow_->setVisible(sections_.showsOrganizationMessage);
    organizationMessage_->setText(qs(input_.state.organizationMessage.value_or("")));
    organizationUndo_->setVisible(sections_.showsOrganizationUndo);
    footer_->setState(WorkRadarPresentation::footer(input_));

    // Opening the completed archive brings it to the top; closing leaves the list where it is.
    const bool expanded = input_.state.isCompletedArchiveExpanded;
    if (lastArchiveExpanded_ && !*lastArchiveExpanded_ && expanded && sections_.showsCompletedArchive) {
        scroll_->widget()->layout()->activate();
        listScroll_.set(scroll_->verticalScrollBar()->value());
        listScroll_.animate(completed_->y(), reduceMotion_ ? 0 : kArchiveScrollDuration, AmbrelTimingCurve::easeInEaseOut());
    }
    lastArchiveExpanded_ = expanded;
    rowMotion_->play(keyedRows(), WorkRadarListMotion::durationFor(input_.state.listChange));
}

void WorkRadarView::setReduceMotion(bool reduce) {
    if (reduce == reduceMotion_) return;
    reduceMotion_ = reduce;
    rowMotion_->setReduceMotion(reduce);
    if (reduce) rowMotion_->finish();
    for (auto& [id, row] : rows_) row->setReduceMotion(reduce);
    footer_->setReduceMotion(reduce);
    completed_->setReduceMotion(reduce);
    shelved_->setReduceMotion(reduce);
    orb_->setReduceMotion(reduce);
    emptyOrb_->setReduceMotion(reduce);
}

std::vector<std::pair<std::string, QWidget*>> WorkRadarView::keyedRows() const {
    std::vector<std::pair<std::string, QWidget*>> out;
    for (const auto& [id, row] : rows_) out.emplace_back(id.string(), row);
    return out;
}

void WorkRadarView::updateRows() {
    const auto now = main_.clock().now();
    std::map<quenby::Uuid, WorkItemRow*> kept;
    int index = kListFixedLeading;
    for (const auto& item : input_.radarItems) {
        WorkItemRow* row = nullptr;
        if (auto found = rows_.find(item.id); found != rows_.end()) {
            row = found->second;
            rows_.erase(found);
        } else {
            row = new WorkItemRow(actions_, main_, scroll_->widget());
            row->setScrolling(scrolling_);
            row->setReduceMotion(reduceMotion_);
        }
        row->setItem(item, input_, now);
        if (list_->indexOf(row) != index) {
            list_->removeWidget(row);
            list_->insertWidget(index, row);
        }
        row->show();
        kept.emplace(item.id, row);
        ++index;
    }
    // A row may be leaving from inside its own click handler.
    for (auto& [id, gone] : rows_) {
        rowMotion_->leave(gone);
        WorkRadarStyle::retire(gone);
    }
    rows_ = std::move(kept);
}

WorkItemRow* WorkRadarView::row(const quenby::Uuid& id) const {
    const auto found = rows_.find(id);
    return found == rows_.end() ? nullptr : found->second;
}

std::vector<WorkItemRow*> WorkRadarView::rowsInOrder() const {
    std::vector<WorkItemRow*> out;
    for (int i = 0; i < list_->count(); ++i) {
        if (auto* row = dynamic_cast<WorkItemRow*>(list_->itemAt(i)->widget())) out.push_back(row);
    }
    return out;
}

void WorkRadarView::setScrolling(bool scrolling) {
    if (scrolling == scrolling_) return;
    scrolling_ = scrolling;
    for (auto& [id, row] : rows_) row->setScrolling(scrolling);
    shelved_->setScrolling(scrolling);
    completed_->setScrolling(scrolling);
}

void WorkRadarView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    AmbrelPanelSurface surface;
    surface.cornerRadius = AmbrelPanelSurface::cardCornerRadius;
    surface.externallyManaged = AmbrelPanelSurface::isExternallyManaged(*this);
    surfaceCache_.paint(p, surface, QRectF(rect()), WorkRadarStyle::appearance());
}

}  // namespace ambrel
