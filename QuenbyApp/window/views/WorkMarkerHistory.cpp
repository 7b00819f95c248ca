#include "QuenbyApp/window/views/WorkMarkerHistory.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "QuenbyApp/markers/WorkMarkerController.h"
#include "QuenbyApp/window/kit/AmbrelActionButton.h"
#include "QuenbyApp/window/kit/AmbrelDivider.h"
#include "QuenbyApp/window/kit/AmbrelKitStyle.h"
#include "AmbrelKit/panel/AmbrelSelectableText.h"
#include "QuenbyApp/window/kit/AmbrelSettingsSection.h"
#include "QuenbyApp/window/kit/AmbrelSheetParts.h"

namespace quenby::app {

namespace {

namespace T = WorkMarkerText;

QString q(const std::string& s) {
    return QString::fromStdString(s);
}

// Selectable plain text that wraps, inside a word where it must (a long
// title, an address): window titles and memories may hold markup, which stays
// text.
ambrel::AmbrelSelectableText* selectableText(const QString& text, const QFont& font, QWidget* parent) {
    auto* view = new ambrel::AmbrelSelectableText(
        text, font, [](const QPalette& palette) { return kit::primary(palette); }, 0, parent);
    view->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    return view;
}

QToolButton* borderless(const QString& title, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setText(title);
    button->setAccessibleName(title);
    button->setAutoRaise(true);
    button->setFont(kit::font(12));
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

}  // namespace

WorkMarkerHistory::WorkMarkerHistory(WorkMarkerController& controller, QWidget* parent)
    : QDialog(parent), controller_(controller) {
    setObjectName("workMarkerHistory");
    setWindowTitle(T::kHistoryTitle);
    setFixedSize(kWidth, kHeight);
    setFont(kit::font(13));
    const QColor primary = kit::primary(palette());
    const QColor secondary = kit::tint(KitTint::secondary, palette());
    QVBoxLayout* column = kit::sheetColumn(this);
    QWidget* ground = column->parentWidget();
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(16);

    // Header.
    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    auto* symbol = new QLabel(ground);
    symbol->setPixmap(kit::symbolPixmap(T::kHistorySymbol, primary, 17, 2.0));
    header->addWidget(symbol, 0, Qt::AlignVCenter);
    header->addWidget(kit::plainLabel(T::kHistoryTitle, kit::font(15, QFont::Bold), primary, ground), 0,
                      Qt::AlignVCenter);
    header->addStretch(1);
    auto* reload = new kit::AmbrelActionButton(T::kRefresh, kit::AmbrelActionButton::Style::bordered, ground);
    reload->setObjectName("refreshButton");
    connect(reload, &QAbstractButton::clicked, this, [this] { controller_.refresh(); });
    header->addWidget(reload);
    // Escape rejects the dialog, which closes it as "完成" does.
    auto* done = new kit::AmbrelActionButton(T::kDone, kit::AmbrelActionButton::Style::bordered, ground);
    done->setObjectName("doneButton");
    connect(done, &QAbstractButton::clicked, this, &QDialog::accept);
    header->addWidget(done);
    column->addLayout(header);

    hint_ = kit::plainLabel(QString(), kit::font(12), secondary, ground);
    hint_->setObjectName("markerHint");
    hint_->setWordWrap(true);
    column->addWidget(hint_);
    loadError_ = kit::plainLabel(QString(), kit::font(13), kit::tint(KitTint::orange, palette()), ground);
    loadError_->setObjectName("markerLoadError");
    loadError_->setWordWrap(true);
    loadError_->hide();
    column->addWidget(loadError_);

    body_ = new QStackedWidget(ground);
    QWidget* empty = kit::emptyStateView(T::kHistorySymbol, T::kEmptyTitle, T::kEmptyDescription, body_);
    empty->setObjectName("markersEmpty");
    body_->addWidget(empty);

    auto* scroll = new QScrollArea(body_);
    scroll->setObjectName("markerList");
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    auto* canvas = new QWidget;
    rowList_ = new QVBoxLayout(canvas);
    rowList_->setContentsMargins(0, 0, 8, 0);
    rowList_->setSpacing(18);
    rowList_->addStretch(1);
    scroll->setWidget(canvas);
    canvas->setAutoFillBackground(false);  // setWidget turns it on
    body_->addWidget(scroll);
    column->addWidget(body_, 1);
    refresh();
}

WorkMarkerHistory::~WorkMarkerHistory() = default;

void WorkMarkerHistory::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    controller_.refresh();
}

void WorkMarkerHistory::refresh() {
    WorkMarkerHistoryContent content = workMarkerHistoryContent(
        controller_.shortcut(), controller_.loadError(), controller_.entries(), controller_.canShowWork(), time_,
        controller_.replacedDefault());
    if (hasContent_ && content == content_) return;
    const bool rowsChanged = !hasContent_ || content.rows != content_.rows;
    hasContent_ = true;
    content_ = std::move(content);
    hint_->setText(q(content_.hint));
    loadError_->setVisible(content_.loadError.has_value());
    loadError_->setText(q(content_.loadError.value_or("")));
    body_->setCurrentIndex(content_.showsEmptyState() ? 0 : 1);
    if (rowsChanged) rebuildRows();
}

void WorkMarkerHistory::setMemoriesExpanded(const Uuid& id, bool expanded) {
    if (expanded)
        expandedMemories_.insert(id.string());
    else
        expandedMemories_.erase(id.string());
    rebuildRows();
}

void WorkMarkerHistory::rebuildRows() {
    kit::discardWidgets(rows_);
    QWidget* host = rowList_->parentWidget();
    int index = 0;
    for (const WorkMarkerHistoryRow& row : content_.rows) {
        QWidget* view = makeRow(row, host);
        rowList_->insertWidget(index++, view);
        rows_.push_back(view);
    }
}

QWidget* WorkMarkerHistory::makeRow(const WorkMarkerHistoryRow& row, QWidget* parent) {
    const QColor primary = kit::primary(palette());
    const QColor secondary = kit::tint(KitTint::secondary, palette());
    auto* view = new QWidget(parent);
    view->setObjectName("markerRow");
    auto* column = new QVBoxLayout(view);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    auto* top = new QHBoxLayout;
    auto* time = kit::plainLabel(q(row.time), kit::font(11), primary, view);
    time->setObjectName("markerTime");
    top->addWidget(time);
    top->addStretch(1);
    if (row.showsCancel()) {
        QToolButton* cancel = borderless(T::kCancelMarker, view);
        cancel->setObjectName("cancelMarker");
        const Uuid id = row.id;
        connect(cancel, &QToolButton::clicked, this, [this, id] { controller_.cancel(id); });
        top->addWidget(cancel);
    }
    column->addLayout(top);

    auto* context = selectableText(q(row.context), kit::font(13, QFont::DemiBold), view);
    context->setObjectName("markerContext");
    column->addWidget(context);
    auto* status = kit::plainLabel(q(row.status), kit::font(13), row.isCancelled ? secondary : primary, view);
    status->setObjectName("markerStatus");
    status->setWordWrap(true);
    column->addWidget(status);

    if (row.showsLinkedItems()) {
        auto* items = kit::plainLabel(q(row.linkedItemLines), kit::font(12), secondary, view);
        items->setObjectName("linkedItems");
        items->setWordWrap(true);
        column->addWidget(items);
    }
    if (row.showsShowWork) {
        auto* showWork = new kit::AmbrelActionButton(T::kShowWork, kit::AmbrelActionButton::Style::bordered, view);
        showWork->setObjectName("showWork");
        connect(showWork, &QAbstractButton::clicked, this, [this] {
            // The sheet goes first; the work list opens over what is left.
            accept();
            controller_.showWork();
        });
        auto* line = new QHBoxLayout;
        line->addWidget(showWork);
        line->addStretch(1);
        column->addLayout(line);
    }

    if (!row.memories.empty()) {
        const bool expanded = expandedMemories_.count(row.id.string()) > 0;
        auto* toggle = new QToolButton(view);
        toggle->setObjectName("memoriesToggle");
        toggle->setText(T::kMemories);
        toggle->setAccessibleName(T::kMemories);
        toggle->setAutoRaise(true);
        toggle->setFont(kit::font(13));
        toggle->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        toggle->setIcon(QIcon(kit::symbolPixmap(expanded ? "chevron.down" : "chevron.right", secondary, 11, 2.0)));
        toggle->setCursor(Qt::PointingHandCursor);
        const Uuid id = row.id;
        // The rebuild deletes this row later, never inside its own signal.
        connect(toggle, &QToolButton::clicked, this, [this, id, expanded] { setMemoriesExpanded(id, !expanded); });
        column->addWidget(toggle, 0, Qt::AlignLeft);
        if (expanded) {
            auto* group = new QWidget(view);
            group->setObjectName("memoryGroup");
            auto* blocks = new QVBoxLayout(group);
            blocks->setContentsMargins(20, 0, 0, 0);
            blocks->setSpacing(0);
            for (const WorkMarkerMemoryBlock& memory : row.memories) {
                auto* block = new QWidget(group);
                auto* stack = new QVBoxLayout(block);
                stack->setContentsMargins(0, 8, 0, 8);
                stack->setSpacing(7);
                auto* title = kit::plainLabel(q(memory.title), kit::font(12, QFont::Bold), primary, block);
                title->setObjectName("memoryTitle");
                title->setWordWrap(true);
                stack->addWidget(title);
                auto* text = selectableText(q(memory.markdown), kit::font(13), block);
                text->setObjectName("memoryMarkdown");
                stack->addWidget(text);
                blocks->addWidget(block);
            }
            column->addWidget(group);
        }
    }
    column->addWidget(new kit::AmbrelDivider(0.55, 0, view));
    return view;
}

}  // namespace quenby::app
