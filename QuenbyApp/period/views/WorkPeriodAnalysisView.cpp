#include "QuenbyApp/period/views/WorkPeriodAnalysisView.h"

#include "QuenbyApp/period/AmbrelPeriodPresentation.h"

// Placeholder: the view is being built.

namespace quenby::app {

WorkPeriodAnalysisView::WorkPeriodAnalysisView(AmbrelPeriodPresentation& period, QWidget* parent) : QWidget(parent), period_(period) {}
WorkPeriodAnalysisView::~WorkPeriodAnalysisView() = default;

}  // namespace quenby::app
