#pragma once

// The trend card: seven days of progressed and completed items; a day opens that day.

#include <QWidget>

namespace quenby::app {

class AmbrelPeriodPresentation;

class WorkPeriodTrendView final : public QWidget {
public:
    // `period` must outlive the view.
    WorkPeriodTrendView(AmbrelPeriodPresentation& period, QWidget* parent = nullptr);
    ~WorkPeriodTrendView() override;

private:
    AmbrelPeriodPresentation& period_;
};

}  // namespace quenby::app
