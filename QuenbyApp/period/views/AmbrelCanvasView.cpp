#include "QuenbyApp/period/views/AmbrelCanvasView.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "QuenbyApp/period/AmbrelPeriodPresentation.h"
#include "QuenbyApp/period/WorkPeriodTimeline.h"
#include "QuenbyApp/period/views/PeriodCardBase.h"
#include "QuenbyApp/period/views/PeriodColors.h"
#include "QuenbyApp/period/views/PeriodTextBlock.h"
#include "QuenbyApp/window/kit/AmbrelBusyIndicator.h"
#include "QuenbyApp/window/kit/AmbrelKitStyle.h"
#include "QuenbyApp/window/kit/AmbrelPaintedWidget.h"

namespace quenby::app {

namespace {

using Role = WorkPeriodStyle::Role;
using kit::AmbrelPaintedWidget;

constexpr int kShadowRoom = 6;  // below a card, for its shadow

WorkPeriodColor roleColor(Role role) {
    return WorkPeriodStyle::color(role);
}

// A plain button whose content is its layout's children; it draws only an
// optional ground behind them.
class WorkTimelineButton final : public QAbstractButton {
public:
    using Ground = std::function<void(QPainter&, const QRectF&, const QPalette&)>;
    WorkTimelineButton(Ground ground, QWidget* parent) : QAbstractButton(parent), ground_(std::move(ground)) {
        // A button keeps its hint's width by default; these wrap their titles instead.
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
    }
    QSize sizeHint() const override { return layout() ? layout()->totalSizeHint() : QSize(); }
    QSize minimumSizeHint() const override { return layout() ? layout()->totalMinimumSize() : QSize(); }

protected:
    void paintEvent(QPaintEvent*) override {
        if (!ground_) return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        ground_(painter, QRectF(rect()), palette());
    }

private:
    Ground ground_;
};

// Times and counts in a column: the interface font's digits are already of one width.
QFont digitsFont(qreal pixels, QFont::Weight weight = QFont::Normal) {
    return kit::font(pixels, weight);
}

// The timeline's wrapping texts ask for less width than a card's.
constexpr int kTextPreferredWidth = 320;

PeriodTextBlock* text(const std::string& value, const QFont& font, const WorkPeriodColor& color, int maxLines,
                      QWidget* parent, qreal lineSpacing = 0) {
    auto* block = new PeriodTextBlock(font, color, lineSpacing, maxLines, parent);
    block->setPreferredWidth(kTextPreferredWidth);
    block->setText(value);
    return block;
}

PeriodTextBlock* oneLine(const std::string& value, const QFont& font, const WorkPeriodColor& color, QWidget* parent) {
    auto* label = text(value, font, color, 1, parent);
    label->setSingleLineNoWrap(true);
    return label;
}

using periodcard::divider;
using periodcard::symbol;

// A card's surface, leaving room for its shadow below.
AmbrelPaintedWidget* cardSurface(QWidget* parent) {
    return new AmbrelPaintedWidget(
        [](QPainter& p, const QRectF& r, const QPalette& palette) {
            kit::paintSurface(p, r.adjusted(0.5, 0.5, -0.5, -kShadowRoom - 0.5), 17, true, palette);
        },
        parent);
}

// The rail beside a moment: the line down to the next row, and the kind's dot over it.
QWidget* rail(const WorkTimelineMark& mark, bool last, QWidget* parent) {
    auto* widget = new AmbrelPaintedWidget(
        [mark, last](QPainter& p, const QRectF& r, const QPalette& palette) {
            const QRectF dot(0.5, 12.5, 24, 24);
            // The line runs on from under the dot, whose fill is translucent.
            if (!last) {
                p.fillRect(QRectF(r.center().x() - 0.75, dot.bottom(), 1.5, r.height() - dot.bottom()),
                           periodColor(Role::border, palette));
            }
            p.setPen(QPen(periodColor(mark.tint, palette, 0.25), 1));
            p.setBrush(periodColor(mark.tint, palette, 0.11));
            p.drawEllipse(dot);
            const QPixmap pixmap =
                kit::symbolPixmap(mark.symbol, periodColor(mark.tint, palette), 11, p.device()->devicePixelRatioF());
            p.drawPixmap(QPointF(dot.center().x() - 5.5, dot.center().y() - 5.5), pixmap);
        },
        parent);
    widget->setFixedWidth(25);
    widget->setMinimumHeight(37);
    return widget;
}

}  // namespace

AmbrelCanvasView::AmbrelCanvasView(AmbrelPeriodPresentation& period, QWidget* parent)
    : QWidget(parent), period_(period), follower_(period, [this] { rebuild(); }) {
    rebuild();
}

AmbrelCanvasView::~AmbrelCanvasView() = default;

void AmbrelCanvasView::rebuild() {
    visibleCount_.follow(period_.usageKey());
    // The timeline is read once per redraw, the two items once each.
    WorkTimelineCard card = workTimeline::card(period_, app::timeline(period_), visibleCount_.value());
    std::vector<WorkTimelineNext> blocks = workTimeline::nextBlocks(period_);
    // A change that leaves both cards as they draw (most clock ticks) keeps the
    // widgets, and with them focus and hover; taps read where they lead from
    // the values kept here, so those follow the clock all the same.
    const bool same =
        content_ != nullptr && workTimeline::looksSame(card, card_) && workTimeline::looksSame(blocks, blocks_);
    card_ = std::move(card);
    blocks_ = std::move(blocks);
    if (same) return;

    momentButtons_.clear();
    nextButtons_.clear();
    excerpts_.clear();
    pagingButton_ = nullptr;
    workReviewButton_ = nullptr;
    content_ = periodcard::replaceContent(*this, content_, [this](QWidget* content) {
        auto* column = new QVBoxLayout(content);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(18 - kShadowRoom);
        column->addWidget(buildTimelineCard(content));
        if (!blocks_.empty()) column->addWidget(buildContinuation(content));
    });
}

QWidget* AmbrelCanvasView::buildTimelineCard(QWidget* parent) {
    auto* card = cardSurface(parent);
    auto* stack = new QVBoxLayout(card);
    stack->setContentsMargins(0, 0, 0, kShadowRoom);
    stack->setSpacing(0);
    stack->addWidget(buildHeader(card));
    stack->addWidget(divider(card));
    if (card_.rows.empty()) {
        stack->addWidget(buildEmptyState(card));
    } else {
        auto* list = new QWidget(card);
        auto* rows = new QVBoxLayout(list);
        rows->setContentsMargins(22, 22, 22, 22);
        rows->setSpacing(0);
        for (size_t i = 0; i < card_.rows.size(); ++i) rows->addWidget(buildRow(i, list));
        if (card_.paging.kind != WorkTimelinePaging::Kind::none) {
            const bool expand = card_.paging.kind == WorkTimelinePaging::Kind::expand;
            auto* button = new WorkTimelineButton({}, list);
            auto* line = new QHBoxLayout(button);
            line->setContentsMargins(0, 0, 0, 0);
            line->setSpacing(5);
            if (expand) line->addWidget(symbol("arrow.down", roleColor(Role::accent), 12, button));
            line->addWidget(oneLine(card_.paging.text, kit::font(13, expand ? QFont::Medium : QFont::Normal),
                                    roleColor(Role::accent), button));
            button->setAccessibleName(QString::fromStdString(card_.paging.text));
            const int next = card_.paging.nextVisibleCount;
            connect(button, &QAbstractButton::clicked, this, [this, next] {
                visibleCount_.set(next);
                rebuild();
            });
            rows->addSpacing(8);
            auto* indent = new QHBoxLayout;
            indent->setContentsMargins(88, 0, 0, 0);
            indent->addWidget(button);
            indent->addStretch(1);
            rows->addLayout(indent);
            pagingButton_ = button;
        }
        stack->addWidget(list);
    }
    stack->addWidget(divider(card));
    stack->addWidget(buildFooter(card));
    return card;
}

QWidget* AmbrelCanvasView::buildHeader(QWidget* parent) {
    auto* header = new QWidget(parent);
    auto* line = new QHBoxLayout(header);
    line->setContentsMargins(20, 20, 20, 20);
    line->setSpacing(12);
    auto* tile = new AmbrelPaintedWidget(
        [](QPainter& p, const QRectF& r, const QPalette& palette) {
            QPainterPath path;
            path.addRoundedRect(r, 11, 11);
            p.fillPath(path, periodColor(Role::accent, palette, 0.08));
            const QPixmap pixmap =
                kit::symbolPixmap("clock", periodColor(Role::accent, palette), 17, p.device()->devicePixelRatioF());
            p.drawPixmap(QPointF(r.center().x() - 8.5, r.center().y() - 8.5), pixmap);
        },
        header);
    tile->setFixedSize(36, 36);
    line->addWidget(tile, 0, Qt::AlignVCenter);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(4);
    titles->addWidget(oneLine(card_.title, kit::font(17, QFont::DemiBold), roleColor(Role::ink), header));
    titles->addWidget(text(workTimeline::subtitle, kit::font(13), roleColor(Role::secondary), 2, header));
    line->addLayout(titles, 1);
    auto* counts = new QVBoxLayout;
    counts->setSpacing(4);
    counts->addWidget(oneLine(card_.countsFirst, digitsFont(12), roleColor(Role::secondary), header), 0,
                      Qt::AlignRight);
    counts->addWidget(oneLine(card_.countsSecond, digitsFont(12), roleColor(Role::secondary), header), 0,
                      Qt::AlignRight);
    line->addLayout(counts);
    return header;
}

QWidget* AmbrelCanvasView::buildEmptyState(QWidget* parent) {
    auto* empty = new QWidget(parent);
    auto* stack = new QVBoxLayout(empty);
    stack->setContentsMargins(26, 26, 26, 26);
    stack->setSpacing(10);
    if (!card_.reviewLoaded) {
        auto* line = new QHBoxLayout;
        line->setSpacing(8);
        line->addWidget(new kit::AmbrelBusyIndicator(14, empty));
        line->addWidget(text(card_.emptyLines.front(), kit::font(14), roleColor(Role::secondary), 0, empty), 1);
        stack->addLayout(line);
    } else {
        for (size_t i = 0; i < card_.emptyLines.size(); ++i) {
            stack->addWidget(text(card_.emptyLines[i], i == 0 ? kit::font(16, QFont::DemiBold) : kit::font(14),
                                  roleColor(Role::secondary), 0, empty));
        }
    }
    return empty;
}

QWidget* AmbrelCanvasView::buildRow(size_t index, QWidget* parent) {
    const WorkTimelineRow& row = card_.rows[index];
    const bool first = index == 0;
    auto* widget = new QWidget(parent);
    auto* stack = new QVBoxLayout(widget);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    if (row.heading) {
        auto* heading = oneLine(*row.heading, kit::font(14, QFont::DemiBold), roleColor(Role::ink), widget);
        auto* indent = new QHBoxLayout;
        indent->setContentsMargins(88, first ? 0 : 18, 0, 14);
        indent->addWidget(heading);
        indent->addStretch(1);
        stack->addLayout(indent);
    }
    auto* line = new QHBoxLayout;
    line->setSpacing(14);
    line->setContentsMargins(0, 0, 0, 0);

    auto* times = new QWidget(widget);
    times->setFixedWidth(50);
    auto* timesStack = new QVBoxLayout(times);
    timesStack->setContentsMargins(0, 15, 0, 0);
    timesStack->setSpacing(4);
    timesStack->addWidget(oneLine(row.startClock, digitsFont(13, QFont::DemiBold), roleColor(Role::ink), times), 0,
                          Qt::AlignRight);
    if (row.endClock) {
        timesStack->addWidget(oneLine(*row.endClock, digitsFont(12), roleColor(Role::secondary), times), 0,
                              Qt::AlignRight);
    }
    timesStack->addStretch(1);
    line->addWidget(times);
    line->addWidget(rail(row.mark, row.last, widget));

    const WorkPeriodColor tint = row.mark.tint;
    auto* card = new WorkTimelineButton(
        [tint](QPainter& p, const QRectF& r, const QPalette& palette) {
            QPainterPath path;
            path.addRoundedRect(r.adjusted(0.3, 0.3, -0.3, -0.3), 12, 12);
            p.fillPath(path, periodColor(tint, palette, 0.035));
            p.setPen(QPen(periodColor(Role::border, palette), 0.6));
            p.drawPath(path);
        },
        widget);
    auto* lines = new QVBoxLayout(card);
    lines->setContentsMargins(16, 16, 16, 16);
    lines->setSpacing(9);
    auto* top = new QHBoxLayout;
    top->setSpacing(10);
    top->addWidget(oneLine(row.label, kit::font(12, QFont::Medium), tint, card));
    if (row.savedTag)
        top->addWidget(oneLine("保存时间", kit::font(12, QFont::Medium), roleColor(Role::secondary), card));
    top->addStretch(1);
    top->addWidget(symbol("chevron.right", roleColor(Role::secondary), 12, card));
    lines->addLayout(top);
    lines->addWidget(text(row.title, kit::font(16, QFont::DemiBold), roleColor(Role::ink), 2, card));
    auto* excerpt = text({}, kit::font(14), roleColor(Role::secondary), 3, card, 4);
    excerpt->setRuns(periodTextRuns(summaryExcerpt(row.summary)));
    lines->addWidget(excerpt);
    excerpts_.push_back(excerpt);
    if (!row.applications.empty()) {
        lines->addWidget(text(row.applications, kit::font(12), roleColor(Role::secondary), 1, card));
    }
    card->setAccessibleName(QString::fromStdString(row.accessibleName));
    connect(card, &QAbstractButton::clicked, this, [this, index] {
        if (index < card_.rows.size()) period_.show(card_.rows[index].destination, false);
    });
    momentButtons_.push_back(card);
    // The space below a row belongs to the card's column, so the rail runs on to the next dot.
    auto* cardColumn = new QVBoxLayout;
    cardColumn->setSpacing(0);
    cardColumn->addWidget(card);
    if (!row.last) cardColumn->addSpacing(16);
    line->addLayout(cardColumn, 1);
    stack->addLayout(line);
    return widget;
}

QWidget* AmbrelCanvasView::buildFooter(QWidget* parent) {
    auto* footer = new QWidget(parent);
    auto* line = new QHBoxLayout(footer);
    line->setContentsMargins(22, 16, 22, 16);
    line->setSpacing(16);
    line->addWidget(text(workTimeline::footerNote, kit::font(12), roleColor(Role::secondary), 0, footer), 1,
                    Qt::AlignTop);
    auto* button = new WorkTimelineButton({}, footer);
    auto* content = new QHBoxLayout(button);
    content->setContentsMargins(0, 0, 0, 0);
    content->addWidget(
        oneLine(workTimeline::footerButton, kit::font(13, QFont::Medium), roleColor(Role::accent), button));
    button->setAccessibleName(QString::fromUtf8(workTimeline::footerButton));
    connect(button, &QAbstractButton::clicked, this, [this] {
        period_.show(AmbrelPeriodPresentation::Sheet::plain(AmbrelPeriodPresentation::Sheet::Kind::workReview), false);
    });
    line->addWidget(button, 0, Qt::AlignTop);
    workReviewButton_ = button;
    return footer;
}

QWidget* AmbrelCanvasView::buildContinuation(QWidget* parent) {
    auto* card = cardSurface(parent);
    auto* line = new QHBoxLayout(card);
    line->setContentsMargins(22, 22, 22, 22 + kShadowRoom);
    line->setSpacing(24);
    for (size_t index = 0; index < blocks_.size(); ++index) {
        const WorkTimelineNext& block = blocks_[index];
        auto* stack = new QVBoxLayout;
        stack->setSpacing(9);
        auto* label = new QHBoxLayout;
        label->setSpacing(6);
        label->addWidget(symbol(block.symbol, roleColor(block.role), 12, card));
        label->addWidget(oneLine(block.label, kit::font(12, QFont::Medium), roleColor(block.role), card));
        label->addStretch(1);
        stack->addLayout(label);
        auto* button = new WorkTimelineButton({}, card);
        auto* title = new QHBoxLayout(button);
        title->setContentsMargins(0, 0, 0, 0);
        title->setSpacing(12);
        title->addWidget(text(block.title, kit::font(15, QFont::DemiBold), roleColor(Role::ink), 2, button), 1);
        title->addWidget(symbol("chevron.right", roleColor(Role::secondary), 12, button), 0, Qt::AlignTop);
        button->setAccessibleName(QString::fromStdString(block.title));
        connect(button, &QAbstractButton::clicked, this, [this, index] {
            if (index < blocks_.size()) period_.show(blocks_[index].destination, false);
        });
        nextButtons_.push_back(button);
        stack->addWidget(button);
        if (!block.progress.empty()) {
            stack->addWidget(text(block.progress, kit::font(14), roleColor(Role::secondary), 2, card, 4));
        }
        stack->addStretch(1);
        line->addLayout(stack, 1);
    }
    return card;
}

}  // namespace quenby::app
