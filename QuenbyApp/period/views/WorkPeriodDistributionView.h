#pragma once

// The distribution card: where the period's progressed items stand at its end, as a ring and a legend.

#include "QuenbyApp/period/views/PeriodCardBase.h"

namespace quenby::app {

class WorkPeriodDistributionView final : public periodcard::PeriodCardView {
public:
    // `period` must outlive the view.
    WorkPeriodDistributionView(AmbrelPeriodPresentation& period, QWidget* parent = nullptr);
    ~WorkPeriodDistributionView() override;

    // The legend rows, one button each, named "distributionRow-<status>".
    QList<QWidget*> legendRows() const { return buttons("distributionRow-"); }

private:
    bool takeContent() override;
    void build(QWidget* content, QVBoxLayout* column) override;

    std::optional<WorkPeriodDistributionContent> shown_;
};

}  // namespace quenby::app
