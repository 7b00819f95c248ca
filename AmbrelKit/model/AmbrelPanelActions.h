#pragma once

// What the panel's views and its host may ask of the panel model. The views
// are built against this interface, so they can be tested with a recording
// fake instead of a model with stores.

namespace ambrel {

class AmbrelPanelActions {
public:
    virtual ~AmbrelPanelActions() = default;

    // Starts the model once: loads the stored state and runs the first refresh.
    virtual void start() = 0;
    // `force`: the user's explicit request ("刷新工作状态"); otherwise automatic.
    virtual void refreshActiveWork(bool force) = 0;
};

}  // namespace ambrel
