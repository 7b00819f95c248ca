#include "QuenbyApp/period/views/AmbrelCanvasView.h"

#include "QuenbyApp/period/AmbrelPeriodPresentation.h"

// Placeholder: the view is being built.

namespace quenby::app {

AmbrelCanvasView::AmbrelCanvasView(AmbrelPeriodPresentation& period, QWidget* parent) : QWidget(parent), period_(period) {}
AmbrelCanvasView::~AmbrelCanvasView() = default;

}  // namespace quenby::app
