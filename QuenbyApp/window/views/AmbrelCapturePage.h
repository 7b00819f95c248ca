#pragma once

// The main window's capture and privacy page: a notice while the saved
// privacy rules cannot be read, with the choice of the default rules; the run state with its
// pause/continue button, the accessibility permission (re-read every second
// while the page is shown), the typed-text switch, the applications and
// websites that are never observed, and the clearing of the raw history and
// of the memories, each behind a confirmation. Every change goes through the
// model; the page shows no error itself (the window's banner does).

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <vector>

#include "QuenbyApp/window/CapturePagePresentation.h"
#include "QuenbyApp/window/kit/AmbrelConfirmationDialog.h"
#include "QuenbyApp/window/views/AmbrelApplicationChooser.h"

class QAbstractButton;
class QLabel;
class QLineEdit;
class QVBoxLayout;

namespace quenby::app {

class AppModel;
class MemoryController;
namespace kit {
class AmbrelActionButton;
class AmbrelSegmentedControl;
class AmbrelSwitchRow;
}  // namespace kit

class AmbrelCapturePage final : public QWidget {
public:
    // `model` and `memory` must outlive the page; without a memory controller
    // clearing the memories does nothing.
    AmbrelCapturePage(AppModel& model, MemoryController* memory, QWidget* parent = nullptr);
    ~AmbrelCapturePage() override;

    const CapturePageContent& content() const { return content_; }
    ObservationRuleScope exclusionScope() const { return scope_; }
    void setExclusionScope(ObservationRuleScope scope);
    QLineEdit* domainField() const { return domain_; }
    // Why the typed website was not added (hidden when nothing is wrong).
    QLabel* domainProblem() const { return domainProblem_; }
    // The confirmation shown, if any (tests answer it).
    kit::AmbrelConfirmationDialog* confirmation() const { return confirmation_; }
    AmbrelApplicationChooser* applicationChooser() const { return chooser_; }
    void chooseExcludedApplication();
    // What the chooser does with the chosen application id; none when it was cancelled.
    void finishApplicationChoice(const std::optional<std::string>& applicationID);
    // Where the chooser reads the desktop entries (tests); the system's unless set.
    void setApplicationLoader(std::function<platform::DesktopEntryIndex()> load) { chooserLoader_ = std::move(load); }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void refresh();
    void rebuildRules();
    void addWebsiteExclusion();
    void confirm(const char* title, const char* button, const char* message, std::function<void()> action);

    AppModel& model_;
    MemoryController* memory_;
    uint64_t observer_ = 0;
    CapturePageContent content_;
    bool hasContent_ = false;
    ObservationRuleScope scope_ = ObservationRuleScope::application;
    QTimer permissionPoll_;
    int permissionRevision_ = 0;

    QWidget* privacyRulesNotice_;
    QWidget* runDot_;
    QLabel* runLabel_;
    QLabel* runDetail_;
    kit::AmbrelActionButton* runButton_;
    QWidget* runSectionTile_;
    QLabel* installationIssue_;
    QLabel* permissionIcon_;
    QLabel* permissionNote_;
    QWidget* grantedBadge_;
    kit::AmbrelActionButton* grantButton_;
    QWidget* restartRow_;
    kit::AmbrelActionButton* relaunchButton_;
    kit::AmbrelSwitchRow* typedText_;
    kit::AmbrelSegmentedControl* scopes_;
    QWidget* applicationAddRow_;
    QWidget* websiteAddRow_;
    QLineEdit* domain_;
    kit::AmbrelActionButton* add_;
    QLabel* domainProblem_;
    QVBoxLayout* ruleList_;
    std::vector<QWidget*> ruleRows_;
    QPointer<kit::AmbrelConfirmationDialog> confirmation_;
    QPointer<AmbrelApplicationChooser> chooser_;
    std::function<platform::DesktopEntryIndex()> chooserLoader_;
};

}  // namespace quenby::app
