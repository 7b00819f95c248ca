#pragma once

// The review's detail sheet: a window-modal dialog over the main window that
// shows the period's current sheet, with a back button while there is a trail
// and a close button. Rebuilds its column on each change of the sheet and
// closes when the sheet goes away. Main thread only.

#include <QDialog>

#include <cstdint>

#include "QuenbyApp/period/PeriodSheetServices.h"

namespace quenby::app {

class AmbrelHomePresentation;
class AmbrelPeriodPresentation;

class AmbrelPeriodSheet final : public QDialog {
public:
    static constexpr int kWidth = 650;
    static constexpr int kHeight = 640;

    // `home` and `period` must outlive the sheet.
    AmbrelPeriodSheet(AmbrelHomePresentation& home, AmbrelPeriodPresentation& period, PeriodSheetServices services,
                      QWidget* parent = nullptr);
    ~AmbrelPeriodSheet() override;

private:
    AmbrelHomePresentation& home_;
    AmbrelPeriodPresentation& period_;
    PeriodSheetServices services_;
    uint64_t observer_ = 0;
};

}  // namespace quenby::app
