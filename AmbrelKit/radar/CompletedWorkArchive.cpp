#include "AmbrelKit/radar/CompletedWorkArchive.h"

#include <QAbstractButton>
#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "AmbrelKit/panel/AmbrelPanelAppearance.h"
#include "AmbrelKit/radar/ArchivedCompletedItemRow.h"
#include "AmbrelKit/radar/WorkRadarArchives.h"
#include "AmbrelKit/radar/WorkRadarListMotion.h"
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
        setAccessibleName(qs(WorkRadarArchives::completedBarAccessibleName(count, expanded)));
        update();
    }
    // The chevron turns with the opening: 0 points right, 1 points down.
    void setOpenness(double openness) {
        openness_ = openness;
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
        p.save();
        p.translate(12 + 5, mid);
        p.rotate(90 * openness_);
        p.drawPixmap(QPointF(-5, -5), WorkRadarStyle::symbol("chevron.right", ink, 10));
        p.restore();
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
    double openness_ = 0;
};

}  // namespace

CompletedWorkArchive::CompletedWorkArchive(AmbrelPanelActions& actions, quenby::Scheduler& main, QWidget* parent)
    : QWidget(parent), actions_(actions), openness_(main, 0, [this] { showOpenness(); }) {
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
    // Squeezed while it opens: the entries are cut at the bottom, not crushed.
    listLayout->setSizeConstraint(QLayout::SetNoConstraint);
    entryMotion_ = std::make_unique<WorkRadarListMotion>(main, list_, true);
    showOpenness();
    QObject::connect(bar_, &QAbstractButton::clicked, this, [this] { actions_.setCompletedArchiveExpanded(!expanded_); });
}

CompletedWorkArchive::~CompletedWorkArchive() = default;

ArchivedCompletedItemRow* CompletedWorkArchive::row(const std::string& stableKey) const {
    const auto found = rows_.find(stableKey);
    return found == rows_.end() ? nullptr : found->second;
}

void CompletedWorkArchive::setInput(const WorkRadarInput& input, quenby::Timestamp now, const QTimeZone& zone,
                                    const QLocale& locale) {
    const auto& items = input.state.completedItems;
    const bool expanded = input.state.isCompletedArchiveExpanded;
    static_cast<CompletedBar*>(bar_)->set(items.size(), expanded);
    const auto keyed = [this] {
        WorkRadarListMotion::Rows out;
        for (const auto& [key, row] : rows_) out.emplace_back(key, row);
        return out;
    };
    // Entries come and go with a move only while the archive stays open.
    const bool movesEntries = expanded && expanded_ && openness_.value() >= 1;
    if (movesEntries) entryMotion_->capture(keyed());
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
        row->show();  // now, so it can move in
        kept.emplace(item.id(), row);
    }
    for (auto& [key, gone] : rows_) {
        if (movesEntries) entryMotion_->leave(gone);
        WorkRadarStyle::retire(gone);
    }
    rows_ = std::move(kept);
    if (movesEntries) entryMotion_->play(keyed(), WorkRadarListMotion::durationFor(input.state.listChange));

    // The first value and a hidden archive open or close at once.
    const bool animated = hasInput_ && !reduceMotion_ && isVisible();
    if (expanded != expanded_ || !hasInput_) {
        expanded_ = expanded;
        if (animated)
            openness_.animate(expanded ? 1 : 0, toggleDuration, AmbrelTimingCurve::easeInEaseOut());
        else
            openness_.set(expanded ? 1 : 0);
    }
    hasInput_ = true;
    showOpenness();
}

void CompletedWorkArchive::setReduceMotion(bool reduce) {
    reduceMotion_ = reduce;
    entryMotion_->setReduceMotion(reduce);
}

void CompletedWorkArchive::showOpenness() {
    const double open = openness_.value();
    static_cast<CompletedBar*>(bar_)->setOpenness(open);
    // Faded only while between, so the open list draws directly.
    if (open > 0 && open < 1) {
        if (!list_->graphicsEffect()) list_->setGraphicsEffect(new QGraphicsOpacityEffect(list_));
        static_cast<QGraphicsOpacityEffect*>(list_->graphicsEffect())->setOpacity(open);
    } else if (list_->graphicsEffect()) {
        list_->setGraphicsEffect(nullptr);
    }
    list_->setVisible(open > 0);
    // Open: the entries' own height; between: a part of it, growing from the top.
    list_->setMaximumHeight(open >= 1 ? QWIDGETSIZE_MAX : qRound(open * list_->layout()->sizeHint().height()));
}

void CompletedWorkArchive::setScrolling(bool scrolling) {
    for (auto& [key, row] : rows_) row->setScrolling(scrolling);
}

}  // namespace ambrel
