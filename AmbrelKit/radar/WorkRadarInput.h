#pragma once

// Everything the radar's views draw, as one value the host fills from the
// panel model on each change: the panel state, the user's decisions and the
// radar's two lists (which depend on the items the radar holds open). Also
// the reads over it that rows and archives share.

#include <string>
#include <vector>

#include "AmbrelKit/model/AmbrelPanelState.h"
#include "QuenbyCore/activework/model/ActiveWorkItem.h"
#include "QuenbyCore/activework/model/AmbrelPresentationState.h"

namespace ambrel {

class AmbrelPrototypeModel;

struct WorkRadarInput {
    // What `model` publishes now.
    static WorkRadarInput of(const AmbrelPrototypeModel& model);

    AmbrelPanelState state;
    quenby::AmbrelPresentationState presentation;
    std::vector<quenby::ActiveWorkItem> radarItems;    // the rows
    std::vector<quenby::ActiveWorkItem> shelvedItems;  // the shelved archive

    // The items grouped under `item`: the organisation items and the completed
    // items no longer among them, projected with the user's decisions, in
    // that order.
    std::vector<quenby::ActiveWorkItem> groupedItems(const quenby::ActiveWorkItem& item) const;
    // A step gone from the list that the user completed.
    bool isCompletedStep(const quenby::ActiveWorkItem& step) const;
    bool hasStatusCorrection(const quenby::ActiveWorkItem& item) const;
};

}  // namespace ambrel
