#pragma once

// The application's only handle on the floating panel. The panel lives in a
// Qt library; the model speaks to it through this port so that it stays free
// of widgets and can be tested with a recording fake.

#include <string>

namespace quenby::app {

class AmbrelSurfaceControl {
public:
    virtual ~AmbrelSurfaceControl() = default;
    // Takes the panel's single-instance lease (retrying while another process
    // holds it) and shows the capsule only when `showCapsule` is true.
    virtual void start(bool showCapsule, bool recommendationsEnabled) = 0;
    virtual void show() = 0;
    virtual void hide() = 0;
    // Opens the panel's work list, starting the panel first when needed.
    virtual void showWorkItems() = 0;
    virtual void setRecommendationsEnabled(bool enabled) = 0;
    virtual void showMarkerReceipt(const std::string& text, bool isError) = 0;
};

}  // namespace quenby::app
