#include "QuenbyApp/period/views/WorkPeriodTrendView.h"

#include "QuenbyApp/period/AmbrelPeriodPresentation.h"

// Placeholder: the view is being built.

namespace quenby::app {

WorkPeriodTrendView::WorkPeriodTrendView(AmbrelPeriodPresentation& period, QWidget* parent) : QWidget(parent), period_(period) {}
WorkPeriodTrendView::~WorkPeriodTrendView() = default;

}  // namespace quenby::app
