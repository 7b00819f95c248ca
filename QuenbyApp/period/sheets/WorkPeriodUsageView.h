#pragma once

// How the shown period's foreground time was recorded: the summary, one bar
// per day, the legend, the applications by time and the counting rules.
// Redraws on each change of the period state. Main thread only.

#include <QWidget>

#include <cstdint>

namespace quenby::app {

class AmbrelPeriodPresentation;

class WorkPeriodUsageView final : public QWidget {
public:
    // `period` must outlive the view.
    explicit WorkPeriodUsageView(AmbrelPeriodPresentation& period, QWidget* parent = nullptr);
    ~WorkPeriodUsageView() override;

private:
    AmbrelPeriodPresentation& period_;
    uint64_t observer_ = 0;
};

}  // namespace quenby::app
