#include "QuenbyApp/period/views/AmbrelPeriodHomeView.h"

#include <algorithm>
#include <optional>

#include <QAbstractButton>
#include <QBoxLayout>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QScrollArea>
#include <QToolButton>

#include "QuenbyApp/home/views/WorkHomeRuntimeControl.h"
#include "QuenbyApp/period/views/AmbrelCanvasView.h"
#include "QuenbyApp/period/views/PeriodCardBase.h"
#include "QuenbyApp/period/views/PeriodColors.h"
#include "QuenbyApp/period/views/WorkPeriodCalendar.h"
#include "QuenbyApp/period/views/WorkPeriodDistributionView.h"
#include "QuenbyApp/period/views/WorkPeriodTrendView.h"
#include "QuenbyApp/window/kit/AmbrelActionButton.h"
#include "QuenbyApp/window/kit/AmbrelKitStyle.h"
#include "QuenbyApp/window/kit/AmbrelPaintedWidget.h"
#include "QuenbyApp/window/kit/AmbrelSegmentedControl.h"
#include "QuenbyApp/window/kit/AmbrelSymbolTile.h"
#include "QuenbyCore/foundation/LocalTimeZone.h"

namespace quenby::app {

namespace {

using Mode = AmbrelPeriodPresentation::Mode;
using Role = WorkPeriodStyle::Role;

QString q(const std::string& text) { return QString::fromStdString(text); }

// A borderless button: a label and an optional trailing symbol, 7 pixels
// apart, in one colour role; faded while disabled.
class PlainButton final : public QAbstractButton {
public:
    PlainButton(const QString& title, const QFont& font, Role role, QWidget* parent)
        : QAbstractButton(parent), role_(role) {
        setText(title);
        setAccessibleName(title);
        setFont(font);
        setCursor(Qt::PointingHandCursor);
    }
    void setSymbol(std::string symbol, int pixels) {
        symbol_ = std::move(symbol);
        symbolPixels_ = pixels;
        updateGeometry();
    }
    void setTitle(const QString& title) {
        if (title == text()) return;
        setText(title);
        updateGeometry();
        update();
    }
    QSize sizeHint() const override {
        const QFontMetrics metrics(font());
        int width = text().isEmpty() ? 0 : metrics.horizontalAdvance(text());
        if (!symbol_.empty()) width += symbolPixels_ + (text().isEmpty() ? 0 : 7);
        return {width + 4, std::max(metrics.height(), symbolPixels_) + 4};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (!isEnabled()) p.setOpacity(0.35);
        else if (isDown()) p.setOpacity(0.6);
        const QColor color = periodColor(role_, palette());
        qreal x = 2;
        if (!text().isEmpty()) {
            const int width = QFontMetrics(font()).horizontalAdvance(text());
            p.setPen(color);
            p.drawText(QRectF(x, 0, width + 1, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
            x += width + 7;
        }
        if (!symbol_.empty()) {
            const QPixmap icon = kit::symbolPixmap(symbol_, color, symbolPixels_, devicePixelRatioF());
            p.drawPixmap(QPointF(x, (height() - symbolPixels_) / 2.0), icon);
        }
    }

private:
    Role role_;
    std::string symbol_;
    int symbolPixels_ = 0;
};

// A count tile: the count in its metric's colour over the label.
class TileButton final : public QAbstractButton {
public:
    TileButton(const WorkDashboardTileRow& row, QWidget* parent) : QAbstractButton(parent), row_(row) {
        setCursor(Qt::PointingHandCursor);
    }
    void setContent(const WorkDashboardTile& tile) {
        // A tick that changes no figure repaints nothing and tells the accessibility bus nothing.
        if (shown_ == tile) return;
        shown_ = tile;
        setText(q(tile.count));
        label_ = q(tile.label);
        setAccessibleName(q(tile.accessibleName));
        const auto lines = q(tile.tooltip).split('\n');
        QStringList escaped;
        for (const QString& line : lines) escaped << line.toHtmlEscaped();
        setToolTip("<p>" + escaped.join("<br>") + "</p>");
        updateGeometry();
        update();
    }
    QSize sizeHint() const override {
        const int width = std::max({64, QFontMetrics(countFont()).horizontalAdvance(text()),
                                    QFontMetrics(labelFont()).horizontalAdvance(label_)});
        return {width, 4 + QFontMetrics(countFont()).height() + 8 + QFontMetrics(labelFont()).height() + 4};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::TextAntialiasing);
        if (isDown()) p.setOpacity(0.6);
        const QColor count = row_.role ? periodColor(*row_.role, palette())
                                        : kit::tint(KitTint::violet, palette());
        const int countHeight = QFontMetrics(countFont()).height();
        p.setFont(countFont());
        p.setPen(count);
        p.drawText(QRectF(0, 4, width(), countHeight), Qt::AlignLeft | Qt::AlignVCenter, text());
        p.setFont(labelFont());
        p.setPen(periodColor(Role::secondary, palette()));
        p.drawText(QRectF(0, 4 + countHeight + 8, width(), QFontMetrics(labelFont()).height()),
                   Qt::AlignLeft | Qt::AlignVCenter, label_);
    }

private:
    static QFont countFont() { return kit::font(22, QFont::Medium); }
    static QFont labelFont() { return kit::font(13, QFont::Medium); }

    WorkDashboardTileRow row_;
    QString label_;
    std::optional<WorkDashboardTile> shown_;
};

// A notice: the info symbol and a wrapping text on the inset colour.
QWidget* noticeBox(const QString& text, QWidget* parent) {
    auto* box = periodcard::insetBox(parent);
    box->setObjectName("notice");
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(14, 14, 14, 14);
    row->setSpacing(8);
    const QColor secondary = periodColor(Role::secondary, box->palette());
    auto* icon = new QLabel(box);
    icon->setPixmap(kit::symbolPixmap("info.circle", secondary, 13, box->devicePixelRatioF()));
    row->addWidget(icon, 0, Qt::AlignTop);
    QLabel* label = kit::plainLabel(text, kit::font(13), secondary, box);
    label->setWordWrap(true);
    label->setObjectName("noticeText");
    row->addWidget(label, 1);
    return box;
}

// Holds a one-line label whose text changes every minute (the "截至" time)
// in the page's layout with the label's own size hints: a new text as wide
// as the last repaints the line alone instead of laying out the page again.
class SteadyLine final : public QWidget {
public:
    SteadyLine(QLabel* label, QWidget* parent) : QWidget(parent), label_(label) {
        label_->setParent(this);
        setSizePolicy(label_->sizePolicy());
        followLabel();
    }

    // After the label's text or font changed: the page moves only when its
    // size did. The label's own hints shape the text three times over; one
    // advance tells whether the line kept its width.
    void followLabel() {
        const QFont font = label_->font();
        const int advance = QFontMetrics(font).horizontalAdvance(label_->text());
        if (advance == advance_ && font == font_ && hint_.isValid()) return;
        advance_ = advance;
        font_ = font;
        const QSize hint = label_->sizeHint();
        const QSize minimum = label_->minimumSizeHint();
        if (hint == hint_ && minimum == minimum_) return;
        hint_ = hint;
        minimum_ = minimum;
        updateGeometry();
    }
    QSize sizeHint() const override { return hint_; }
    QSize minimumSizeHint() const override { return minimum_; }

protected:
    bool event(QEvent* event) override {
        if (event->type() == QEvent::LayoutRequest) followLabel();
        return QWidget::event(event);
    }
    void resizeEvent(QResizeEvent* event) override {
        label_->setGeometry(rect());
        QWidget::resizeEvent(event);
    }

private:
    QLabel* label_;
    int advance_ = -1;
    QFont font_;
    QSize hint_;
    QSize minimum_;
};

// Two parts side by side while the column holds both at their natural
// widths, else the second under the first, leading: the date controls and the
// figures of a narrow page (a large scale, a small screen) stay whole.
class WrappingPair final : public QWidget {
public:
    WrappingPair(QWidget* first, QWidget* second, int spacing, QWidget* parent)
        : QWidget(parent), first_(first), second_(second), spacing_(spacing) {
        layout_ = new QBoxLayout(QBoxLayout::LeftToRight, this);
        layout_->setContentsMargins(0, 0, 0, 0);
        layout_->setSpacing(spacing);
        layout_->addWidget(first, 1);
        layout_->addWidget(second, 0);
    }
    bool isStacked() const { return layout_->direction() == QBoxLayout::TopToBottom; }
    // As narrow as the wider part: side by side, the sum would keep the
    // column from ever narrowing enough to stack them.
    QSize minimumSizeHint() const override {
        const int width = std::max(first_->minimumSizeHint().width(), second_->minimumSizeHint().width());
        return {width, layout_->minimumSize().height()};
    }

protected:
    void resizeEvent(QResizeEvent* event) override {
        arrange(width());
        QWidget::resizeEvent(event);
    }
    // A part's hint changes with its texts (the dates, the figures).
    bool event(QEvent* event) override {
        if (event->type() == QEvent::LayoutRequest) arrange(width());
        return QWidget::event(event);
    }

private:
    void arrange(int width) {
        // Side by side only with room for both whole: the date would be cut first.
        const bool stack = width < first_->sizeHint().width() + spacing_ + second_->sizeHint().width();
        if (stack == isStacked()) return;
        layout_->setDirection(stack ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
        layout_->setSpacing(stack ? spacing_ / 2 : spacing_);
        layout_->setAlignment(second_, stack ? Qt::AlignLeft : Qt::Alignment());
    }

    QWidget* first_;
    QWidget* second_;
    const int spacing_;
    QBoxLayout* layout_;
};

// The two cards, side by side when the column is wide enough, else stacked.
class CardsRow final : public QWidget {
public:
    CardsRow(QWidget* trend, QWidget* distribution, QWidget* parent) : QWidget(parent) {
        layout_ = new QBoxLayout(QBoxLayout::TopToBottom, this);
        layout_->setContentsMargins(0, 0, 0, 0);
        layout_->setSpacing(static_cast<int>(kDashboardCardSpacing));
        layout_->addWidget(trend, 1);
        layout_->addWidget(distribution, 1);
    }
    WorkDashboardCardArrangement arrangement() const { return arrangement_; }
    // As narrow as the stacked cards: side by side, the cards' minimum
    // widths would keep the column from ever narrowing enough to stack them.
    QSize minimumSizeHint() const override {
        int width = 0;
        for (int i = 0; i < layout_->count(); ++i)
            width = std::max(width, layout_->itemAt(i)->minimumSize().width());
        return {width, layout_->minimumSize().height()};
    }

protected:
    void resizeEvent(QResizeEvent* event) override {
        arrange(width());
        QWidget::resizeEvent(event);
    }

private:
    void arrange(int width) {
        const auto next = dashboardCardArrangement(width);
        if (next == arrangement_) return;
        arrangement_ = next;
        layout_->setDirection(next == WorkDashboardCardArrangement::sideBySide ? QBoxLayout::LeftToRight
                                                                                : QBoxLayout::TopToBottom);
        for (int i = 0; i < layout_->count(); ++i)
            layout_->setAlignment(layout_->itemAt(i)->widget(),
                                  next == WorkDashboardCardArrangement::sideBySide ? Qt::AlignTop : Qt::Alignment());
    }

    QBoxLayout* layout_;
    WorkDashboardCardArrangement arrangement_ = WorkDashboardCardArrangement::stacked;
};

}  // namespace

AmbrelPeriodHomeView::AmbrelPeriodHomeView(AmbrelHomePresentation& home, AmbrelPeriodPresentation& period,
                                           Scheduler& main, QWidget* parent)
    : QWidget(parent), home_(home), period_(period), main_(main) {
    setObjectName("periodHomePage");
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    page->addWidget(buildHeader());

    auto* scroll = new QScrollArea(this);
    scroll->setObjectName("periodScroll");
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    // The content wraps and stacks to the page's width; only what cannot
    // shrink further scrolls sideways rather than being cut.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->viewport()->setAutoFillBackground(false);
    auto* content = new QWidget(scroll);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(24, 20, 24, 24);
    column->setSpacing(20);
    column->addWidget(buildDateNavigation(content));

    noticeHost_ = new QWidget(content);
    noticeColumn_ = new QVBoxLayout(noticeHost_);
    noticeColumn_->setContentsMargins(0, 0, 0, 0);
    noticeColumn_->setSpacing(20);
    column->addWidget(noticeHost_);

    trend_ = new WorkPeriodTrendView(period_, content);
    distribution_ = new WorkPeriodDistributionView(period_, content);
    cards_ = new CardsRow(trend_, distribution_, content);
    cards_->setObjectName("periodCards");
    column->addWidget(cards_);
    canvas_ = new AmbrelCanvasView(period_, content);
    column->addWidget(canvas_);
    column->addWidget(buildFooter(content));
    column->addStretch(1);
    scroll->setWidget(content);
    content->setAutoFillBackground(false);  // setWidget turns it on; the page canvas shows through
    page->addWidget(scroll, 1);

    homeObserver_ = home_.addChangeObserver([this] { refresh(); });
    periodObserver_ = period_.addChangeObserver([this] { refresh(); });
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive) home_.refresh();
    });
    refresh();
}

AmbrelPeriodHomeView::~AmbrelPeriodHomeView() {
    stopClock();
    if (calendarPopup_) delete calendarPopup_.data();
    home_.removeChangeObserver(homeObserver_);
    period_.removeChangeObserver(periodObserver_);
}

QWidget* AmbrelPeriodHomeView::buildHeader() {
    auto* header = new kit::AmbrelPaintedWidget(
        [](QPainter& p, const QRectF& r, const QPalette& palette) {
            p.fillRect(QRectF(r.left() + 24, r.bottom() - 1, r.width() - 48, 1), kit::primary(palette, 0.06));
        },
        this);
    header->setObjectName("periodHeader");
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(24, 18, 24, 14);
    row->setSpacing(18);
    kit::AmbrelSymbolTile::Look look;
    look.size = 38;
    look.radius = 12;
    look.symbolPixels = 17;
    look.strokeOpacity = 0.1;
    look.strokeWidth = 0.8;
    row->addWidget(new kit::AmbrelSymbolTile("house", periodColor(Role::accent, palette()), look, header));
    auto* titles = new QVBoxLayout;
    titles->setSpacing(3);
    titles->addWidget(kit::plainLabel("首页", kit::font(20, QFont::Bold), kit::primary(palette()), header));
    titles->addWidget(kit::plainLabel("回顾进展，接上手边的工作", kit::font(12, QFont::Medium),
                                      periodColor(Role::secondary, palette()), header));
    row->addLayout(titles);
    row->addStretch(1);
    modeControl_ = new kit::AmbrelSegmentedControl(
        {AmbrelPeriodPresentation::rawValue(Mode::day), AmbrelPeriodPresentation::rawValue(Mode::week)}, header);
    modeControl_->setObjectName("periodMode");
    modeControl_->setAccessibleName("回顾周期");
    modeControl_->setFixedWidth(112);
    modeControl_->setOnSelect(
        [this](int index) { chooseDashboardMode(period_, index == 0 ? Mode::day : Mode::week); });
    row->addWidget(modeControl_);
    row->addWidget(new WorkHomeRuntimeControl(home_, header));
    return header;
}

QWidget* AmbrelPeriodHomeView::buildDateNavigation(QWidget* parent) {
    // The controls over the status line, and the figures beside or under them.
    auto* host = new QWidget(parent);
    auto* left = new QVBoxLayout(host);
    left->setContentsMargins(0, 0, 0, 0);
    left->setSpacing(9);
    auto* controls = new QHBoxLayout;
    controls->setSpacing(9);
    auto* previous = new PlainButton(QString(), kit::font(12), Role::ink, host);
    previous->setSymbol("chevron.left", 12);
    previous->setAccessibleName("上一周期");
    connect(previous, &QAbstractButton::clicked, this, [this] { period_.move(-1); });
    previous_ = previous;
    auto* range = new PlainButton(QString(), kit::font(18, QFont::DemiBold), Role::ink, host);
    range->setSymbol("chevron.down", 10);
    connect(range, &QAbstractButton::clicked, this, [this] { toggleCalendar(); });
    range_ = range;
    auto* next = new PlainButton(QString(), kit::font(12), Role::ink, host);
    next->setSymbol("chevron.right", 12);
    next->setAccessibleName("下一周期");
    connect(next, &QAbstractButton::clicked, this, [this] { period_.move(1); });
    next_ = next;
    auto* present = new kit::AmbrelActionButton(QString(), kit::AmbrelActionButton::Style::kit, host);
    present->setTint(kit::primary(palette()));
    present->setLabelFont(kit::font(13, QFont::Medium));
    connect(present, &QAbstractButton::clicked, this, [this] { period_.select(period_.todayKey()); });
    present_ = present;
    for (QWidget* w : {static_cast<QWidget*>(previous_), static_cast<QWidget*>(range_), static_cast<QWidget*>(next_),
                       static_cast<QWidget*>(present_)})
        controls->addWidget(w, 0, Qt::AlignVCenter);
    controls->addStretch(1);
    left->addLayout(controls);
    status_ = kit::plainLabel(QString(), kit::font(13), periodColor(Role::secondary, palette()), host);
    status_->setObjectName("periodStatus");
    left->addWidget(new SteadyLine(status_, host));

    auto* stripHost = new QWidget(parent);
    auto* strip = new QHBoxLayout(stripHost);
    strip->setContentsMargins(0, 0, 0, 0);
    strip->setSpacing(20);
    for (const WorkDashboardTileRow& entry : workDashboardTiles()) {
        auto* tile = new TileButton(entry, stripHost);
        const WorkPeriodMetric metric = entry.metric;
        connect(tile, &QAbstractButton::clicked, this,
                [this, metric] { period_.show(AmbrelPeriodPresentation::Sheet::metricSheet(metric), false); });
        strip->addWidget(tile, 0, Qt::AlignVCenter);
        tiles_.push_back(tile);
    }
    auto* pair = new WrappingPair(host, stripHost, 24, parent);
    pair->setObjectName("dateNavigation");
    return pair;
}

QWidget* AmbrelPeriodHomeView::buildFooter(QWidget* parent) {
    auto* host = new QWidget(parent);
    host->setObjectName("periodFooter");
    auto* row = new QHBoxLayout(host);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(18);
    auto button = [&](const char* title, WorkDashboardAction action) {
        auto* b = new PlainButton(title, kit::font(13), Role::secondary, host);
        connect(b, &QAbstractButton::clicked, this, [this, action] { performDashboardAction(action, home_, period_); });
        return b;
    };
    workReview_ = button("全部工作与来源", WorkDashboardAction::workReview);
    statistics_ = button("日周统计", WorkDashboardAction::statistics);
    yesterday_ = button("昨日简报", WorkDashboardAction::yesterdayBrief);
    row->addWidget(workReview_);
    row->addWidget(statistics_);
    row->addStretch(1);
    row->addWidget(yesterday_);

    auto* more = new QToolButton(host);
    more->setObjectName("periodMore");
    more->setAccessibleName(kDashboardMenuName);
    more->setToolTip(kDashboardMenuName);
    more->setAutoRaise(true);
    more->setCursor(Qt::PointingHandCursor);
    more->setPopupMode(QToolButton::InstantPopup);
    more->setStyleSheet("QToolButton::menu-indicator { image: none; width: 0; }");
    more->setIcon(QIcon(kit::symbolPixmap("ellipsis", periodColor(Role::secondary, palette()), 14, 2.0)));
    menu_ = new QMenu(more);
    for (const WorkDashboardMenuEntry& entry : dashboardMenuEntries()) {
        const WorkDashboardAction action = entry.action;
        menu_->addAction(entry.title, this, [this, action] { performDashboardAction(action, home_, period_); });
    }
    more->setMenu(menu_);
    more_ = more;
    row->addWidget(more_);
    return host;
}

void AmbrelPeriodHomeView::refresh() {
    modeControl_->setSelectedIndex(period_.mode() == Mode::day ? 0 : 1);
    previous_->setEnabled(dashboardCanGoBack(period_));
    next_->setEnabled(period_.canGoForward());
    const QString rangeLabel = q(period_.rangeLabel());
    static_cast<PlainButton*>(range_)->setTitle(rangeLabel);
    // Written only when they change: each write is an accessibility event on the bus.
    const auto name = [](QWidget* widget, const QString& text) {
        if (widget->accessibleName() != text) widget->setAccessibleName(text);
    };
    name(range_, "选择日期，" + rangeLabel);
    const QString presentTitle = dashboardPresentTitle(period_.mode());
    if (present_->text() != presentTitle) {
        present_->setText(presentTitle);
        present_->updateGeometry();
    }
    name(present_, presentTitle);
    const QString status = q(dashboardStatusLine(period_));
    if (status_->text() != status) {
        status_->setText(status);
        static_cast<SteadyLine*>(status_->parentWidget())->followLabel();
    }

    const auto tiles = dashboardTiles(period_);
    for (size_t i = 0; i < tiles.size() && i < tiles_.size(); ++i) static_cast<TileButton*>(tiles_[i])->setContent(tiles[i]);

    std::vector<QString> notices;
    for (const std::string& text : dashboardNotices(home_.runtime(), home_.statusDetail(), period_))
        notices.push_back(q(text));
    if (notices != notices_) {
        notices_ = std::move(notices);
        while (QLayoutItem* item = noticeColumn_->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        // Shown at once so the page keeps its scroll position (see the timeline).
        for (const QString& text : notices_) {
            QWidget* box = noticeBox(text, noticeHost_);
            noticeColumn_->addWidget(box);
            box->show();
        }
        noticeHost_->setVisible(!notices_.empty());
    }

    const auto yesterday = dashboardYesterdayTitle(period_);
    yesterday_->setVisible(yesterday.has_value());
    if (yesterday) static_cast<PlainButton*>(yesterday_)->setTitle(q(*yesterday));

    // A sheet that appears is handed to the presenter once.
    const bool hasSheet = period_.sheet().has_value();
    if (hasSheet && !sheetShown_ && sheetPresenter_) {
        sheetShown_ = true;
        QPointer<AmbrelPeriodHomeView> guard(this);
        sheetPresenter_(this, [guard] {
            if (guard) guard->sheetDismissed();
        });
    } else if (!hasSheet) {
        sheetShown_ = false;
    }
}

void AmbrelPeriodHomeView::setSheetPresenter(SheetPresenter presenter) {
    sheetPresenter_ = std::move(presenter);
    refresh();
}

void AmbrelPeriodHomeView::sheetDismissed() {
    sheetShown_ = false;
    if (period_.sheet() || !period_.sheetHistory().empty()) period_.closeSheets();
}

void AmbrelPeriodHomeView::toggleCalendar() {
    if (calendarPopup_ && calendarPopup_->isVisible()) {
        calendarPopup_->close();
        return;
    }
    // Built anew each time, so it opens on the selection's month.
    auto* popup = new kit::AmbrelPaintedWidget(
        [](QPainter& p, const QRectF& r, const QPalette& palette) {
            kit::paintSurface(p, r, 12, false, palette, kit::Material::thick);
        },
        this);
    popup->setObjectName("calendarPopup");
    popup->setWindowFlags(Qt::Popup | Qt::FramelessWindowHint);
    popup->setAttribute(Qt::WA_DeleteOnClose);
    popup->setFixedWidth(kCalendarWidth);
    // The calendar carries its own 20-point padding inside its 316 points.
    auto* box = new QVBoxLayout(popup);
    box->setContentsMargins(0, 0, 0, 0);
    QPointer<QWidget> guard(popup);
    auto* calendar = new WorkPeriodCalendar(
        period_,
        [guard] {
            if (guard) guard->close();
        },
        popup);
    box->addWidget(calendar);
    popup->adjustSize();
    popup->move(range_->mapToGlobal(QPoint(0, range_->height() + 4)));
    calendarPopup_ = popup;
    popup->show();
}

WorkPeriodCalendar* AmbrelPeriodHomeView::calendar() const {
    return calendarPopup_ ? calendarPopup_->findChild<WorkPeriodCalendar*>() : nullptr;
}

std::vector<QString> AmbrelPeriodHomeView::noticeTexts() const { return notices_; }

QAbstractButton* AmbrelPeriodHomeView::footerButton(WorkDashboardAction action) const {
    switch (action) {
    case WorkDashboardAction::workReview: return workReview_;
    case WorkDashboardAction::statistics: return statistics_;
    case WorkDashboardAction::yesterdayBrief: return yesterday_;
    default: return nullptr;
    }
}

WorkDashboardCardArrangement AmbrelPeriodHomeView::cardArrangement() const {
    return static_cast<CardsRow*>(cards_)->arrangement();
}

void AmbrelPeriodHomeView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    kit::paintPageCanvas(p, this);
}

void AmbrelPeriodHomeView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    home_.refresh();
    if (!clockTask_) scheduleTick();
}

void AmbrelPeriodHomeView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    stopClock();
}

void AmbrelPeriodHomeView::scheduleTick() {
    clockTask_ = main_.postAfterWithLeeway(kClockSeconds, kClockLeewaySeconds, [this] {
        clockTask_ = 0;
        scheduleTick();
        period_.advanceClock(main_.clock().now(), LocalTimeZone::current());
    });
}

void AmbrelPeriodHomeView::stopClock() {
    if (!clockTask_) return;
    main_.cancel(clockTask_);
    clockTask_ = 0;
}

}  // namespace quenby::app
