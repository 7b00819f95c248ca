#include "AmbrelKit/radar/CompletedWorkArchive.h"

#include <QAbstractButton>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "AmbrelKit/panel/AmbrelPanelAppearance.h"
#include "AmbrelKit/radar/ArchivedCompletedItemRow.h"
#include "AmbrelKit/radar/WorkRadarArchives.h"
#include "AmbrelKit/radar/WorkRadarStyle.h"

namespace ambrel {

namespace {

// The bar: chevron, box, "已完成", the count on a capsule.
class CompletedBar : public QAbstractButton {
public:
    explicit CompletedBar(QWidget* parent) : QAbstractButton(parent) {
        setCursor(Qt::PointingHandCursor);
        setFixedHeight(38);
    }
    void set(size_t count, bool expanded) {
        count_ = count;
        expanded_ = expanded;
        setAccessibleName(qs(WorkRadarArchives::completedBarAccessibleName(count, expanded)));
        update();
    }
    QSize sizeHint() const override { return {300, 38}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 13, 13);
        p.fillPath(shape, WorkRadarStyle::label(0.035));
        const QColor ink = WorkRadarStyle::label(0.8);
        const double mid = height() / 2.0;
        p.drawPixmap(QPointF(12, mid - 5), WorkRadarStyle::symbol(expanded_ ? "chevron.down" : "chevron.right", ink, 10));
        p.drawPixmap(QPointF(12 + 10 + 8, mid - 6), WorkRadarStyle::symbol("archivebox", ink, 12));
        p.setPen(ink);
        p.setFont(AmbrelPanelAppearance::font(11.5, QFont::DemiBold));
        p.drawText(QRectF(12 + 10 + 8 + 12 + 8, 0, 100, height()), Qt::AlignVCenter | Qt::AlignLeft,
                   QString::fromUtf8(WorkRadarArchives::completedTitle));
        const QString count = QString::number(count_);
        const QFont countFont = AmbrelPanelAppearance::font(10.5, QFont::DemiBold);
        const double w = QFontMetricsF(countFont).horizontalAdvance(count) + 14;
        const QRectF badge(width() - 12 - w, mid - 9, w, 18);
        QPainterPath capsule;
        capsule.addRoundedRect(badge, 9, 9);
        p.fillPath(capsule, WorkRadarStyle::secondary(0.09));
        p.setFont(countFont);
        p.drawText(badge, Qt::AlignCenter, count);
    }

private:
    size_t count_ = 0;
    bool expanded_ = false;
};

}  // namespace

CompletedWorkArchive::CompletedWorkArchive(AmbrelPanelActions& actions, QWidget* parent)
    : QWidget(parent), actions_(actions) {
    setObjectName(QStringLiteral("completed-work-archive"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    bar_ = new CompletedBar(this);
    layout->addWidget(bar_);
    list_ = new QWidget(this);
    auto* listLayout = new QVBoxLayout(list_);
    listLayout->setContentsMargins(0, 0, 0, 0);
    listLayout->setSpacing(8);
    layout->addWidget(list_);
    QObject::connect(bar_, &QAbstractButton::clicked, this, [this] { actions_.setCompletedArchiveExpanded(!expanded_); });
}

ArchivedCompletedItemRow* CompletedWorkArchive::row(const std::string& stableKey) const {
    const auto found = rows_.find(stableKey);
    return found == rows_.end() ? nullptr : found->second;
}

void CompletedWorkArchive::setInput(const WorkRadarInput& input, quenby::Timestamp now, const QTimeZone& zone,
                                    const QLocale& locale) {
    const auto& items = input.state.completedItems;
    expanded_ = input.state.isCompletedArchiveExpanded;
    static_cast<CompletedBar*>(bar_)->set(items.size(), expanded_);
    list_->setVisible(expanded_);
    std::map<std::string, ArchivedCompletedItemRow*> kept;
    for (const auto& item : items) {
        ArchivedCompletedItemRow* row = nullptr;
        if (auto found = rows_.find(item.id()); found != rows_.end()) {
            row = found->second;
            rows_.erase(found);
        } else {
            row = new ArchivedCompletedItemRow(actions_, list_);
        }
        row->setItem(item, input, now, zone, locale);
        list_->layout()->removeWidget(row);
        list_->layout()->addWidget(row);
        kept.emplace(item.id(), row);
    }
    for (auto& [key, gone] : rows_) WorkRadarStyle::retire(gone);
    rows_ = std::move(kept);
}

void CompletedWorkArchive::setScrolling(bool scrolling) {
    for (auto& [key, row] : rows_) row->setScrolling(scrolling);
}

}  // namespace ambrel
