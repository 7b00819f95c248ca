#include "QuenbyApp/period/views/WorkPeriodTrendView.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "QuenbyApp/period/AmbrelPeriodPresentation.h"
#include "QuenbyApp/period/PeriodCardContent.h"
#include "QuenbyApp/period/views/PeriodCardBase.h"
#include "QuenbyApp/window/kit/AmbrelKitStyle.h"

namespace quenby::app {

namespace {

using Role = WorkPeriodStyle::Role;

QString q(const std::string& s) {
    return QString::fromStdString(s);
}

// A bar of `height` standing on `bottom`, its two top corners rounded.
QPainterPath topRoundedBar(qreal left, qreal bottom, qreal width, qreal height) {
    QPainterPath path;
    if (height <= 0) return path;
    const qreal r = std::min({3.0, height, width / 2});
    const qreal top = bottom - height;
    path.moveTo(left, bottom);
    path.lineTo(left, top + r);
    path.quadTo(left, top, left + r, top);
    path.lineTo(left + width - r, top);
    path.quadTo(left + width, top, left + width, top + r);
    path.lineTo(left + width, bottom);
    path.closeSubpath();
    return path;
}

// The two legend entries: a 6-point dot and its text, 5 apart, 12 between entries.
class TrendLegend final : public QWidget {
public:
    explicit TrendLegend(QWidget* parent) : QWidget(parent) {
        setFont(kit::font(12));
        setFixedHeight(static_cast<int>(std::ceil(QFontMetricsF(font()).height())));
        setMinimumWidth(static_cast<int>(entryWidth("有进展") + 12 + entryWidth("已完成")) + 1);
        setAccessibleName("有进展，已完成");
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setFont(font());
        qreal x = 0;
        for (const auto& [text, role] :
             {std::pair{QString("有进展"), Role::accent}, {QString("已完成"), Role::positive}}) {
            p.setPen(Qt::NoPen);
            p.setBrush(periodColor(role, palette()));
            p.drawEllipse(QRectF(x, (height() - 6) / 2.0, 6, 6));
            p.setPen(periodColor(Role::secondary, palette()));
            p.drawText(QRectF(x + 11, 0, width(), height()), Qt::AlignLeft | Qt::AlignVCenter, text);
            x += entryWidth(text) + 12;
        }
    }

private:
    qreal entryWidth(const QString& text) const { return 6 + 5 + QFontMetricsF(font()).horizontalAdvance(text); }
};

// One day: its count, its two bars and its label, as one button.
class TrendDayColumn final : public periodcard::PeriodCardButton {
public:
    TrendDayColumn(const WorkPeriodTrendDay& day, QWidget* parent)
        : PeriodCardButton("trendDay-" + day.key, day.accessibilityLabel, day.accessibilityLabel, parent), day_(day) {
        setFont(kit::font(12));
        setText(q(day.dayLabel));
        setEnabled(day.available);
        if (!day.available) unsetCursor();
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override { return {34, columnHeight()}; }
    QSize minimumSizeHint() const override { return {30, columnHeight()}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF frame = rect();
        if (day_.selected) {
            p.setPen(Qt::NoPen);
            p.setBrush(periodColor(Role::accent, palette(), 0.09));
            p.drawRoundedRect(frame, 7, 7);
        }
        const qreal line = textHeight();
        p.setFont(font());
        p.setPen(periodColor(Role::secondary, palette()));
        p.drawText(QRectF(0, 6, width(), line), Qt::AlignHCenter | Qt::AlignVCenter, q(day_.count));
        const qreal barsBottom = 6 + line + 8 + 86;
        const qreal centre = width() / 2.0;
        p.setPen(Qt::NoPen);
        p.setBrush(periodColor(Role::accent, palette()));
        p.drawPath(topRoundedBar(centre - 2 - 11, barsBottom, 11, day_.progressHeight));
        p.setBrush(periodColor(Role::positive, palette()));
        p.drawPath(topRoundedBar(centre + 2, barsBottom, 11, day_.completedHeight));
        p.setPen(periodColor(Role::secondary, palette()));
        p.drawText(QRectF(0, barsBottom + 8, width(), line), Qt::AlignHCenter | Qt::AlignVCenter, text());
        paintFocus(p, 7);
    }

private:
    qreal textHeight() const { return std::ceil(QFontMetricsF(font()).height()); }
    int columnHeight() const { return static_cast<int>(6 + textHeight() + 8 + 86 + 8 + textHeight() + 6); }

    WorkPeriodTrendDay day_;
};

}  // namespace

WorkPeriodTrendView::WorkPeriodTrendView(AmbrelPeriodPresentation& period, QWidget* parent)
    : PeriodCardView(period, "periodTrendCard", 296, parent) {
    observe();
}

WorkPeriodTrendView::~WorkPeriodTrendView() = default;

bool WorkPeriodTrendView::takeContent() {
    return periodcard::takeChanged(shown_, trendContent(period_));
}

void WorkPeriodTrendView::build(QWidget* content, QVBoxLayout* column) {
    const WorkPeriodTrendContent& trend = *shown_;
    column->setContentsMargins(periodcard::cardMargins(24));
    column->setSpacing(18);

    auto* title = new PeriodTextBlock(kit::font(15, QFont::DemiBold), Role::ink, 0, 0, content);
    title->setText(trend.title);
    title->setObjectName("trendTitle");
    column->addWidget(title);
    column->addWidget(new TrendLegend(content));

    auto* days = new QHBoxLayout;
    days->setSpacing(5);
    for (const WorkPeriodTrendDay& day : trend.days) {
        auto* button = new TrendDayColumn(day, content);
        const std::string key = day.key;
        QObject::connect(button, &QAbstractButton::clicked, this, [this, key] { openTrendDay(period_, key); });
        days->addWidget(button, 1);
    }
    column->addLayout(days);

    auto* footer = new PeriodTextBlock(kit::font(12), Role::secondary, 0, 0, content);
    footer->setText("完成也属于进展 · — 记录不足 · 点一天查看");
    column->addWidget(footer);
}

}  // namespace quenby::app
