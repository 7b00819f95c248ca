#include "QuenbyApp/period/views/WorkPeriodDistributionView.h"

#include "QuenbyApp/period/AmbrelPeriodPresentation.h"

// Placeholder: the view is being built.

namespace quenby::app {

WorkPeriodDistributionView::WorkPeriodDistributionView(AmbrelPeriodPresentation& period, QWidget* parent) : QWidget(parent), period_(period) {}
WorkPeriodDistributionView::~WorkPeriodDistributionView() = default;

}  // namespace quenby::app
