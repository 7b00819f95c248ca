#include "AmbrelKit/radar/WorkStatusPickerRows.h"

namespace ambrel {

WorkStatusPickerRows workStatusPickerRows(quenby::ActiveWorkItemStatus currentStatus, bool hasManualCorrection) {
    WorkStatusPickerRows rows;
    for (const auto status : quenby::selectableActiveWorkItemStatuses) {
        rows.entries.push_back({status, workItemStatusLook(status), status == currentStatus});
    }
    rows.showsRestore = hasManualCorrection;
    return rows;
}

}  // namespace ambrel
