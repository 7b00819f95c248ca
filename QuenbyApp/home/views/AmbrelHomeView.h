#pragma once

// The page of the main window's first destination: the day and week review
// of the home presentation, as its only child. Keeps no state of its own; a
// new view (calendar closed) is built on each visit.

#include <QWidget>

#include "QuenbyCore/foundation/Scheduler.h"

namespace quenby::app {

class AmbrelHomePresentation;
class AmbrelPeriodHomeView;

class AmbrelHomeView final : public QWidget {
public:
    // `model` and `main` must outlive the view.
    AmbrelHomeView(AmbrelHomePresentation& model, Scheduler& main, QWidget* parent = nullptr);
    ~AmbrelHomeView() override;

    // None while the presentation has no period review (the controller installs one first).
    AmbrelPeriodHomeView* periodPage() const { return periodPage_; }

private:
    AmbrelPeriodHomeView* periodPage_ = nullptr;
};

}  // namespace quenby::app
