#include "QuenbyApp/window/views/SummariesView.h"

#include <algorithm>
#include <cmath>

#include <QActionGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPainter>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTextLayout>
#include <QToolButton>
#include <QVBoxLayout>

#include "QuenbyApp/window/LocalApplicationIdentityResolver.h"
#include "QuenbyApp/window/ManualSummaryPresentation.h"
#include "QuenbyApp/window/WorkMarkerPresentation.h"
#include "QuenbyApp/window/kit/AmbrelActionButton.h"
#include "QuenbyApp/window/kit/AmbrelPaintedWidget.h"
#include "QuenbyApp/window/kit/AmbrelBusyIndicator.h"
#include "QuenbyApp/window/kit/AmbrelFilledPanel.h"
#include "QuenbyApp/window/kit/AmbrelDivider.h"
#include "QuenbyApp/window/kit/AmbrelKitStyle.h"
#include "QuenbyApp/window/kit/AmbrelSchemePalette.h"
#include "QuenbyApp/window/kit/AmbrelSettingsSection.h"
#include "QuenbyApp/window/kit/LocalApplicationLabelView.h"

namespace quenby::app {

namespace {

namespace T = MemoryHistoryText;

QString q(const std::string& s) { return QString::fromStdString(s); }

QColor readableSecondary(const QPalette& palette) {
    return kit::primary(palette, AmbrelTheme::readableSecondaryOpacity * 0.8);
}

// Plain text wrapped to at most `maxLines` lines, the last one elided.
class ClampedText final : public QWidget, public kit::AmbrelPaletteFollower {
public:
    ClampedText(const QString& text, const QFont& font, const QColor& color, int maxLines, QWidget* parent)
        : QWidget(parent), text_(text), font_(font), color_(color), maxLines_(maxLines) {
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
        setAccessibleName(text);
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return static_cast<int>(std::ceil(layoutLines(width).second)); }
    QSize sizeHint() const override { return {200, heightForWidth(200)}; }
    QSize minimumSizeHint() const override { return {40, QFontMetrics(font_).height()}; }
    void followPalette(const kit::AmbrelPaletteRecolour& recolour) override {
        if (kit::followColour(color_, recolour)) update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::TextAntialiasing);
        p.setFont(font_);
        p.setPen(color_);
        const QFontMetricsF metrics(font_);
        qreal y = 0;
        for (const QString& line : layoutLines(width()).first) {
            p.drawText(QRectF(0, y, width(), metrics.height()), Qt::AlignLeft | Qt::AlignVCenter, line);
            y += metrics.lineSpacing();
        }
    }

private:
    std::pair<QStringList, qreal> layoutLines(int width) const {
        QStringList lines;
        const QFontMetricsF metrics(font_);
        QTextLayout layout(text_, font_);
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        for (;;) {
            QTextLine line = layout.createLine();
            if (!line.isValid()) break;
            line.setLineWidth(std::max(1, width));
            if (static_cast<int>(lines.size()) == maxLines_ - 1) {
                // The last allowed line takes the rest, elided.
                const QString rest = text_.mid(line.textStart()).simplified();
                lines << metrics.elidedText(rest, Qt::ElideRight, std::max(1, width));
                break;
            }
            lines << text_.mid(line.textStart(), line.textLength()).trimmed();
        }
        layout.endLayout();
        if (lines.isEmpty()) lines << QString();
        return {lines, (lines.size() - 1) * metrics.lineSpacing() + metrics.height()};
    }

    QString text_;
    QFont font_;
    QColor color_;
    int maxLines_;
};

// The timeline's rail: the upper segment, the dot, the lower segment.
class RailView final : public QWidget {
public:
    RailView(bool top, bool bottom, bool strong, QWidget* parent)
        : QWidget(parent), top_(top), bottom_(bottom), strong_(strong) {
        setFixedWidth(12);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const qreal x = width() / 2.0;
        const QColor line = kit::tint(KitTint::secondary, palette(), 0.2);
        if (top_) p.fillRect(QRectF(x - 0.5, 0, 1, 18), line);
        if (bottom_) p.fillRect(QRectF(x - 0.5, 25, 1, height() - 25), line);
        p.setPen(Qt::NoPen);
        p.setBrush(strong_ ? kit::primary(palette(), 0.6) : kit::tint(KitTint::secondary, palette(), 0.48));
        p.drawEllipse(QRectF(x - 3.5, 18, 7, 7));
    }

private:
    bool top_;
    bool bottom_;
    bool strong_;
};

// A label on a capsule.
QWidget* badge(const QString& text, QWidget* parent) {
    auto* host =
        new kit::AmbrelFilledPanel(kit::tint(KitTint::secondary, parent->palette(), 0.09), std::nullopt, parent);
    auto* row = new QHBoxLayout(host);
    row->setContentsMargins(7, 3, 7, 3);
    row->addWidget(kit::plainLabel(text, kit::font(12, QFont::DemiBold), readableSecondary(parent->palette()), host));
    host->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return host;
}

// Four chips this narrow fit the narrowest row.
constexpr int kMinimumChipWidth = 96;

QWidget* chip(const std::string& application, QWidget* parent) {
    auto* host =
        new kit::AmbrelFilledPanel(kit::tint(KitTint::tertiary, parent->palette(), 0.35), std::nullopt, parent);
    auto* row = new QHBoxLayout(host);
    row->setContentsMargins(6, 3, 6, 3);
    row->addWidget(new kit::LocalApplicationLabelView(application, 13, kit::font(12), false, host));
    // A long name gives up width, elided, rather than widening the row past the page.
    host->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    host->setMinimumWidth(std::min(host->sizeHint().width(), kMinimumChipWidth));
    return host;
}

QWidget* timelineRow(const MemoryTimelineRow& row, QWidget* parent) {
    auto* view = new QWidget(parent);
    view->setObjectName("timelineRow");
    auto* line = new QHBoxLayout(view);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(12);
    auto* timeColumn = new QVBoxLayout;
    timeColumn->setContentsMargins(0, 17 - 2, 0, 0);
    const QFont timeFont = kit::font(12);
    auto* time = kit::plainLabel(q(row.time), timeFont, readableSecondary(view->palette()), view);
    time->setFixedWidth(52);
    time->setAlignment(Qt::AlignRight | Qt::AlignTop);
    timeColumn->addWidget(time);
    timeColumn->addStretch(1);
    line->addLayout(timeColumn);
    line->addWidget(new RailView(row.drawsTopLine, row.drawsBottomLine, row.isSixHours, view));

    auto* text = new QVBoxLayout;
    text->setContentsMargins(0, 14, 0, 14);
    text->setSpacing(7);
    auto* titleLine = new QHBoxLayout;
    titleLine->setSpacing(8);
    auto* title = new ClampedText(q(row.title), kit::font(15, QFont::DemiBold), kit::primary(view->palette()), 2, view);
    title->setObjectName("memoryTitle");
    titleLine->addWidget(title, 1);
    if (row.isSixHours) titleLine->addWidget(badge(T::kSixHourBadge, view), 0, Qt::AlignTop);
    text->addLayout(titleLine);
    if (!row.description.empty()) {
        auto* description =
            new ClampedText(q(row.description), kit::font(14), readableSecondary(view->palette()), 2, view);
        description->setObjectName("memoryDescription");
        text->addWidget(description);
    }
    if (!row.chips.empty()) {
        auto* chips = new QHBoxLayout;
        chips->setSpacing(5);
        for (const auto& application : row.chips) chips->addWidget(chip(application, view));
        chips->addStretch(1);
        text->addLayout(chips);
    }
    line->addLayout(text, 1);
    return view;
}

// A day's card: the surface with room for its shadow.
class DayCardView final : public QWidget {
public:
    static constexpr int kShadowSide = 6;
    static constexpr int kShadowBottom = 12;
    explicit DayCardView(QWidget* parent) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        kit::paintSurface(p, QRectF(rect()).adjusted(kShadowSide, 0, -kShadowSide, -kShadowBottom), 16, true,
                          palette());
    }
};

QToolButton* borderlessButton(const QString& title, const std::string& symbol, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setText(title);
    button->setAccessibleName(title);
    button->setIcon(QIcon(kit::symbolPixmap(symbol, kit::primary(parent->palette(), 0.8), 14, 2.0)));
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setAutoRaise(true);
    button->setFont(kit::font(12));
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

}  // namespace

SummariesView::SummariesView(Handlers handlers, QWidget* parent) : QWidget(parent), handlers_(std::move(handlers)) {
    setObjectName("summariesView");
    if (!handlers_.identityKey)
        handlers_.identityKey = [](const std::string& text) {
            return LocalApplicationIdentityResolver::shared().resolve(text).id;
        };
    const QColor secondary = kit::tint(KitTint::secondary, palette());
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);

    // The header.
    auto* header = new QWidget(this);
    auto* headerColumn = new QVBoxLayout(header);
    headerColumn->setContentsMargins(24, 16, 24, 16);
    headerColumn->setSpacing(10);
    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(8);
    auto* titleBlock = new QVBoxLayout;
    titleBlock->setSpacing(3);
    auto* titleLine = new QHBoxLayout;
    titleLine->setSpacing(6);
    titleLine->addWidget(kit::plainLabel(T::kTitle, kit::font(20, QFont::Bold), kit::primary(palette()), header));
    auto* info = new QLabel(header);
    info->setPixmap(kit::symbolPixmap("info.circle", kit::tint(KitTint::tertiary, palette()), 11, 2.0));
    info->setToolTip(QString(T::kInfoHelp).toHtmlEscaped());
    titleLine->addWidget(info, 0, Qt::AlignVCenter);
    titleLine->addStretch(1);
    titleBlock->addLayout(titleLine);
    subtitle_ = kit::plainLabel(QString(), kit::font(11), secondary, header);
    subtitle_->setObjectName("historySubtitle");
    titleBlock->addWidget(subtitle_);
    titleRow->addLayout(titleBlock, 1);

    if (handlers_.showMarkers) {
        auto* markers = borderlessButton(WorkMarkerText::kHistoryTitle, WorkMarkerText::kHistorySymbol, header);
        markers->setObjectName("markersButton");
        connect(markers, &QToolButton::clicked, this, [this] { handlers_.showMarkers(); });
        titleRow->addWidget(markers);
    }
    auto* search = borderlessButton(T::kSearch, "magnifyingglass", header);
    search->setObjectName("searchButton");
    connect(search, &QToolButton::clicked, this, [this] { setSearchShown(!searchRow_->isVisible()); });
    titleRow->addWidget(search);

    menu_ = new QMenu(this);
    menu_->setObjectName("historyMenu");
    menu_->addSection(T::kFilterPicker);
    auto* group = new QActionGroup(menu_);
    for (MemoryFilter filter : allMemoryFilters()) {
        QAction* action = menu_->addAction(memoryFilterTitle(filter));
        action->setCheckable(true);
        action->setChecked(filter == MemoryFilter::all);
        group->addAction(action);
        connect(action, &QAction::triggered, this, [this, filter] { setFilter(filter); });
        filterActions_.push_back(action);
    }
    const QColor menuIcon = kit::primary(palette(), 0.8);
    menu_->addSeparator();
    QAction* reload = menu_->addAction(QIcon(kit::symbolPixmap("arrow.clockwise", menuIcon, 14, 2.0)), T::kReload);
    connect(reload, &QAction::triggered, this, [this] {
        if (handlers_.reload) handlers_.reload();
    });
    QAction* reveal = menu_->addAction(QIcon(kit::symbolPixmap("folder", menuIcon, 14, 2.0)), T::kReveal);
    connect(reveal, &QAction::triggered, this, [this] {
        if (handlers_.revealFolder) handlers_.revealFolder();
    });
    menu_->addSeparator();
    QAction* ten = menu_->addAction(QIcon(kit::symbolPixmap("sparkles", menuIcon, 14, 2.0)), T::kTenMinutes);
    connect(ten, &QAction::triggered, this, [this] { summarize(10); });
    QAction* six =
        menu_->addAction(QIcon(kit::symbolPixmap("rectangle.3.group.bubble", menuIcon, 14, 2.0)), T::kSixHours);
    connect(six, &QAction::triggered, this, [this] { summarize(360); });
    modelActions_ = {ten, six};
    auto* more = new QToolButton(header);
    more->setObjectName("historyMenuButton");
    more->setAccessibleName("更多");
    more->setIcon(QIcon(kit::symbolPixmap("ellipsis.circle", kit::primary(palette(), 0.8), 16, 2.0)));
    more->setIconSize(QSize(16, 16));
    more->setAutoRaise(true);
    more->setPopupMode(QToolButton::InstantPopup);
    more->setMenu(menu_);
    more->setStyleSheet("QToolButton::menu-indicator { image: none; }");
    titleRow->addWidget(more);

    ask_ = new kit::AmbrelActionButton(T::kAsk, kit::AmbrelActionButton::Style::bordered, header);
    ask_->setObjectName("askButton");
    ask_->setSymbol("bubble.left.and.text.bubble.right");
    connect(ask_, &QAbstractButton::clicked, this, [this] {
        if (handlers_.ask) handlers_.ask();
    });
    titleRow->addWidget(ask_);
    headerColumn->addLayout(titleRow);
    // What a generate entry of the menu came to, right under the "…" that
    // asked, ending where it ends: on a page scrolled sideways just far
    // enough to reach the "…", it is in view with it.
    actionResult_ = kit::plainLabel(QString(), kit::font(11), secondary, header);
    actionResult_->setObjectName("historyActionResult");
    actionResult_->setWordWrap(true);
    actionResult_->setAlignment(Qt::AlignRight | Qt::AlignTop);
    actionResult_->setMaximumWidth(kActionResultWidth);
    actionResult_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    actionResult_->hide();
    auto* resultRow = new QHBoxLayout;
    resultRow->setContentsMargins(0, 0, ask_->sizeHint().width() + titleRow->spacing(), 0);
    resultRow->addStretch(1);
    resultRow->addWidget(actionResult_);
    headerColumn->addLayout(resultRow);

    // The search field, hidden until asked for.
    searchRow_ = kit::AmbrelPaintedWidget::surface(10, header);
    searchRow_->setObjectName("searchRow");
    searchRow_->setFixedHeight(34);
    auto* searchLine = new QHBoxLayout(searchRow_);
    searchLine->setContentsMargins(12, 0, 12, 0);
    searchLine->setSpacing(8);
    auto* glass = new QLabel(searchRow_);
    glass->setPixmap(kit::symbolPixmap("magnifyingglass", secondary, 13, 2.0));
    searchLine->addWidget(glass);
    searchField_ = new QLineEdit(searchRow_);
    searchField_->setObjectName("searchField");
    searchField_->setFrame(false);
    searchField_->setPlaceholderText(T::kSearchPrompt);
    searchField_->setFont(kit::font(13));
    searchField_->setStyleSheet("QLineEdit { background: transparent; }");
    connect(searchField_, &QLineEdit::textChanged, this,
            [this](const QString& text) { setSearchQuery(text.toStdString()); });
    searchLine->addWidget(searchField_, 1);
    auto* clear = new QToolButton(searchRow_);
    clear->setObjectName("clearSearch");
    clear->setAccessibleName("清除搜索");
    clear->setAutoRaise(true);
    clear->setIcon(QIcon(kit::symbolPixmap("xmark.circle.fill", kit::tint(KitTint::tertiary, palette()), 14, 2.0)));
    connect(clear, &QToolButton::clicked, this, [this] { searchField_->clear(); });
    clearSearch_ = clear;
    searchLine->addWidget(clear);
    searchRow_->hide();
    headerColumn->addWidget(searchRow_);
    page->addWidget(header);
    page->addWidget(new kit::AmbrelDivider(0.55, 0, this));

    // The body: loading, the list, or the empty state.
    body_ = new QStackedWidget(this);
    auto* loading = new QWidget(body_);
    loading->setObjectName("historyLoading");
    loading->setAccessibleName(T::kLoadingTitle);
    auto* loadingColumn = new QVBoxLayout(loading);
    loadingColumn->setSpacing(13);
    loadingColumn->addStretch(1);
    loadingColumn->addWidget(new kit::AmbrelBusyIndicator(28, loading), 0, Qt::AlignHCenter);
    loadingColumn->addWidget(kit::plainLabel(T::kLoadingTitle, kit::font(13, QFont::DemiBold), kit::primary(palette()),
                                             loading),
                             0, Qt::AlignHCenter);
    loadingColumn->addWidget(kit::plainLabel(T::kLoadingDetail, kit::font(11), secondary, loading), 0,
                             Qt::AlignHCenter);
    loadingColumn->addStretch(1);
    body_->addWidget(loading);

    scroll_ = new QScrollArea(body_);
    scroll_->setObjectName("historyList");
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->viewport()->setAutoFillBackground(false);
    auto* canvas = new QWidget;
    canvas->setAutoFillBackground(false);
    auto* centring = new QHBoxLayout(canvas);
    centring->setContentsMargins(24 - DayCardView::kShadowSide, 20, 24 - DayCardView::kShadowSide, 20);
    auto* listHost = new QWidget(canvas);
    listHost->setMaximumWidth(980 + 2 * DayCardView::kShadowSide);
    dayList_ = new QVBoxLayout(listHost);
    dayList_->setContentsMargins(0, 0, 0, 0);
    dayList_->setSpacing(18 - DayCardView::kShadowBottom);
    dayList_->addStretch(1);
    centring->addWidget(listHost, 1);
    centring->addStretch(0);
    scroll_->setWidget(canvas);
    canvas->setAutoFillBackground(false);  // setWidget turns it on
    body_->addWidget(scroll_);

    auto* empty = new QWidget(body_);
    empty->setObjectName("historyEmpty");
    auto* emptyColumn = new QVBoxLayout(empty);
    emptyColumn->setSpacing(8);
    emptyColumn->addStretch(1);
    emptyIcon_ = new QLabel(empty);
    emptyColumn->addWidget(emptyIcon_, 0, Qt::AlignHCenter);
    emptyTitle_ = kit::plainLabel(QString(), kit::font(17, QFont::DemiBold), kit::primary(palette()), empty);
    emptyTitle_->setObjectName("emptyTitle");
    emptyColumn->addWidget(emptyTitle_, 0, Qt::AlignHCenter);
    emptyDescription_ = kit::plainLabel(QString(), kit::font(12), secondary, empty);
    emptyColumn->addWidget(emptyDescription_, 0, Qt::AlignHCenter);
    emptyColumn->addStretch(1);
    body_->addWidget(empty);
    page->addWidget(body_, 1);
}

SummariesView::~SummariesView() = default;

void SummariesView::setInput(const MemoryHistoryInput& input) {
    input_ = input;
    // A memory written since the result was shown makes it stale: "nothing
    // recorded" or "already written" no longer tells the latest state, and
    // the message of a created memory is not the newest any more.
    if (shownResult_ && actionResult_->isVisible()) {
        for (const MemoryPreview& memory : input_.memories) {
            const bool ofTheResult = memory.granularity == shownResult_->window.granularity &&
                                     memory.windowStartedAt == shownResult_->window.startedAt;
            if (!ofTheResult && !memoriesAtResult_.count(memory.id)) {
                actionResult_->hide();
                shownResult_.reset();
                break;
            }
        }
    }
    rebuild();
}

void SummariesView::summarize(int minutes) {
    if (!handlers_.summarize) return;
    actionResult_->hide();
    handlers_.summarize(minutes, [view = QPointer<SummariesView>(this)](const ManualSummaryOutcome& outcome) {
        if (view) view->showSummaryResult(outcome);
    });
}

void SummariesView::showSummaryResult(const ManualSummaryOutcome& outcome) {
    const std::optional<std::string> text = manualSummaryResultText(outcome, time_);
    actionResult_->setText(q(text.value_or("")));
    // As wide as its text up to its widest, so it wraps only a long message.
    const int advance = actionResult_->fontMetrics().horizontalAdvance(actionResult_->text()) + 2;
    actionResult_->setMinimumWidth(std::min(advance, kActionResultWidth));
    actionResult_->setVisible(text.has_value());
    shownResult_ = text ? std::optional(outcome) : std::nullopt;
    memoriesAtResult_.clear();
    for (const MemoryPreview& memory : input_.memories) memoriesAtResult_.insert(memory.id);
}

void SummariesView::setSearchQuery(const std::string& query) {
    if (searchField_->text().toStdString() != query) searchField_->setText(q(query));
    if (state_.searchQuery == query) return;
    state_.searchQuery = query;
    rebuild();
}

void SummariesView::setSearchShown(bool shown) {
    // Hiding the field keeps its text, and its filtering.
    searchRow_->setVisible(shown);
    if (shown) searchField_->setFocus();
}

void SummariesView::setFilter(MemoryFilter filter) {
    for (size_t i = 0; i < filterActions_.size(); ++i) filterActions_[i]->setChecked(allMemoryFilters()[i] == filter);
    state_.filter = filter;
    rebuild();
}

void SummariesView::setDayExpanded(Timestamp day, bool expanded) {
    if (expanded)
        state_.expandedDays.insert(day);
    else
        state_.expandedDays.erase(day);
    rebuild();
}

void SummariesView::rebuild() {
    MemoryHistoryContent content = memoryHistoryContent(input_, state_, time_, handlers_.identityKey);
    if (hasContent_ && content == content_) return;
    const bool daysChanged = !hasContent_ || content.days != content_.days;
    hasContent_ = true;
    content_ = std::move(content);
    subtitle_->setText(q(content_.subtitle));
    clearSearch_->setVisible(content_.showsClearSearch);
    ask_->setEnabled(content_.memoryActionsEnabled);
    for (QAction* action : modelActions_) action->setEnabled(content_.memoryActionsEnabled);
    emptyIcon_->setPixmap(kit::symbolPixmap(content_.emptySymbol, kit::tint(KitTint::tertiary, palette()), 34, 2.0));
    emptyTitle_->setText(q(content_.emptyTitle));
    emptyDescription_->setText(q(content_.emptyDescription));
    body_->setCurrentIndex(content_.body == MemoryHistoryBody::loading ? 0
                           : content_.body == MemoryHistoryBody::list  ? 1
                                                                       : 2);
    if (daysChanged) rebuildDays();
}

void SummariesView::rebuildDays() {
    kit::discardWidgets(dayCards_);
    QWidget* host = dayList_->parentWidget();
    int index = 0;
    for (const MemoryDayCard& day : content_.days) {
        auto* card = new DayCardView(host);
        card->setObjectName("dayCard");
        auto* column = new QVBoxLayout(card);
        column->setContentsMargins(DayCardView::kShadowSide, 0, DayCardView::kShadowSide, DayCardView::kShadowBottom);
        column->setSpacing(0);
        auto* heading = new QHBoxLayout;
        heading->setContentsMargins(18, 14, 18, 14);
        heading->setSpacing(8);
        auto* title = kit::plainLabel(q(day.title), kit::font(13, QFont::DemiBold), kit::primary(card->palette()), card);
        title->setObjectName("dayTitle");
        heading->addWidget(title);
        heading->addWidget(kit::plainLabel(q(day.countText), kit::font(11), kit::tint(KitTint::tertiary, palette()),
                                           card));
        heading->addStretch(1);
        column->addLayout(heading);
        column->addWidget(new kit::AmbrelDivider(0.55, 0, card));
        auto* rows = new QVBoxLayout;
        rows->setContentsMargins(18, 0, 18, day.button == DayCardButton::none ? 6 : 0);
        rows->setSpacing(0);
        for (const auto& row : day.rows) rows->addWidget(timelineRow(row, card));
        column->addLayout(rows);
        if (day.button != DayCardButton::none) {
            auto* button = borderlessButton(q(day.buttonText),
                                            day.button == DayCardButton::expand ? "chevron.down" : "chevron.up", card);
            button->setObjectName(day.button == DayCardButton::expand ? "expandDay" : "collapseDay");
            button->setFont(kit::font(11, QFont::Medium));
            button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
            button->setMinimumHeight(12 + 12 + 14);
            const Timestamp dayStart = day.day;
            const bool expand = day.button == DayCardButton::expand;
            connect(button, &QToolButton::clicked, this,
                    [this, dayStart, expand] { setDayExpanded(dayStart, expand); });
            column->addWidget(button);
        }
        dayList_->insertWidget(index++, card);
        dayCards_.push_back(card);
    }
}

}  // namespace quenby::app
