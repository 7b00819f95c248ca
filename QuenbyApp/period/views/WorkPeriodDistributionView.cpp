#include "QuenbyApp/period/views/WorkPeriodDistributionView.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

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

constexpr qreal kRingDiameter = 106;
constexpr qreal kRingLine = 13;

// The ring: the track, the segments from the top clockwise with flat ends,
// and the total in the centre. Without segments, only the track.
class DistributionRing final : public QWidget {
public:
    DistributionRing(WorkPeriodDistributionContent content, bool withCentre, qreal margin, QWidget* parent)
        : QWidget(parent), content(std::move(content)), withCentre_(withCentre), margin_(margin) {
        const int side = static_cast<int>(kRingDiameter + 2 * margin);
        setFixedSize(side, side);
        setAccessibleName(withCentre ? QString("%1 有进展").arg(content.total) : QString());
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF circle(margin_, margin_, kRingDiameter, kRingDiameter);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(periodColor(Role::inset, palette()), kRingLine, Qt::SolidLine, Qt::FlatCap));
        p.drawEllipse(circle);
        for (const WorkPeriodRingSegment& segment : content.segments) {
            if (segment.to <= segment.from) continue;
            p.setPen(QPen(periodColor(WorkPeriodStyle::statusColor(segment.id), palette()), kRingLine, Qt::SolidLine,
                          Qt::FlatCap));
            // Qt's angles run counter-clockwise from three o'clock, in sixteenths of a degree.
            const int start = static_cast<int>(std::lround((90 - segment.from * 360) * 16));
            const int span = -static_cast<int>(std::lround((segment.to - segment.from) * 360 * 16));
            p.drawArc(circle, start, span);
        }
        if (!withCentre_) return;
        const QFont totalFont = kit::font(24, QFont::DemiBold);
        const QFont labelFont = kit::font(12);
        const qreal totalHeight = QFontMetricsF(totalFont).height();
        const qreal labelHeight = QFontMetricsF(labelFont).height();
        const qreal top = circle.center().y() - (totalHeight + 4 + labelHeight) / 2;
        p.setFont(totalFont);
        p.setPen(periodColor(Role::ink, palette()));
        p.drawText(QRectF(circle.left(), top, circle.width(), totalHeight), Qt::AlignCenter,
                   QString::number(content.total));
        p.setFont(labelFont);
        p.setPen(periodColor(Role::secondary, palette()));
        p.drawText(QRectF(circle.left(), top + totalHeight + 4, circle.width(), labelHeight), Qt::AlignCenter,
                   "有进展");
    }

private:
    WorkPeriodDistributionContent content;
    bool withCentre_;
    qreal margin_;
};

// One state of the legend: dot, title, the count at the far end; the whole row is the button.
class DistributionLegendRow final : public periodcard::PeriodCardButton {
public:
    DistributionLegendRow(const WorkPeriodLegendRow& row, QWidget* parent)
        : PeriodCardButton("distributionRow-" + row.id, row.title + " " + row.count, row.title + " " + row.count,
                           parent),
          row_(row) {
        setFont(kit::font(13));
        setText(q(row.title));
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override {
        const QFontMetricsF metrics(font());
        return {static_cast<int>(std::ceil(7 + 8 + metrics.horizontalAdvance(text()) + 8 + countWidth())),
                static_cast<int>(std::ceil(metrics.height()))};
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(periodColor(row_.role, palette()));
        p.drawEllipse(QRectF(0, (height() - 7) / 2.0, 7, 7));
        const qreal count = countWidth();
        p.setFont(font());
        p.setPen(periodColor(Role::ink, palette(), underMouse() ? 0.75 : 1));
        p.drawText(QRectF(15, 0, width() - 15 - 8 - count, height()), Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetricsF(font()).elidedText(text(), Qt::ElideRight, width() - 15 - 8 - count));
        p.setFont(countFont());
        p.drawText(QRectF(width() - count, 0, count, height()), Qt::AlignRight | Qt::AlignVCenter, q(row_.count));
        paintFocus(p, 4);
    }

private:
    QFont countFont() const { return kit::font(13, QFont::DemiBold); }
    qreal countWidth() const { return QFontMetricsF(countFont()).horizontalAdvance(q(row_.count)); }

    WorkPeriodLegendRow row_;
};

}  // namespace

WorkPeriodDistributionView::WorkPeriodDistributionView(AmbrelPeriodPresentation& period, QWidget* parent)
    : PeriodCardView(period, "periodDistributionCard", 296, parent) {
    observe();
}

WorkPeriodDistributionView::~WorkPeriodDistributionView() = default;

bool WorkPeriodDistributionView::takeContent() {
    return periodcard::takeChanged(shown_, distributionContent(period_));
}

void WorkPeriodDistributionView::build(QWidget* content, QVBoxLayout* column) {
    WorkPeriodDistributionContent distribution = *shown_;
    column->setContentsMargins(periodcard::cardMargins(24));
    column->setSpacing(18);

    auto* title = new PeriodTextBlock(kit::font(15, QFont::DemiBold), Role::ink, 0, 0, content);
    title->setText(distribution.title);
    title->setObjectName("distributionTitle");
    column->addWidget(title);

    auto* body = new QHBoxLayout;
    if (distribution.legend.empty()) {
        body->setSpacing(18);
        body->addWidget(new DistributionRing({}, false, kRingLine / 2, content), 0, Qt::AlignVCenter);
        auto* empty = new PeriodTextBlock(kit::font(14), Role::secondary, 5, 0, content);
        empty->setObjectName("distributionEmpty");
        empty->setText("还没有足够的进展记录\n可展示状态分布。");
        body->addWidget(empty, 1, Qt::AlignVCenter);
    } else {
        body->setSpacing(22);
        const std::vector<WorkPeriodLegendRow> rows = distribution.legend;
        body->addWidget(new DistributionRing(std::move(distribution), true, 7, content), 0, Qt::AlignVCenter);
        auto* legend = new QVBoxLayout;
        legend->setSpacing(12);
        for (const WorkPeriodLegendRow& row : rows) {
            auto* button = new DistributionLegendRow(row, content);
            const std::string id = row.id;
            QObject::connect(button, &QAbstractButton::clicked, this,
                             [this, id] { openDistributionSheet(period_, id); });
            legend->addWidget(button);
        }
        body->addLayout(legend, 1);
        body->setAlignment(legend, Qt::AlignVCenter);
    }
    column->addLayout(body);

    auto* footer = new PeriodTextBlock(kit::font(12), Role::secondary, 0, 0, content);
    footer->setText("本期有进展事项的期末状态 · 点一个状态查看");
    column->addWidget(footer);
}

}  // namespace quenby::app
