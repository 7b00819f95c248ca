#include "QuenbyApp/period/sheets/WorkPeriodUsageView.h"

#include "QuenbyApp/period/AmbrelPeriodPresentation.h"

namespace quenby::app {

WorkPeriodUsageView::WorkPeriodUsageView(AmbrelPeriodPresentation& period, QWidget* parent)
    : QWidget(parent), period_(period) {}

WorkPeriodUsageView::~WorkPeriodUsageView() = default;

}  // namespace quenby::app
