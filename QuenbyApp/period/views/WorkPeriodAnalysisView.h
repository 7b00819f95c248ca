#pragma once

// The analysis card of the statistics sheet: headline, insight, continuity line and findings.

#include "QuenbyApp/period/views/PeriodCardBase.h"

namespace quenby::app {

class WorkPeriodAnalysisView final : public periodcard::PeriodCardView {
public:
    // `period` must outlive the view.
    WorkPeriodAnalysisView(AmbrelPeriodPresentation& period, QWidget* parent = nullptr);
    ~WorkPeriodAnalysisView() override;

    // The finding rows, one button each, named "finding-<id>".
    QList<QWidget*> findingRows() const { return buttons("finding-"); }
    // The continuity line, whose counts are links.
    PeriodTextBlock* continuityLine() const { return continuity_; }

private:
    bool takeContent() override;
    void build(QWidget* content, QVBoxLayout* column) override;

    std::optional<WorkPeriodAnalysisContent> shown_;
    PeriodTextBlock* continuity_ = nullptr;
};

}  // namespace quenby::app
