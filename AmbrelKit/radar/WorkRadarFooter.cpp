#include "AmbrelKit/radar/WorkRadarFooter.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

#include "AmbrelKit/panel/AmbrelPanelAppearance.h"
#include "AmbrelKit/radar/WorkRadarControls.h"
#include "AmbrelKit/radar/WorkRadarStyle.h"

namespace ambrel {

WorkRadarFooter::WorkRadarFooter(AmbrelPanelActions& actions, quenby::Scheduler& main, QWidget* parent)
    : QWidget(parent), actions_(actions) {
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    row_ = new QWidget(this);
    outer->addWidget(row_);
    auto* layout = new QHBoxLayout(row_);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(7);
    symbol_ = new QLabel(row_);
    symbol_->setFixedSize(11, 11);
    // A long refresh error keeps to its one line.
    text_ = new WorkRadarTitleLabel(AmbrelPanelAppearance::font(10.5, QFont::Medium), 1, row_);
    undo_ = WorkRadarStyle::textButton(QString::fromUtf8(WorkRadarPresentation::undoTitle),
                                       AmbrelPanelAppearance::font(10.5, QFont::Medium), WorkRadarStyle::color(WorkRadarTone::accent),
                                       row_);
    layout->addWidget(symbol_);
    layout->addWidget(text_, 1);
    layout->addWidget(undo_);
    QObject::connect(undo_, &QAbstractButton::clicked, this, [this] { actions_.undoLastItemAction(); });
    change_ = new AmbrelSwapOverlay(main, this);
    setState(state_);
}

AmbrelSwapLook WorkRadarFooter::changeLook(bool undoRow, bool entering, double p, double height) {
    const double shown = entering ? p : 1 - p;
    return {shown, 1, QPointF(0, undoRow ? (1 - shown) * height : 0)};
}

void WorkRadarFooter::setState(const WorkRadarFooterState& state) {
    using Kind = WorkRadarFooterState::Kind;
    const bool swaps = state.kind != state_.kind && isVisible() && !reduceMotion_;
    QPixmap leaving;
    if (swaps) leaving = AmbrelSwapOverlay::picture(row_);
    state_ = state;
    const QColor ink = state.isError ? WorkRadarStyle::color(WorkRadarTone::risk) : WorkRadarStyle::label(0.8);
    symbol_->setPixmap(WorkRadarStyle::symbol(state.symbol, ink, 11));
    text_->setText(qs(state.text));
    text_->setColor(ink);
    undo_->setVisible(state.kind == Kind::undo);
    if (swaps) {
        const bool undoEnters = state.kind == Kind::undo;
        const double height = row_->height();
        change_->begin(std::move(leaving), row_->geometry(), row_, transitionDuration, AmbrelTimingCurve::easeOut(),
                       [undoEnters, height](bool entering, double p) {
                           return changeLook(entering == undoEnters, entering, p, height);
                       });
    }
}

}  // namespace ambrel
