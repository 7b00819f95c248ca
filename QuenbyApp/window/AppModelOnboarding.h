#pragma once

// First-launch setup over the application model: what the flow reads and
// calls, and the agent step's input. Main thread only.

#include "QuenbyApp/window/OnboardingFlow.h"
#include "QuenbyApp/window/OnboardingPresentation.h"

namespace quenby::app {

class AppModel;

class AppModelOnboarding final : public OnboardingModel {
public:
    explicit AppModelOnboarding(AppModel& model) : model_(model) {}

    OnboardingModelState onboardingState() const override;
    void refreshSystemPermissions() override;
    void refreshAgentConnections(std::function<void()> done) override;
    void selectFirstReadyAgentIfNeeded() override;
    void requestAccessibilityPermission() override;
    void installAndRelaunch() override;
    void relaunchApplication() override;
    void switchRuntimeOn() override;
    void terminateWhenSheetsClose(int remainingAttempts) override;
    void startAgentLogin(const std::string& agentID, const std::string& optionID) override;

private:
    AppModel& model_;
};

OnboardingAgentInput onboardingAgentInput(const AppModel& model);

}  // namespace quenby::app
