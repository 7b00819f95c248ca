#include "QuenbyApp/period/sheets/WorkPeriodActivityDetail.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>


#include "QuenbyApp/period/AmbrelPeriodPresentation.h"
#include "QuenbyApp/period/PeriodSheetTexts.h"
#include "QuenbyApp/period/views/PeriodCardBase.h"
#include "QuenbyApp/period/views/PeriodColors.h"
#include "QuenbyApp/period/views/PeriodTextBlock.h"
#include "QuenbyApp/window/kit/AmbrelKitStyle.h"
#include "AmbrelKit/panel/AmbrelSelectableText.h"

namespace quenby::app {

namespace {

using Role = WorkPeriodStyle::Role;

// A borderless text button in the accent colour whose title wraps (a work
// context's title can be long); secondary while pressed.
class ActivityTextButton final : public periodcard::PeriodCardButton {
public:
    ActivityTextButton(const std::string& name, const std::string& title, qreal pixels, QWidget* parent)
        : PeriodCardButton(name, title, {}, parent) {
        setText(QString::fromStdString(title));
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 2, 0, 2);
        title_ = periodText(title, kit::font(pixels), Role::accent, 0, this);
        title_->setAttribute(Qt::WA_TransparentForMouseEvents);
        column->addWidget(title_);
        QObject::connect(this, &QAbstractButton::pressed, this,
                         [this] { title_->setColor(WorkPeriodStyle::color(Role::secondary)); });
        QObject::connect(this, &QAbstractButton::released, this,
                         [this] { title_->setColor(WorkPeriodStyle::color(Role::accent)); });
    }
    QSize sizeHint() const override { return layout()->sizeHint(); }
    QSize minimumSizeHint() const override { return layout()->minimumSize(); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        paintFocus(p, 4);
    }

private:
    PeriodTextBlock* title_ = nullptr;
};

// The fold-out's title row: a chevron, right while closed and down while open.
class ActivityDisclosure final : public periodcard::PeriodCardButton {
public:
    ActivityDisclosure(const char* title, bool open, QWidget* parent)
        : PeriodCardButton("activityRules", title, {}, parent) {
        setText(QString::fromUtf8(title));
        setCheckable(true);
        setChecked(open);
        setFont(kit::font(13));
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override {
        const QFontMetrics metrics(font());
        return {12 + 6 + metrics.horizontalAdvance(text()) + 4, metrics.height() + 4};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QPixmap chevron = kit::symbolPixmap(isChecked() ? "chevron.down" : "chevron.right",
                                                  periodColor(Role::accent, palette()), 10, devicePixelRatioF());
        p.drawPixmap(QPointF(1, (height() - 10) / 2.0), chevron);
        p.setFont(font());
        p.setPen(periodColor(Role::ink, palette()));
        p.drawText(QRectF(18, 0, width() - 18, height()), Qt::AlignLeft | Qt::AlignVCenter, text());
        paintFocus(p, 4);
    }
};

// An activity's summary: plain text the user can select and copy, wrapped
// anywhere a long word would widen the sheet; 6 pixels between lines, as the
// other texts of the sheet.
ambrel::AmbrelSelectableText* activitySummary(const std::string& text, QWidget* parent) {
    auto* summary = new ambrel::AmbrelSelectableText(
        QString::fromStdString(text), kit::font(14),
        [](const QPalette& palette) { return periodColor(Role::ink, palette); }, 6, parent);
    summary->setObjectName("activitySummary");
    summary->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    return summary;
}

// An activity's card on the kit's surface, radius 16, padded 18.
class ActivityCard final : public QWidget {
public:
    explicit ActivityCard(QWidget* parent) : QWidget(parent) {
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(periodcard::cardMargins(18));
        column->setSpacing(12);
    }
    QVBoxLayout* column() const { return static_cast<QVBoxLayout*>(layout()); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        periodcard::paintCard(p, *this, 16);
    }
};

}  // namespace

WorkPeriodActivityDetail::WorkPeriodActivityDetail(AmbrelPeriodPresentation& period, WorkActivityReview::Row row,
                                                   PeriodSheetServices services, QWidget* parent)
    : QWidget(parent),
      period_(period),
      row_(std::move(row)),
      services_(std::move(services)),
      follower_(period, [this] { refresh(); }) {
    setObjectName("periodActivityDetail");
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    refresh();
}

WorkPeriodActivityDetail::~WorkPeriodActivityDetail() = default;

void WorkPeriodActivityDetail::refresh() {
    PeriodActivityContent content = periodActivityContent(period_, row_);
    // Rebuilt only when something shown changed, so a selection in a summary
    // survives the clock (which moves the history's moment while the day runs).
    auto shownPart = [](PeriodActivityContent c) {
        if (c.item) c.item->history = {};
        return c;
    };
    if (shown_ && shownPart(*shown_) == shownPart(content)) return;
    content_ =
        periodcard::replaceContent(*this, content_, [this, &content](QWidget* widget) { build(widget, content); });
    shown_ = std::move(content);
}

void WorkPeriodActivityDetail::build(QWidget* content, const PeriodActivityContent& c) {
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(24);

    column->addWidget(periodText(c.rangeLabel, kit::font(13), Role::secondary, 0, content, "activityRange"));
    column->addWidget(periodText(c.title, kit::font(24, QFont::DemiBold), Role::ink, 0, content, "activityTitle"));

    auto* time = new QVBoxLayout;
    time->setSpacing(10);
    time->addWidget(periodText(c.total, kit::font(20, QFont::DemiBold), Role::secondary, 0, content, "activityTotal"));
    if (c.observed)
        time->addWidget(periodText(*c.observed, kit::font(14), Role::secondary, 0, content, "activityObserved"));
    if (c.historical)
        time->addWidget(periodText(*c.historical, kit::font(14), Role::secondary, 0, content, "activityHistorical"));
    time->addWidget(periodText(kActivityTimeClosing, kit::font(14), Role::secondary, 0, content, "activityClosing"));
    column->addLayout(time);

    if (c.item) {
        const PeriodActivityItem& item = *c.item;
        auto* block = new QVBoxLayout;
        block->setSpacing(12);
        block->addWidget(periodText(item.status, kit::font(16, QFont::DemiBold), Role::ink, 0, content,
                                   "activityItemStatus"));
        if (!item.progress.empty())
            block->addWidget(periodText(item.progress, kit::font(14), Role::ink, 6, content, "activityItemProgress"));
        block->addWidget(periodText(item.sourceTime, kit::font(12), Role::secondary, 0, content,
                                   "activityItemSourceTime"));
        auto* history = new ActivityTextButton("activityItemHistory", kActivityItemHistoryTitle, 14, content);
        // The history's moment as of the click.
        QObject::connect(history, &QAbstractButton::clicked, this, [this] {
            const PeriodActivityContent now = periodActivityContent(period_, row_);
            if (now.item) openActivityItemHistory(period_, *now.item);
        });
        block->addWidget(history, 0, Qt::AlignLeft);
        if (item.context) {
            auto* context = new ActivityTextButton("activityContext", item.contextTitle, 14, content);
            QObject::connect(context, &QAbstractButton::clicked, this,
                             [this, target = *item.context] { restoreContext(target); });
            block->addWidget(context, 0, Qt::AlignLeft);
        }
        column->addLayout(block);
    }

    issueText_ = periodText(openIssue_.value_or(std::string()), kit::font(13), Role::secondary, 0, content,
                           "activityOpenIssue");
    issueText_->setVisible(openIssue_.has_value());
    column->addWidget(issueText_);

    column->addWidget(
        periodText(kActivityListTitle, kit::font(16, QFont::DemiBold), Role::ink, 0, content, "activityListTitle"));
    for (const PeriodActivityCard& activity : c.activities) {
        auto* card = new ActivityCard(content);
        card->setObjectName(QString::fromStdString("activity-" + activity.id));
        QVBoxLayout* lines = card->column();
        lines->addWidget(periodText(activity.timeRange, kit::font(12), Role::secondary, 0, card, "activityTime"));
        lines->addWidget(
            periodText(activity.title, kit::font(15, QFont::DemiBold), Role::ink, 0, card, "activityCardTitle"));
        lines->addWidget(activitySummary(activity.summary, card));
        if (activity.applications)
            lines->addWidget(
                periodText(*activity.applications, kit::font(13), Role::secondary, 0, card, "activityApplications"));
        if (activity.legacy)
            lines->addWidget(periodText(kActivityLegacyNotice, kit::font(12), Role::secondary, 0, card, "activityLegacy"));
        auto* memory = new ActivityTextButton("activityMemory", kActivityMemoryTitle, 13, card);
        QObject::connect(memory, &QAbstractButton::clicked, this,
                         [this, path = activity.memoryPath] { openMemory(path); });
        lines->addWidget(memory, 0, Qt::AlignLeft);
        column->addWidget(card);
    }

    auto* rules = new QVBoxLayout;
    rules->setSpacing(8);
    auto* disclosure = new ActivityDisclosure(kActivityRulesTitle, showsRules_, content);
    rules->addWidget(disclosure, 0, Qt::AlignLeft);
    rulesText_ = periodText(kPeriodAttributionRules, kit::font(13), Role::secondary, 5, content, "activityRulesText");
    rulesText_->setVisible(showsRules_);
    rules->addWidget(rulesText_);
    QObject::connect(disclosure, &QAbstractButton::toggled, this, [this](bool open) {
        showsRules_ = open;
        rulesText_->setVisible(open);
    });
    column->addLayout(rules);
}

void WorkPeriodActivityDetail::openMemory(const std::string& memoryPath) {
    if (!services_.openMemoryFile) return fail(kActivityMemoryUnavailable);
    services_.openMemoryFile(memoryPath, [self = QPointer(this)](bool opened) {
        if (self && !opened) self->fail(kActivityMemoryUnavailable);
    });
}

void WorkPeriodActivityDetail::restoreContext(const WorkContextTarget& target) {
    if (!services_.restoreContext) return fail(kActivityContextUnavailable);
    services_.restoreContext(target, [self = QPointer(this)](bool restored) {
        if (self && !restored) self->fail(kActivityContextUnavailable);
    });
}

void WorkPeriodActivityDetail::fail(const char* text) {
    openIssue_ = text;
    if (!issueText_) return;
    issueText_->setText(text);
    issueText_->setVisible(true);
}

}  // namespace quenby::app
