#include "AmbrelKit/radar/WorkRadarFooter.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

#include "AmbrelKit/panel/AmbrelPanelAppearance.h"
#include "AmbrelKit/radar/WorkRadarStyle.h"

namespace ambrel {

WorkRadarFooter::WorkRadarFooter(AmbrelPanelActions& actions, QWidget* parent) : QWidget(parent), actions_(actions) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(7);
    symbol_ = new QLabel(this);
    symbol_->setFixedSize(11, 11);
    text_ = WorkRadarStyle::plainLabel(QString(), AmbrelPanelAppearance::font(10.5, QFont::Medium), WorkRadarStyle::label(0.8), this);
    undo_ = WorkRadarStyle::textButton(QString::fromUtf8(WorkRadarPresentation::undoTitle),
                                       AmbrelPanelAppearance::font(10.5, QFont::Medium), WorkRadarStyle::color(WorkRadarTone::accent),
                                       this);
    layout->addWidget(symbol_);
    layout->addWidget(text_, 1);
    layout->addWidget(undo_);
    QObject::connect(undo_, &QAbstractButton::clicked, this, [this] { actions_.undoLastItemAction(); });
    setState(state_);
}

void WorkRadarFooter::setState(const WorkRadarFooterState& state) {
    state_ = state;
    const QColor ink = state.isError ? WorkRadarStyle::color(WorkRadarTone::risk) : WorkRadarStyle::label(0.8);
    symbol_->setPixmap(WorkRadarStyle::symbol(state.symbol, ink, 11));
    text_->setText(qs(state.text));
    QPalette p = text_->palette();
    p.setColor(QPalette::WindowText, ink);
    text_->setPalette(p);
    undo_->setVisible(state.kind == WorkRadarFooterState::Kind::undo);
}

}  // namespace ambrel
