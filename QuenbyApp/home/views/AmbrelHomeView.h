#pragma once

// The page of the main window's first destination: the day and week review
// of the home presentation, as its only child. Keeps no state of its own; a
// new view (calendar closed) is built on each visit.

#include <QPointer>
#include <QWidget>

#include "QuenbyApp/period/PeriodSheetServices.h"
#include "QuenbyApp/period/sheets/AmbrelPeriodSheet.h"
#include "QuenbyCore/foundation/Scheduler.h"

namespace quenby::app {

class AmbrelHomePresentation;
class AmbrelPeriodHomeView;

class AmbrelHomeView final : public QWidget {
public:
    // `model` and `main` must outlive the view. The review's detail sheets
    // open memory files and work contexts through `sheets`.
    AmbrelHomeView(AmbrelHomePresentation& model, Scheduler& main, PeriodSheetServices sheets = {},
                   QWidget* parent = nullptr);
    ~AmbrelHomeView() override;

    // None while the presentation has no period review (the controller installs one first).
    AmbrelPeriodHomeView* periodPage() const { return periodPage_; }
    // The review's detail sheet while one is up.
    AmbrelPeriodSheet* periodSheet() const { return sheet_; }

private:
    AmbrelPeriodHomeView* periodPage_ = nullptr;
    QPointer<AmbrelPeriodSheet> sheet_;
};

}  // namespace quenby::app
