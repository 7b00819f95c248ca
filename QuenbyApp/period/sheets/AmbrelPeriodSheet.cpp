#include "QuenbyApp/period/sheets/AmbrelPeriodSheet.h"

#include "QuenbyApp/home/AmbrelHomePresentation.h"
#include "QuenbyApp/period/AmbrelPeriodPresentation.h"

namespace quenby::app {

AmbrelPeriodSheet::AmbrelPeriodSheet(AmbrelHomePresentation& home, AmbrelPeriodPresentation& period,
                                     PeriodSheetServices services, QWidget* parent)
    : QDialog(parent), home_(home), period_(period), services_(std::move(services)) {}

AmbrelPeriodSheet::~AmbrelPeriodSheet() = default;

}  // namespace quenby::app
