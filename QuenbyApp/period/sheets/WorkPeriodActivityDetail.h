#pragma once

// One row of the period's work review: its attributed time, its linked item
// and every activity behind it, each with a way back to its memory file, and
// the item's history and work context. Main thread only.

#include <QWidget>

#include "QuenbyApp/period/PeriodSheetServices.h"
#include "QuenbyCore/activework/review/WorkActivityReview.h"

namespace quenby::app {

class AmbrelPeriodPresentation;

class WorkPeriodActivityDetail final : public QWidget {
public:
    // `period` must outlive the view.
    WorkPeriodActivityDetail(AmbrelPeriodPresentation& period, WorkActivityReview::Row row,
                             PeriodSheetServices services, QWidget* parent = nullptr);
    ~WorkPeriodActivityDetail() override;

private:
    AmbrelPeriodPresentation& period_;
    WorkActivityReview::Row row_;
    PeriodSheetServices services_;
};

}  // namespace quenby::app
