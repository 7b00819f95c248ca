#pragma once

// The main window's general page: the page header, the floating-assistant
// section with the work-marker row, and the first-launch wizard's rerun. The
// page's other rows and sections are not built yet. It redraws the marker row
// on every change of the model.

#include <QWidget>

#include <cstdint>
#include <functional>

namespace quenby::app {

class AppModel;
class WorkMarkerSettings;

class AmbrelGeneralPage final : public QWidget {
public:
    // `model` must outlive the page. `showOnboarding` is the window's rerun of
    // first-launch setup (step 0, the sheet shown).
    AmbrelGeneralPage(AppModel& model, std::function<void()> showOnboarding, QWidget* parent = nullptr);
    ~AmbrelGeneralPage() override;

    // Null when the model has no marker controller.
    WorkMarkerSettings* markerSettings() const { return markerSettings_; }

private:
    AppModel& model_;
    uint64_t observer_ = 0;
    WorkMarkerSettings* markerSettings_ = nullptr;
};

}  // namespace quenby::app
