#include "QuenbyApp/period/sheets/AmbrelPeriodSheet.h"

#include <QAbstractButton>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <cmath>
#include <utility>

#include "QuenbyApp/period/sheets/PeriodSheetParts.h"
#include "QuenbyApp/period/sheets/WorkPeriodActivityDetail.h"
#include "QuenbyApp/period/sheets/WorkPeriodItemHistory.h"
#include "QuenbyApp/period/sheets/WorkPeriodUsageView.h"
#include "QuenbyApp/period/sheets/WorkPeriodWorkReviewView.h"
#include "QuenbyApp/period/views/PeriodCardBase.h"
#include "QuenbyApp/period/views/WorkPeriodAnalysisView.h"
#include "QuenbyApp/period/views/WorkPeriodDistributionView.h"
#include "QuenbyApp/period/views/WorkPeriodTrendView.h"
#include "QuenbyApp/window/kit/AmbrelKitStyle.h"
#include "QuenbyApp/window/kit/AmbrelSheetParts.h"

namespace quenby::app {

namespace {

using Role = WorkPeriodStyle::Role;
using Hosted = PeriodSheetHosted;

constexpr int kSymbolPixels = 13;
constexpr int kSymbolGap = 5;

// A title bar button: an optional symbol before an optional text, 13 pixels, secondary.
class BarButton final : public periodcard::PeriodCardButton {
public:
    BarButton(const char* name, const char* symbol, const QString& title, const QString& accessibleName,
              QWidget* parent)
        : PeriodCardButton(name, accessibleName.toStdString(), "", parent), symbol_(symbol) {
        setText(title);
        setFont(kit::font(13));
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override {
        const QFontMetricsF metrics(font());
        qreal width = kSymbolPixels + 4;
        if (!text().isEmpty()) width += kSymbolGap + metrics.horizontalAdvance(text());
        return {static_cast<int>(std::ceil(width)), static_cast<int>(std::ceil(std::max<qreal>(metrics.height(), 18)))};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        if (isDown()) p.setOpacity(0.6);
        const QColor color = periodColor(Role::secondary, palette());
        const QPixmap pixmap = kit::symbolPixmap(symbol_, color, kSymbolPixels, devicePixelRatioF());
        p.drawPixmap(QPointF(2, (height() - kSymbolPixels) / 2.0), pixmap);
        if (!text().isEmpty()) {
            p.setPen(color);
            p.drawText(QRectF(2 + kSymbolPixels + kSymbolGap, 0, width(), height()), Qt::AlignLeft | Qt::AlignVCenter,
                       text());
        }
        p.setOpacity(1);
        paintFocus(p, 4);
    }

private:
    std::string symbol_;
};

}  // namespace

AmbrelPeriodSheet::AmbrelPeriodSheet(AmbrelPeriodPresentation& period, PeriodSheetServices services, QWidget* parent)
    : QDialog(parent), period_(period), services_(std::move(services)), follower_(period, [this] { refresh(); }) {
    setObjectName("periodSheet");
    setFixedSize(kWidth, kHeight);
    setFont(kit::font(13));
    QVBoxLayout* column = kit::sheetColumn(this);
    QWidget* ground = column->parentWidget();

    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(27, 23, 27, 12);
    bar->setSpacing(0);
    back_ = new BarButton("periodSheetBack", "chevron.left", kPeriodSheetBack, kPeriodSheetBack, ground);
    connect(back_, &QAbstractButton::clicked, this, [this] { period_.back(); });
    bar->addWidget(back_);
    bar->addStretch(1);
    close_ = new BarButton("periodSheetClose", "xmark", QString(), kPeriodSheetCloseName, ground);
    connect(close_, &QAbstractButton::clicked, this, [this] { reject(); });
    bar->addWidget(close_);
    column->addLayout(bar);

    scroll_ = new QScrollArea(ground);
    scroll_->setObjectName("periodSheetScroll");
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    // Every text wraps: the column never scrolls sideways.
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll_->viewport()->setAutoFillBackground(false);
    column->addWidget(scroll_, 1);

    refresh();
}

AmbrelPeriodSheet::~AmbrelPeriodSheet() = default;

QWidget* AmbrelPeriodSheet::hostedView(PeriodSheetHosted hosted) const {
    for (size_t i = 0; i < blockWidgets_.size() && i < content_.blocks.size(); ++i) {
        const PeriodSheetBlock& block = content_.blocks[i];
        if (block.kind == PeriodSheetBlock::Kind::hosted && block.hosted == hosted) return blockWidgets_[i];
    }
    return nullptr;
}

void AmbrelPeriodSheet::reject() {
    if (period_.sheet() || !period_.sheetHistory().empty()) period_.closeSheets();
    // Closing the sheets already closed the dialog through the observer.
    if (isVisible()) QDialog::reject();
}

void AmbrelPeriodSheet::refresh() {
    if (!period_.sheet()) {
        if (isVisible()) accept();
        return;
    }
    PeriodSheetContent content = periodSheetContent(period_);
    const bool sheetChanged = period_.sheet() != shownSheet_;
    const bool firstShow = !shownSheet_.has_value();
    back_->setVisible(content.showsBack);
    if (!sheetChanged && column_ && sameBlockKinds(content)) {
        // The same sheet: only the blocks that draw differently are replaced,
        // so a tick keeps the scroll position, the focus and a press in progress.
        updateBlocks(std::move(content));
        return;
    }
    content_ = std::move(content);
    shownSheet_ = period_.sheet();
    rebuild();
    if (sheetChanged && !firstShow) scroll_->verticalScrollBar()->setValue(0);
}

bool AmbrelPeriodSheet::sameBlockKinds(const PeriodSheetContent& next) const {
    if (next.blocks.size() != content_.blocks.size() || blockWidgets_.size() != content_.blocks.size()) return false;
    for (size_t i = 0; i < next.blocks.size(); ++i) {
        if (next.blocks[i].kind != content_.blocks[i].kind) return false;
    }
    return true;
}

void AmbrelPeriodSheet::updateBlocks(PeriodSheetContent next) {
    const std::vector<PeriodSheetBlock> before = std::exchange(content_.blocks, std::move(next.blocks));
    content_.showsBack = next.showsBack;
    for (size_t i = 0; i < content_.blocks.size(); ++i) {
        if (periodSheetBlockLooksSame(before[i], content_.blocks[i])) continue;
        QWidget* old = blockWidgets_[i];
        QWidget* widget = blockWidget(i);
        delete column_->layout()->replaceWidget(old, widget);  // the old widget's layout item
        blockWidgets_[i] = widget;
        widget->show();
        // It may hold the row being clicked: it goes at the next turn of the loop.
        old->hide();
        old->setParent(this);
        old->deleteLater();
    }
}

QWidget* AmbrelPeriodSheet::blockWidget(size_t index) {
    const PeriodSheetBlock& block = content_.blocks[index];
    if (block.kind == PeriodSheetBlock::Kind::hosted) return hostedWidget(block, column_);
    // Where a row leads is read at the click: it moves with the clock while the row stays.
    return periodsheet::block(block, column_, [this, index] {
        if (index < content_.blocks.size() && content_.blocks[index].opens)
            period_.show(*content_.blocks[index].opens, true);
    });
}

QWidget* AmbrelPeriodSheet::hostedWidget(const PeriodSheetBlock& block, QWidget* parent) {
    switch (block.hosted) {
        case Hosted::itemHistory: return new WorkPeriodItemHistory(period_, block.id, block.through, parent);
        case Hosted::activityDetail:
            return new WorkPeriodActivityDetail(period_, block.row.value_or(WorkActivityReview::Row{}), services_,
                                                parent);
        case Hosted::usage: return new WorkPeriodUsageView(period_, parent);
        case Hosted::workReview: return new WorkPeriodWorkReviewView(period_, parent);
        case Hosted::trend: return new WorkPeriodTrendView(period_, parent);
        case Hosted::distribution: return new WorkPeriodDistributionView(period_, parent);
        case Hosted::analysis: return new WorkPeriodAnalysisView(period_, parent);
    }
    return new QWidget(parent);
}

void AmbrelPeriodSheet::rebuild() {
    // The old column may hold the row being clicked, and its views are told of
    // this same change: it goes at the next turn of the loop, or with the
    // sheet, whichever comes first.
    if (QWidget* old = scroll_->takeWidget()) {
        old->hide();
        old->setParent(this);
        old->deleteLater();
    }
    blockWidgets_.clear();
    column_ = new QWidget;
    column_->setObjectName("periodSheetColumn");
    column_->setAutoFillBackground(false);
    auto* layout = new QVBoxLayout(column_);
    layout->setContentsMargins(30, 0, 30, 30);
    layout->setSpacing(24);
    for (size_t i = 0; i < content_.blocks.size(); ++i) {
        const PeriodSheetBlock& block = content_.blocks[i];
        QWidget* widget = blockWidget(i);
        blockWidgets_.push_back(widget);
        if (block.kind == PeriodSheetBlock::Kind::link)
            layout->addWidget(widget, 0, Qt::AlignLeft);
        else
            layout->addWidget(widget);
    }
    layout->addStretch(1);
    scroll_->setWidget(column_);
    column_->setAutoFillBackground(false);  // setWidget turns it on
}

}  // namespace quenby::app
