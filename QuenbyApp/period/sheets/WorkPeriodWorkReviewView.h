#pragma once

// What was done in the shown period and how far each piece of work got: one
// row per reviewed piece of work, paged, with the review's issues and the
// links to the usage and definitions sheets. Redraws on each change of the
// period state. Main thread only.

#include <QWidget>

#include <cstdint>

namespace quenby::app {

class AmbrelPeriodPresentation;

class WorkPeriodWorkReviewView final : public QWidget {
public:
    // `period` must outlive the view.
    explicit WorkPeriodWorkReviewView(AmbrelPeriodPresentation& period, QWidget* parent = nullptr);
    ~WorkPeriodWorkReviewView() override;

private:
    AmbrelPeriodPresentation& period_;
    uint64_t observer_ = 0;
};

}  // namespace quenby::app
