#pragma once

// First-launch setup as a machine over its stored step: welcome, permission,
// agent, ready. The step is written to the preferences on every change, so a
// quit or a relaunch resumes where the user stopped. While shown on the
// permission step, a 1 s loop re-reads the accessibility permission and moves
// on 0.45 s after it sees the permission turn granted; on the other steps no
// timer runs. Plain C++ on the main
// thread; the sheet view draws `frame()` and forwards the user's actions.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "QuenbyCore/foundation/OwnerGuard.h"
#include "QuenbyCore/foundation/Preferences.h"
#include "QuenbyCore/foundation/Scheduler.h"

namespace quenby::app {

// What the flow reads of the application model, afresh on every evaluation.
struct OnboardingModelState {
    std::optional<std::string> installationIssue;
    bool accessibilityPermissionGranted = false;
    bool permissionRestartRecommended = false;
    bool isRelaunching = false;
    bool isPreparingForTermination = false;
    bool selectedModelConnectionIsReady = false;
    bool modelContentAuthorized = false;
    // The selected agent's name; none when no agent is selected.
    std::optional<std::string> selectedAgentName;
    // In cloud mode, the cloud account's readiness line; none in local mode.
    std::optional<std::string> cloudReadiness;

    friend bool operator==(const OnboardingModelState&, const OnboardingModelState&) = default;
};

// What the flow asks of the application model. Main thread.
class OnboardingModel {
public:
    virtual ~OnboardingModel() = default;
    virtual OnboardingModelState onboardingState() const = 0;
    virtual void refreshSystemPermissions() = 0;
    // Inspects every agent; `done` runs on the main thread.
    virtual void refreshAgentConnections(std::function<void()> done) = 0;
    // Keeps a ready selected agent, else selects the first ready one.
    virtual void selectFirstReadyAgentIfNeeded() = 0;
    virtual void requestAccessibilityPermission() = 0;
    virtual void installAndRelaunch() = 0;
    virtual void relaunchApplication() = 0;
    // The runtime's switch-on: capture, the memory timer and its follow-up.
    virtual void switchRuntimeOn() = 0;
    virtual void terminateWhenSheetsClose(int remainingAttempts) = 0;
    virtual void startAgentLogin(const std::string& agentID, const std::string& optionID) = 0;
};

enum class OnboardingCapsule { upcoming, current, passed };

// The sheet's frame for the current step.
struct OnboardingFrame {
    int step = 0;
    std::string caption;        // under "首次设置"
    std::string counter;        // "2 / 4"
    std::vector<OnboardingCapsule> capsules;
    bool showsQuit = false;     // "退出" in place of "上一步"
    std::string primaryTitle;
    bool primaryEnabled = false;
    std::optional<std::string> blockingHint;

    friend bool operator==(const OnboardingFrame&, const OnboardingFrame&) = default;
};

struct PendingDeviceLogin {
    std::string agentID;
    std::string optionID;

    friend bool operator==(const PendingDeviceLogin&, const PendingDeviceLogin&) = default;
};

class OnboardingFlow {
public:
    static constexpr int kStepCount = 4;
    static constexpr double kPollInterval = 1;
    static constexpr double kAdvancePause = 0.45;
    static constexpr double kExitDelay = 0.15;
    static constexpr int kSheetWaitAttempts = 30;

    // `model` and `main` must outlive the flow and any exit it started.
    OnboardingFlow(Preferences& defaults, OnboardingModel& model, Scheduler& main);
    ~OnboardingFlow();
    OnboardingFlow(const OnboardingFlow&) = delete;
    OnboardingFlow& operator=(const OnboardingFlow&) = delete;

    // Told after any change of the flow's own state (step, revision, pending login).
    std::function<void()> onChange;
    // The end: the presenter marks setup completed and closes the sheet.
    std::function<void()> completion;
    // Closes the sheet.
    std::function<void()> dismiss;

    int step() const;
    int permissionRevision() const { return permissionRevision_; }
    const std::optional<PendingDeviceLogin>& pendingDeviceLogin() const { return pendingDeviceLogin_; }

    // The sheet appeared: inspect the agents, select a ready one, start the loop.
    void appeared();
    // The sheet went: the loop ends.
    void disappeared();

    OnboardingFrame frame() const;
    bool canAdvance() const;
    std::optional<std::string> blockingHint() const;
    bool setupReady() const;

    // The primary button: the next step, or finish() on the last.
    void primary();
    // "上一步".
    void back();
    // Sets the step (persisted); reaching step 1 re-reads the permission.
    void setStep(int step);
    // Switches the runtime on when permitted, resets the step, completes.
    void finish();
    // "退出": closes the sheet and quits once no sheet is open.
    void exitOnboarding();
    // The permission step's relaunch: resume on step 1 after the relaunch.
    void relaunchAndContinue();
    // The user closed the sheet unfinished (its close button): a first run
    // resumes on its step later, a rerun of a finished setup is over.
    void putAway();

    // A device-code sign-in waits for the user's go-ahead in its dialog.
    void requestDeviceLogin(const std::string& agentID, const std::string& optionID);
    // "打开终端": starts the pending sign-in once.
    void confirmDeviceLogin();
    // "取消" or any other dismissal.
    void cancelDeviceLogin();

private:
    void tick(uint64_t generation);
    void scheduleTick(uint64_t generation, double seconds);
    // Starts the loop when the shown sheet is on the permission step and it is not running.
    void resumePoll();
    void changed();

    Preferences& defaults_;
    OnboardingModel& model_;
    Scheduler& main_;
    int permissionRevision_ = 0;
    std::optional<PendingDeviceLogin> pendingDeviceLogin_;
    uint64_t generation_ = 0;  // of the running appearance; 0 when hidden
    uint64_t pollGeneration_ = 0;  // the appearance whose agent inspection is done and may poll
    std::optional<TaskId> timer_;
    OwnerGuard alive_;
};

}  // namespace quenby::app
