#include "QuenbyApp/period/sheets/WorkPeriodWorkReviewView.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

#include "QuenbyApp/period/AmbrelPeriodPresentation.h"
#include "QuenbyApp/period/SummaryExcerpt.h"
#include "QuenbyApp/period/views/PeriodCardBase.h"
#include "QuenbyApp/period/views/PeriodColors.h"
#include "QuenbyApp/period/views/PeriodTextBlock.h"
#include "QuenbyApp/window/kit/AmbrelBusyIndicator.h"
#include "QuenbyApp/window/kit/AmbrelKitStyle.h"

namespace quenby::app {

namespace {

using Role = WorkPeriodStyle::Role;

QString q(const std::string& s) {
    return QString::fromStdString(s);
}

PeriodTextBlock* textBlock(const std::string& value, const QFont& font, Role role, int maxLines, QWidget* parent,
                      qreal lineSpacing = 0) {
    auto* block = new PeriodTextBlock(font, role, lineSpacing, maxLines, parent);
    block->setText(value);
    return block;
}

PeriodTextBlock* oneLine(const std::string& value, const QFont& font, Role role, QWidget* parent) {
    auto* label = textBlock(value, font, role, 1, parent);
    label->setSingleLineNoWrap(true);
    return label;
}

// A plain text button in the accent colour, underlined under the pointer.
class ReviewTextButton final : public periodcard::PeriodCardButton {
public:
    ReviewTextButton(const std::string& name, const std::string& title, QWidget* parent)
        : PeriodCardButton(name, title, {}, parent) {
        setText(q(title));
        setFont(kit::font(13));
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override {
        const QFontMetricsF metrics(font());
        return {static_cast<int>(std::ceil(metrics.horizontalAdvance(text()))) + 8,
                static_cast<int>(std::ceil(metrics.height())) + 6};
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QFont drawn = font();
        drawn.setUnderline(underMouse());
        p.setFont(drawn);
        p.setPen(periodColor(Role::accent, palette(), isDown() ? 0.6 : 1.0));
        p.drawText(rect(), Qt::AlignCenter, text());
        paintFocus(p, 5);
    }
};

// One reviewed piece of work; the whole row is the button.
class ReviewRowButton final : public periodcard::PeriodCardButton {
public:
    ReviewRowButton(const WorkReviewRowContent& row, QWidget* parent)
        : PeriodCardButton("workReviewRow-" + row.id, row.title + "，" + row.time.text, row.title, parent) {
        setText(q(row.title));
        if (row.summary) setAccessibleDescription(q(joinedSummaryLines(*row.summary)));
        QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);

        auto* stack = new QVBoxLayout(this);
        stack->setContentsMargins(0, 4, 0, 4);
        stack->setSpacing(12);

        // Title and time share the title's first baseline.
        auto* titleLine = new QHBoxLayout;
        titleLine->setSpacing(16);
        const QFont titleFont = kit::font(16, QFont::DemiBold);
        const QFont timeFont = kit::font(14, QFont::Medium);
        titleLine->addWidget(textBlock(row.title, titleFont, Role::ink, 2, this), 1, Qt::AlignTop);
        auto* time = oneLine(row.time.text, timeFont, row.time.role, this);
        time->setObjectName("workReviewTime");
        const qreal drop = QFontMetricsF(titleFont).ascent() - QFontMetricsF(timeFont).ascent();
        time->setContentsMargins(0, std::max(0, static_cast<int>(std::lround(drop))), 0, 0);
        titleLine->addWidget(time, 0, Qt::AlignTop);
        stack->addLayout(titleLine);

        if (row.summary) {
            auto* summary = new PeriodTextBlock(kit::font(14), Role::secondary, 5, 2, this);
            summary->setRuns(periodTextRuns(summaryExcerpt(*row.summary)));
            stack->addWidget(summary);
        }
        if (row.itemState) stack->addWidget(textBlock(*row.itemState, kit::font(14), Role::ink, 2, this, 5));

        auto* footer = new QHBoxLayout;
        footer->setSpacing(8);
        for (const std::string& part : {row.kindText, std::string("·"), std::string(kWorkReviewRowAction)})
            footer->addWidget(oneLine(part, kit::font(12), Role::accent, this), 0, Qt::AlignVCenter);
        footer->addStretch(1);
        footer->addWidget(periodcard::symbol("chevron.right", WorkPeriodStyle::color(Role::accent), 12, this), 0,
                          Qt::AlignVCenter);
        stack->addLayout(footer);

        for (QWidget* child : findChildren<QWidget*>()) child->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    QSize sizeHint() const override { return layout()->totalSizeHint(); }
    QSize minimumSizeHint() const override { return layout()->totalMinimumSize(); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (underMouse() || isDown()) {
            p.setPen(Qt::NoPen);
            p.setBrush(periodColor(Role::ink, palette(), isDown() ? 0.06 : 0.03));
            p.drawRoundedRect(QRectF(rect()), 8, 8);
        }
        paintFocus(p, 8);
    }
};

}  // namespace

WorkPeriodWorkReviewView::WorkPeriodWorkReviewView(AmbrelPeriodPresentation& period, QWidget* parent)
    : QWidget(parent), period_(period), follower_(period, [this] { rebuild(); }) {
    setObjectName("workReviewCard");
    const QMargins shadow = periodcard::kShadowMargins;
    setMinimumWidth(310 + shadow.left() + shadow.right());
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    rebuild();
}

WorkPeriodWorkReviewView::~WorkPeriodWorkReviewView() = default;

void WorkPeriodWorkReviewView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    periodcard::paintCard(p, *this, 16);
}

void WorkPeriodWorkReviewView::rebuild() {
    visibleCount_.follow(period_.usageKey());
    WorkPeriodWorkReviewContent content = workReviewContent(period_, visibleCount_.value());
    // A change that leaves the card as it is (most clock ticks) keeps the
    // widgets, and with them focus and hover.
    if (body_ != nullptr && content == content_) return;
    content_ = std::move(content);
    const bool pagingHadFocus = pagingButton_ != nullptr && pagingButton_->hasFocus();

    rowButtons_.clear();
    linkButtons_.clear();
    pagingButton_ = nullptr;
    busy_ = nullptr;
    body_ = periodcard::replaceContent(*this, body_, [this](QWidget* body) { build(body); });
    if (pagingHadFocus && pagingButton_ != nullptr) pagingButton_->setFocus(Qt::TabFocusReason);
}

void WorkPeriodWorkReviewView::build(QWidget* body) {
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(periodcard::cardMargins(26));
    column->setSpacing(20);

    auto* header = new QHBoxLayout;
    header->setSpacing(12);
    header->addWidget(oneLine(kWorkReviewTitle, kit::font(18, QFont::DemiBold), Role::ink, body), 0,
                      Qt::AlignVCenter);
    header->addStretch(1);
    if (content_.asOf) {
        auto* asOf = oneLine(*content_.asOf, kit::font(12), Role::secondary, body);
        asOf->setObjectName("workReviewAsOf");
        header->addWidget(asOf, 0, Qt::AlignVCenter);
    }
    column->addLayout(header);
    column->addWidget(textBlock(kWorkReviewSubtitle, kit::font(14), Role::secondary, 0, body));
    column->addWidget(buildReviewBlock(body));

    auto* links = new QHBoxLayout;
    links->setSpacing(20);
    links->addStretch(1);
    for (const WorkReviewLink& link : content_.links) {
        auto* button = new ReviewTextButton("workReviewLink-" + link.title, link.title, body);
        const AmbrelPeriodPresentation::Sheet sheet = link.sheet;
        const bool drill = link.drill;
        // The presentation may close this card while showing the sheet: nothing of it is used afterwards.
        connect(button, &QAbstractButton::clicked, this, [this, sheet, drill] { period_.show(sheet, drill); });
        links->addWidget(button);
        linkButtons_.push_back(button);
    }
    links->addStretch(1);
    column->addLayout(links);
    column->addStretch(1);
}

QWidget* WorkPeriodWorkReviewView::buildReviewBlock(QWidget* parent) {
    auto* block = new QWidget(parent);
    auto* stack = new QVBoxLayout(block);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(20);

    if (content_.loading) {
        auto* line = new QHBoxLayout;
        line->setSpacing(10);
        busy_ = new kit::AmbrelBusyIndicator(16, block);
        line->addWidget(busy_, 0, Qt::AlignVCenter);
        auto* loading = oneLine(kWorkReviewLoading, kit::font(14), Role::secondary, block);
        loading->setObjectName("workReviewLoading");
        line->addWidget(loading, 0, Qt::AlignVCenter);
        line->addStretch(1);
        stack->addLayout(line);
        return block;
    }

    for (const WorkReviewRowContent& row : content_.rows) {
        stack->addWidget(periodcard::divider(block));
        auto* button = new ReviewRowButton(row, block);
        const AmbrelPeriodPresentation::Sheet sheet = row.sheet;
        const bool drill = row.drill;
        connect(button, &QAbstractButton::clicked, this, [this, sheet, drill] { period_.show(sheet, drill); });
        stack->addWidget(button);
        rowButtons_.push_back(button);
    }
    if (content_.paging) {
        auto* button = new ReviewTextButton("workReviewPaging", content_.paging->label, block);
        const size_t next = content_.paging->visibleCount;
        connect(button, &QAbstractButton::clicked, this, [this, next] {
            visibleCount_.set(next);
            rebuild();
        });
        stack->addWidget(button, 0, Qt::AlignLeft);
        pagingButton_ = button;
    }
    if (content_.emptyText) {
        auto* empty = textBlock(*content_.emptyText, kit::font(14), Role::secondary, 0, block, 5);
        empty->setObjectName("workReviewEmpty");
        stack->addWidget(empty);
    }
    for (const std::string& issue : content_.issues) {
        auto* line = textBlock(issue, kit::font(13), Role::secondary, 0, block, 5);
        line->setObjectName("workReviewIssue");
        stack->addWidget(line);
    }
    if (content_.unassignedNotice) {
        auto* notice = textBlock(*content_.unassignedNotice, kit::font(13), Role::secondary, 0, block);
        notice->setObjectName("workReviewUnassigned");
        stack->addWidget(notice);
    }
    return block;
}

}  // namespace quenby::app
