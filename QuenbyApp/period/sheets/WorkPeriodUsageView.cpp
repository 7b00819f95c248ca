#include "QuenbyApp/period/sheets/WorkPeriodUsageView.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "QuenbyApp/period/AmbrelPeriodPresentation.h"
#include "QuenbyApp/period/PeriodSheetTexts.h"
#include "QuenbyApp/period/views/PeriodCardBase.h"
#include "QuenbyApp/window/kit/AmbrelDivider.h"
#include "QuenbyApp/window/kit/AmbrelKitStyle.h"

namespace quenby::app {

namespace {

using Role = WorkPeriodStyle::Role;

QString q(const std::string& s) {
    return QString::fromStdString(s);
}

int ceilInt(qreal value) {
    return static_cast<int>(std::ceil(value));
}

void fillRounded(QPainter& p, const QRectF& rect, qreal radius, const QColor& color) {
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    p.fillPath(path, color);
}

// One line of text that never wraps, `minimumWidth` wide at least, aligned in it.
class UsageLine final : public QWidget {
public:
    UsageLine(const std::string& text, const QFont& font, Role role, QWidget* parent, int minimumWidth = 0,
              Qt::Alignment alignment = Qt::AlignLeft)
        : QWidget(parent), text_(q(text)), role_(role), minimumWidth_(minimumWidth), alignment_(alignment) {
        setFont(font);
        setAccessibleName(text_);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override {
        const QFontMetricsF metrics(font());
        return {std::max(minimumWidth_, ceilInt(metrics.horizontalAdvance(text_))), ceilInt(metrics.height())};
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setFont(font());
        p.setPen(periodColor(role_, palette()));
        p.drawText(rect(), static_cast<int>(alignment_ | Qt::AlignVCenter), text_);
    }

private:
    QString text_;
    Role role_;
    int minimumWidth_;
    Qt::Alignment alignment_;
};

// A plain text button: the show-all toggle.
class UsageTextButton final : public periodcard::PeriodCardButton {
public:
    UsageTextButton(const std::string& name, const std::string& title, QWidget* parent)
        : PeriodCardButton(name, title, {}, parent) {
        setFont(kit::font(13));
        setText(q(title));
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override {
        const QFontMetricsF metrics(font());
        return {ceilInt(metrics.horizontalAdvance(text())) + 2, ceilInt(metrics.height()) + 2};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setFont(font());
        p.setPen(periodColor(Role::accent, palette(), underMouse() || isDown() ? 0.7 : 1));
        p.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, text());
        paintFocus(p, 4);
    }
};

// The counting rules' disclosure: a chevron pointing right, or down while open, and the title.
class UsageDisclosure final : public periodcard::PeriodCardButton {
public:
    explicit UsageDisclosure(QWidget* parent) : PeriodCardButton("usageDefinitions", kUsageRulesTitle, {}, parent) {
        setFont(kit::font(13));
        setText(kUsageRulesTitle);
        setCheckable(true);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override {
        const QFontMetricsF metrics(font());
        return {ceilInt(kChevron + 6 + metrics.horizontalAdvance(text())) + 2, ceilInt(metrics.height()) + 2};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor color = periodColor(Role::secondary, palette(), underMouse() ? 0.75 : 1);
        const QPointF c(kChevron / 2.0, height() / 2.0);
        const qreal r = 3;
        QPainterPath chevron;
        if (isChecked()) {
            chevron.moveTo(c + QPointF(-r, -r / 2));
            chevron.lineTo(c + QPointF(0, r / 2));
            chevron.lineTo(c + QPointF(r, -r / 2));
        } else {
            chevron.moveTo(c + QPointF(-r / 2, -r));
            chevron.lineTo(c + QPointF(r / 2, 0));
            chevron.lineTo(c + QPointF(-r / 2, r));
        }
        p.setPen(QPen(color, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPath(chevron);
        p.setFont(font());
        p.setPen(color);
        p.drawText(QRectF(kChevron + 6, 0, width() - kChevron - 6, height()), Qt::AlignLeft | Qt::AlignVCenter,
                   text());
        paintFocus(p, 4);
    }

private:
    static constexpr qreal kChevron = 10;
};

// The info symbol before the report's issue, centred on its first line, drawn in the current appearance.
class IssueSymbol final : public QWidget {
public:
    IssueSymbol(const QFont& font, QWidget* parent) : QWidget(parent) {
        setFixedSize(kSide, std::max(kSide, ceilInt(QFontMetricsF(font).height())));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.drawPixmap(0, (height() - kSide) / 2,
                     kit::symbolPixmap("info.circle", periodColor(Role::secondary, palette()), kSide,
                                       devicePixelRatioF()));
    }

private:
    static constexpr int kSide = 13;
};

// A day's bar: the inset track, the elapsed part, then each interval over it.
class UsageBar final : public QWidget {
public:
    UsageBar(WorkPeriodUsageBar bar, QWidget* parent) : QWidget(parent), bar_(std::move(bar)) {
        setObjectName(q("usageBar-" + bar_.key));
        setAccessibleName(q(bar_.accessibilityLabel));
        setFixedHeight(static_cast<int>(bar_.height));
        setMinimumWidth(40);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF track(rect());
        QPainterPath clip;
        clip.addRoundedRect(track, 5, 5);
        p.setClipPath(clip);
        p.fillRect(track, periodColor(Role::inset, palette()));
        const qreal w = track.width();
        p.fillRect(QRectF(0, 0, w * bar_.elapsed, track.height()), periodColor(Role::border, palette()));
        for (const WorkPeriodUsageSegment& segment : bar_.segments)
            p.fillRect(QRectF(w * segment.start, 0, w * segment.width, track.height()),
                       periodColor(segment.role, palette()));
    }

private:
    WorkPeriodUsageBar bar_;
};

// "04:00" … "次日 04:00" under a bar, with equal space between them.
class UsageAxis final : public QWidget {
public:
    explicit UsageAxis(QWidget* parent) : QWidget(parent) {
        setObjectName("usageAxis");
        setFont(kit::font(12));
        setFixedHeight(ceilInt(QFontMetricsF(font()).height()));
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    QSize minimumSizeHint() const override { return {ceilInt(textWidth()), height()}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setFont(font());
        p.setPen(periodColor(Role::secondary, palette()));
        const QFontMetricsF metrics(font());
        const qreal gap = std::max<qreal>(0, (width() - textWidth()) / (kUsageAxisLabels.size() - 1));
        qreal x = 0;
        for (const char* label : kUsageAxisLabels) {
            const qreal advance = metrics.horizontalAdvance(label);
            p.drawText(QRectF(x, 0, advance, height()), Qt::AlignLeft | Qt::AlignVCenter, label);
            x += advance + gap;
        }
    }

private:
    qreal textWidth() const {
        const QFontMetricsF metrics(font());
        qreal sum = 0;
        for (const char* label : kUsageAxisLabels) sum += metrics.horizontalAdvance(label);
        return sum;
    }
};

// The four legend entries: one row 18 apart when it fits the width, else a column 10 apart.
class UsageLegend final : public QWidget {
public:
    UsageLegend(const std::array<WorkPeriodUsageLegendEntry, 4>& entries, QWidget* parent)
        : QWidget(parent), entries_(entries) {
        setObjectName("usageLegend");
        setFont(kit::font(12));
        QStringList names;
        for (const WorkPeriodUsageLegendEntry& entry : entries_) names << q(entry.text);
        setAccessibleName(names.join(QStringLiteral("，")));
        QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    // Whether the entries stand in one row at `width`.
    bool fitsRow(int width) const { return rowWidth() <= width; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override {
        return fitsRow(width) ? lineHeight() : 4 * lineHeight() + 3 * kColumnSpacing;
    }
    QSize sizeHint() const override { return {ceilInt(rowWidth()), lineHeight()}; }
    QSize minimumSizeHint() const override {
        qreal widest = 0;
        for (const WorkPeriodUsageLegendEntry& entry : entries_) widest = std::max(widest, entryWidth(entry));
        return {ceilInt(widest), lineHeight()};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setFont(font());
        const bool row = fitsRow(width());
        qreal x = 0;
        qreal y = 0;
        const qreal h = lineHeight();
        for (const WorkPeriodUsageLegendEntry& entry : entries_) {
            fillRounded(p, QRectF(x, y + (h - kSwatch) / 2, kSwatch, kSwatch), 2, periodColor(entry.role, palette()));
            p.setPen(periodColor(Role::secondary, palette()));
            p.drawText(QRectF(x + kSwatch + kSwatchGap, y, width(), h), Qt::AlignLeft | Qt::AlignVCenter,
                       q(entry.text));
            if (row)
                x += entryWidth(entry) + kRowSpacing;
            else
                y += h + kColumnSpacing;
        }
    }

private:
    static constexpr qreal kSwatch = 9;
    static constexpr qreal kSwatchGap = 6;
    static constexpr int kRowSpacing = 18;
    static constexpr int kColumnSpacing = 10;

    int lineHeight() const { return ceilInt(std::max<qreal>(kSwatch, QFontMetricsF(font()).height())); }
    qreal entryWidth(const WorkPeriodUsageLegendEntry& entry) const {
        return kSwatch + kSwatchGap + QFontMetricsF(font()).horizontalAdvance(q(entry.text));
    }
    qreal rowWidth() const {
        qreal sum = kRowSpacing * (entries_.size() - 1);
        for (const WorkPeriodUsageLegendEntry& entry : entries_) sum += entryWidth(entry);
        return sum;
    }

    std::array<WorkPeriodUsageLegendEntry, 4> entries_;
};

// An application's share under its row: the inset track and the share in accent.
class ShareBar final : public QWidget {
public:
    ShareBar(double fraction, QWidget* parent) : QWidget(parent), fraction_(fraction) {
        setFixedHeight(5);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        fillRounded(p, QRectF(rect()), 3, periodColor(Role::inset, palette()));
        if (fraction_ > 0)
            fillRounded(p, QRectF(0, 0, width() * fraction_, height()), 3, periodColor(Role::accent, palette(), 0.8));
    }

private:
    double fraction_;
};

QWidget* applicationRow(const WorkPeriodUsageApplicationRow& row, QWidget* parent) {
    auto* widget = new QWidget(parent);
    widget->setObjectName(q("usageApplication-" + row.id));
    auto* column = new QVBoxLayout(widget);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(9);
    auto* line = new QHBoxLayout;
    line->setSpacing(16);
    auto* name = new PeriodTextBlock(kit::font(14), Role::ink, 0, 2, widget);
    name->setObjectName("usageApplicationName");
    name->setText(row.name);
    line->addWidget(name, 1, Qt::AlignVCenter);
    line->addWidget(new UsageLine(row.duration, kit::font(14), Role::ink, widget), 0, Qt::AlignVCenter);
    if (row.share)
        line->addWidget(new UsageLine(*row.share, kit::font(14), Role::secondary, widget, 40, Qt::AlignRight), 0,
                        Qt::AlignVCenter);
    column->addLayout(line);
    column->addWidget(new ShareBar(row.fraction, widget));
    return widget;
}

}  // namespace

WorkPeriodUsageView::WorkPeriodUsageView(AmbrelPeriodPresentation& period, QWidget* parent)
    : QWidget(parent), period_(period), follower_(period, [this] { changed(); }) {
    setObjectName("periodUsageView");
    setMinimumWidth(310 + periodcard::kShadowMargins.left() + periodcard::kShadowMargins.right());
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    usageKey_ = period_.usageKey();
    rebuild();
}

WorkPeriodUsageView::~WorkPeriodUsageView() = default;

QAbstractButton* WorkPeriodUsageView::applicationsToggle() const {
    return body_ ? body_->findChild<QAbstractButton*>("usageApplicationsToggle") : nullptr;
}

QAbstractButton* WorkPeriodUsageView::definitionsToggle() const {
    return body_ ? body_->findChild<QAbstractButton*>("usageDefinitions") : nullptr;
}

QWidget* WorkPeriodUsageView::definitions() const {
    return body_ ? body_->findChild<QWidget*>("usageRules") : nullptr;
}

void WorkPeriodUsageView::changed() {
    // Another day, week, mode or cut-off starts with the list collapsed.
    const std::string key = period_.usageKey();
    if (usageKey_ != key) showsAllApplications_ = false;
    usageKey_ = key;
    rebuild();
}

void WorkPeriodUsageView::toggleApplications() {
    showsAllApplications_ = !showsAllApplications_;
    const QAbstractButton* old = applicationsToggle();
    const bool hadFocus = old && old->hasFocus();
    rebuild();
    if (QAbstractButton* toggle = applicationsToggle(); toggle && hadFocus) toggle->setFocus(Qt::TabFocusReason);
}

void WorkPeriodUsageView::toggleDefinitions() {
    showsDefinitions_ = !showsDefinitions_;
    if (QWidget* rules = definitions()) rules->setVisible(showsDefinitions_);
    if (QAbstractButton* toggle = definitionsToggle()) toggle->setChecked(showsDefinitions_);
}

void WorkPeriodUsageView::rebuild() {
    content_ = usageContent(period_, showsAllApplications_);
    body_ = periodcard::replaceContent(*this, body_, [this](QWidget* body) { build(body); });
}

void WorkPeriodUsageView::build(QWidget* body) {
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(periodcard::cardMargins(26));
    column->setSpacing(22);

    auto* header = new QVBoxLayout;
    header->setSpacing(8);
    auto* title = new PeriodTextBlock(kit::font(17, QFont::DemiBold), Role::ink, 0, 0, body);
    title->setText(kUsageTitle);
    header->addWidget(title);
    auto* subtitle = new PeriodTextBlock(kit::font(13), Role::secondary, 0, 0, body);
    subtitle->setText(kUsageSubtitle);
    header->addWidget(subtitle);
    column->addLayout(header);

    if (content_.issue) {
        auto* issue = new QHBoxLayout;
        issue->setSpacing(6);
        issue->addWidget(new IssueSymbol(kit::font(13), body), 0, Qt::AlignTop);
        auto* text = new PeriodTextBlock(kit::font(13), Role::secondary, 0, 0, body);
        text->setObjectName("usageIssue");
        text->setText(*content_.issue);
        issue->addWidget(text, 1);
        column->addLayout(issue);
    }
    if (content_.state == WorkPeriodUsageContent::State::recorded) {
        buildRecorded(body, column);
    } else {
        auto* message = new PeriodTextBlock(kit::font(14), Role::secondary, 6, 0, body);
        message->setObjectName("usageMessage");
        message->setText(content_.message);
        column->addWidget(message);
    }

    auto* disclosure = new QVBoxLayout;
    disclosure->setSpacing(10);
    auto* toggle = new UsageDisclosure(body);
    toggle->setChecked(showsDefinitions_);
    connect(toggle, &QAbstractButton::clicked, this, [this] { toggleDefinitions(); });
    disclosure->addWidget(toggle, 0, Qt::AlignLeft);
    auto* rules = new PeriodTextBlock(kit::font(13), Role::secondary, 5, 0, body);
    rules->setObjectName("usageRules");
    rules->setText(kPeriodUsageRules);
    rules->setVisible(showsDefinitions_);
    disclosure->addWidget(rules);
    column->addLayout(disclosure);

    column->addStretch(1);
}

void WorkPeriodUsageView::buildRecorded(QWidget* parent, QVBoxLayout* column) {
    auto* recorded = new QVBoxLayout;
    recorded->setSpacing(24);

    auto* summary = new QVBoxLayout;
    summary->setSpacing(10);
    auto* headline = new PeriodTextBlock(kit::font(25, QFont::DemiBold), Role::ink, 0, 0, parent);
    headline->setObjectName("usageHeadline");
    headline->setText(content_.headline);
    summary->addWidget(headline);
    auto* line = new PeriodTextBlock(kit::font(13), Role::secondary, 0, 0, parent);
    line->setObjectName("usageSummary");
    line->setText(content_.summary);
    summary->addWidget(line);
    recorded->addLayout(summary);

    auto* timelines = new QVBoxLayout;
    timelines->setSpacing(14);
    for (const WorkPeriodUsageBar& bar : content_.bars) {
        auto* day = new QVBoxLayout;
        day->setSpacing(7);
        if (bar.label)
            day->addWidget(new UsageLine(*bar.label, kit::font(13), Role::secondary, parent), 0, Qt::AlignLeft);
        day->addWidget(new UsageBar(bar, parent));
        if (bar.showsAxis) day->addWidget(new UsageAxis(parent));
        timelines->addLayout(day);
    }
    timelines->addWidget(new UsageLegend(content_.legend, parent));
    recorded->addLayout(timelines);

    if (content_.applicationCount > 0) {
        recorded->addWidget(new kit::AmbrelDivider(0.55, 0, parent));
        auto* list = new QVBoxLayout;
        list->setSpacing(18);
        auto* head = new QHBoxLayout;
        head->addWidget(new UsageLine(kUsageApplicationsTitle, kit::font(15, QFont::DemiBold), Role::ink, parent), 0,
                        Qt::AlignVCenter);
        head->addStretch(1);
        head->addWidget(new UsageLine(kUsageApplicationsCaption, kit::font(13), Role::secondary, parent), 0,
                        Qt::AlignVCenter);
        list->addLayout(head);
        for (const WorkPeriodUsageApplicationRow& row : content_.applications)
            list->addWidget(applicationRow(row, parent));
        if (content_.toggleTitle) {
            auto* toggle = new UsageTextButton("usageApplicationsToggle", *content_.toggleTitle, parent);
            connect(toggle, &QAbstractButton::clicked, this, [this] { toggleApplications(); });
            list->addWidget(toggle, 0, Qt::AlignLeft);
        }
        recorded->addLayout(list);
    }
    column->addLayout(recorded);
}

void WorkPeriodUsageView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    periodcard::paintCard(p, *this, 16);
}

}  // namespace quenby::app
