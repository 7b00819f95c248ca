#pragma once

// The model's panel port over the floating panel's host.

#include "AmbrelKit/window/AmbrelSurfaceHost.h"
#include "QuenbyApp/shell/AmbrelSurfaceControl.h"

namespace quenby::app {

class AmbrelSurfaceBridge final : public AmbrelSurfaceControl {
public:
    explicit AmbrelSurfaceBridge(ambrel::AmbrelSurfaceHost& host) : host_(host) {}

    void start(bool showCapsule, bool recommendationsEnabled) override {
        host_.start(showCapsule, recommendationsEnabled);
    }
    void show() override { host_.show(); }
    void hide() override { host_.hide(); }
    void showWorkItems() override { host_.showWorkItems(); }
    void setRecommendationsEnabled(bool enabled) override { host_.setRecommendationsEnabled(enabled); }
    void showMarkerReceipt(const std::string& text, bool isError) override { host_.showMarkerReceipt(text, isError); }

private:
    ambrel::AmbrelSurfaceHost& host_;
};

}  // namespace quenby::app
