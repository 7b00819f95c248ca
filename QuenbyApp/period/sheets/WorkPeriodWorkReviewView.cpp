#include "QuenbyApp/period/sheets/WorkPeriodWorkReviewView.h"

#include "QuenbyApp/period/AmbrelPeriodPresentation.h"

namespace quenby::app {

WorkPeriodWorkReviewView::WorkPeriodWorkReviewView(AmbrelPeriodPresentation& period, QWidget* parent)
    : QWidget(parent), period_(period) {}

WorkPeriodWorkReviewView::~WorkPeriodWorkReviewView() = default;

}  // namespace quenby::app
