#pragma once

// The trend card: seven days of progressed and completed items; a day opens that day.

#include "QuenbyApp/period/views/PeriodCardBase.h"

namespace quenby::app {

class WorkPeriodTrendView final : public periodcard::PeriodCardView {
public:
    // `period` must outlive the view.
    WorkPeriodTrendView(AmbrelPeriodPresentation& period, QWidget* parent = nullptr);
    ~WorkPeriodTrendView() override;

    // The day columns, one button each, named "trendDay-<key>".
    QList<QWidget*> dayButtons() const { return buttons("trendDay-"); }

private:
    bool takeContent() override;
    void build(QWidget* content, QVBoxLayout* column) override;

    std::optional<WorkPeriodTrendContent> shown_;
};

}  // namespace quenby::app
