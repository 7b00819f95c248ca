#include "QuenbyApp/home/views/AmbrelHomeView.h"

#include <QVBoxLayout>

#include "QuenbyApp/home/AmbrelHomePresentation.h"
#include "QuenbyApp/period/views/AmbrelPeriodHomeView.h"

namespace quenby::app {

AmbrelHomeView::AmbrelHomeView(AmbrelHomePresentation& model, Scheduler& main, PeriodSheetServices sheets,
                               QWidget* parent)
    : QWidget(parent) {
    (void)sheets;  // the sheet host comes next
    setObjectName("homePage");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The controller installs the review before any view sees the
    // presentation; without one the page stays empty.
    if (AmbrelPeriodPresentation* period = model.period()) {
        periodPage_ = new AmbrelPeriodHomeView(model, *period, main, this);
        column->addWidget(periodPage_);
    }
}

AmbrelHomeView::~AmbrelHomeView() = default;

}  // namespace quenby::app
