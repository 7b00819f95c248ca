#include "QuenbyApp/period/sheets/WorkPeriodActivityDetail.h"

#include "QuenbyApp/period/AmbrelPeriodPresentation.h"

namespace quenby::app {

WorkPeriodActivityDetail::WorkPeriodActivityDetail(AmbrelPeriodPresentation& period, WorkActivityReview::Row row,
                                                   PeriodSheetServices services, QWidget* parent)
    : QWidget(parent), period_(period), row_(std::move(row)), services_(std::move(services)) {}

WorkPeriodActivityDetail::~WorkPeriodActivityDetail() = default;

}  // namespace quenby::app
