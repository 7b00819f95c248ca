#include "QuenbyApp/period/views/WorkPeriodCalendar.h"

#include "QuenbyApp/period/AmbrelPeriodPresentation.h"

// Placeholder: the view is being built.

namespace quenby::app {

WorkPeriodCalendar::WorkPeriodCalendar(AmbrelPeriodPresentation& period, std::function<void()> onSelect, QWidget* parent) : QWidget(parent), period_(period), onSelect_(std::move(onSelect)) {}
WorkPeriodCalendar::~WorkPeriodCalendar() = default;

}  // namespace quenby::app
