#include "QuenbyApp/period/sheets/WorkPeriodItemHistory.h"

#include "QuenbyApp/period/AmbrelPeriodPresentation.h"

namespace quenby::app {

WorkPeriodItemHistory::WorkPeriodItemHistory(AmbrelPeriodPresentation& period, std::string itemID, Timestamp through,
                                             QWidget* parent)
    : QWidget(parent), period_(period), itemID_(std::move(itemID)), through_(through) {}

WorkPeriodItemHistory::~WorkPeriodItemHistory() = default;

}  // namespace quenby::app
