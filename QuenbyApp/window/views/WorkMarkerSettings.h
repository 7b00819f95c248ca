#pragma once

// The work-marker row of the general settings: the title and its line on the
// leading side, the shortcut picker on the trailing side, and, while the
// controller reports one, why the chosen shortcut is not active, in orange
// under the row. It keeps no state: refresh() redraws the controller's.

#include <QWidget>

#include "QuenbyApp/window/WorkMarkerPresentation.h"

class QComboBox;
class QLabel;

namespace quenby::app {

class WorkMarkerController;

class WorkMarkerSettings final : public QWidget {
public:
    // `controller` must outlive the row.
    explicit WorkMarkerSettings(WorkMarkerController& controller, QWidget* parent = nullptr);

    // Shows the controller's current values; the host calls it on every change.
    void refresh();
    const WorkMarkerSettingsContent& content() const { return content_; }
    QComboBox* picker() const { return picker_; }

private:
    WorkMarkerController& controller_;
    WorkMarkerSettingsContent content_;
    QComboBox* picker_;
    QLabel* error_;
};

}  // namespace quenby::app
