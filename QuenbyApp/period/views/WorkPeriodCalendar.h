#pragma once

// The month grid of the date popover: days with saved history marked, the selection highlighted; a day selects it.

#include <QWidget>

#include <functional>

namespace quenby::app {

class AmbrelPeriodPresentation;

class WorkPeriodCalendar final : public QWidget {
public:
    // `period` must outlive the view.
    WorkPeriodCalendar(AmbrelPeriodPresentation& period, std::function<void()> onSelect, QWidget* parent = nullptr);
    ~WorkPeriodCalendar() override;

private:
    AmbrelPeriodPresentation& period_;
    std::function<void()> onSelect_;
};

}  // namespace quenby::app
