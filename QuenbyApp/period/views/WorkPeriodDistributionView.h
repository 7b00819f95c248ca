#pragma once

// The distribution card: where the period's progressed items stand at its end, as a ring and a legend.

#include <QWidget>

namespace quenby::app {

class AmbrelPeriodPresentation;

class WorkPeriodDistributionView final : public QWidget {
public:
    // `period` must outlive the view.
    WorkPeriodDistributionView(AmbrelPeriodPresentation& period, QWidget* parent = nullptr);
    ~WorkPeriodDistributionView() override;

private:
    AmbrelPeriodPresentation& period_;
};

}  // namespace quenby::app
