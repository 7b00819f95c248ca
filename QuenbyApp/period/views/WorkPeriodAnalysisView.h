#pragma once

// The analysis card of the statistics sheet: headline, insight, continuity line and findings.

#include <QWidget>

namespace quenby::app {

class AmbrelPeriodPresentation;

class WorkPeriodAnalysisView final : public QWidget {
public:
    // `period` must outlive the view.
    WorkPeriodAnalysisView(AmbrelPeriodPresentation& period, QWidget* parent = nullptr);
    ~WorkPeriodAnalysisView() override;

private:
    AmbrelPeriodPresentation& period_;
};

}  // namespace quenby::app
