#pragma once

// The main window's general page: the page header and the floating-assistant
// section, which holds the work-marker row. The page's other rows and
// sections are not built yet. It redraws the marker row on every change of
// the model.

#include <QWidget>

#include <cstdint>

namespace quenby::app {

class AppModel;
class WorkMarkerSettings;

class AmbrelGeneralPage final : public QWidget {
public:
    // `model` must outlive the page.
    explicit AmbrelGeneralPage(AppModel& model, QWidget* parent = nullptr);
    ~AmbrelGeneralPage() override;

    // Null when the model has no marker controller.
    WorkMarkerSettings* markerSettings() const { return markerSettings_; }

private:
    AppModel& model_;
    uint64_t observer_ = 0;
    WorkMarkerSettings* markerSettings_ = nullptr;
};

}  // namespace quenby::app
