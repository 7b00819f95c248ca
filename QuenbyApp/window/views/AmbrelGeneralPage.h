#pragma once

// The main window's general page: start at login and the run switch; the
// floating panel's work markers, capsule, proactive recommendations and the
// radar's auto-collapse delay; the first-launch wizard's rerun; the version
// with its copy and update buttons, and the diagnostic package's export.
// Every change goes through the model or the login-item controller; the page
// redraws on every change of either. The login item is read again each time
// the page is shown.

#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>

#include "QuenbyApp/window/GeneralPagePresentation.h"

class QLabel;
class QScrollArea;

namespace quenby::app {

class AppModel;
class LaunchAtLoginController;
class WorkMarkerController;
class WorkMarkerSettings;
class WorkRadarAutoCollapseSetting;
namespace kit {
class AmbrelActionButton;
class AmbrelBusyIndicator;
class AmbrelSettingsSection;
class AmbrelSwitchRow;
}  // namespace kit

class AmbrelGeneralPage final : public QWidget {
public:
    // `model` and `markers` (null: no marker row) must outlive the page.
    // `showOnboarding` is the window's rerun of first-launch setup (step 0,
    // the sheet shown).
    AmbrelGeneralPage(AppModel& model, WorkMarkerController* markers, std::function<void()> showOnboarding,
                      QWidget* parent = nullptr);
    ~AmbrelGeneralPage() override;

    const GeneralPageContent& content() const { return content_; }
    // Draws `content`; the page draws the model's own on every change.
    void setContent(GeneralPageContent content);
    // Null without a marker controller.
    WorkMarkerSettings* markerSettings() const { return markerSettings_; }
    WorkRadarAutoCollapseSetting* radarDelay() const { return radarDelay_; }
    QScrollArea* scrollArea() const { return scroll_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refresh();
    // A switch row at the end of `section` whose flips go to `flip`.
    kit::AmbrelSwitchRow* addSwitchRow(const char* title, const char* detail, kit::AmbrelSettingsSection* section,
                                       const char* name, std::function<void(bool)> flip);

    AppModel& model_;
    uint64_t observer_ = 0;
    GeneralPageContent content_;
    bool hasContent_ = false;
    std::unique_ptr<LaunchAtLoginController> launchAtLogin_;

    QScrollArea* scroll_;
    kit::AmbrelSwitchRow* loginRow_;
    QLabel* loginError_;
    kit::AmbrelSwitchRow* runtimeRow_;
    WorkMarkerSettings* markerSettings_ = nullptr;
    kit::AmbrelSwitchRow* capsuleRow_;
    kit::AmbrelSwitchRow* recommendationsRow_;
    WorkRadarAutoCollapseSetting* radarDelay_;
    QLabel* versionLabel_;
    QLabel* updateNote_;
    kit::AmbrelActionButton* updateButton_;
    kit::AmbrelBusyIndicator* updateSpinner_;
    QLabel* exportMessage_;
    kit::AmbrelActionButton* exportButton_;
    kit::AmbrelBusyIndicator* exportSpinner_;
};

}  // namespace quenby::app
