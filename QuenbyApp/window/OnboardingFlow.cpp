#include "QuenbyApp/window/OnboardingFlow.h"

#include "QuenbyApp/window/OnboardingPreferences.h"

namespace quenby::app {

namespace {

struct StepRow {
    const char* caption;
    const char* primaryTitle;
};

StepRow stepRow(int step) {
    switch (step) {
        case 0: return {"认识Ambrel", "开始设置"};
        case 1: return {"完成系统授权", "连接模型服务"};
        case 2: return {"连接本地 Agent", "继续"};
        default: return {"准备完成", "开始使用"};
    }
}

}  // namespace

OnboardingFlow::OnboardingFlow(Preferences& defaults, OnboardingModel& model, Scheduler& main)
    : defaults_(defaults), model_(model), main_(main) {}

OnboardingFlow::~OnboardingFlow() {
    alive_.retire();
    if (timer_) main_.cancel(*timer_);
}

int OnboardingFlow::step() const { return OnboardingPreferences(defaults_).resumeStep(); }

void OnboardingFlow::changed() {
    if (onChange) onChange();
}

void OnboardingFlow::setStep(int step) {
    const int previous = this->step();
    defaults_.set(OnboardingPreferences::kResumeStepKey, step);
    if (step == 1 && previous != 1) {
        model_.refreshSystemPermissions();
        ++permissionRevision_;
    }
    resumePoll();
    changed();
}

// ---- The appearance task ----

void OnboardingFlow::appeared() {
    const uint64_t generation = ++generation_;
    OwnerGuard::Token alive = alive_;
    model_.refreshAgentConnections([this, alive, generation] {
        if (!OwnerGuard::alive(alive) || generation != generation_) return;
        model_.selectFirstReadyAgentIfNeeded();
        pollGeneration_ = generation;
        resumePoll();
    });
}

void OnboardingFlow::disappeared() {
    ++generation_;
    if (timer_) main_.cancel(*timer_);
    timer_.reset();
}

// The loop runs only on the permission step: elsewhere it would wake the
// program every second to do nothing.
void OnboardingFlow::resumePoll() {
    if (pollGeneration_ != generation_ || timer_ || step() != 1) return;
    scheduleTick(generation_, kPollInterval);
}

void OnboardingFlow::scheduleTick(uint64_t generation, double seconds) {
    OwnerGuard::Token alive = alive_;
    timer_ = main_.postAfter(
        seconds,
        [this, alive, generation] {
            if (OwnerGuard::alive(alive)) tick(generation);
        },
        TimerClock::wall);
}

void OnboardingFlow::tick(uint64_t generation) {
    timer_.reset();
    if (generation != generation_ || step() != 1) return;
    const bool wasGranted = model_.onboardingState().accessibilityPermissionGranted;
    model_.refreshSystemPermissions();
    const bool granted = model_.onboardingState().accessibilityPermissionGranted;
    if (granted != wasGranted) {
        ++permissionRevision_;
        changed();
    }
    if (wasGranted || !granted) {
        resumePoll();
        return;
    }
    // Only a change the loop itself saw moves on; a step left meanwhile stays.
    OwnerGuard::Token alive = alive_;
    timer_ = main_.postAfter(
        kAdvancePause,
        [this, alive, generation] {
            if (!OwnerGuard::alive(alive) || generation != generation_) return;
            timer_.reset();
            if (step() == 1) setStep(2);
            resumePoll();
        },
        TimerClock::wall);
}

// ---- The step table ----

bool OnboardingFlow::setupReady() const {
    const OnboardingModelState s = model_.onboardingState();
    return s.accessibilityPermissionGranted && s.selectedModelConnectionIsReady && s.modelContentAuthorized;
}

bool OnboardingFlow::canAdvance() const {
    const OnboardingModelState s = model_.onboardingState();
    switch (step()) {
        case 0: return true;
        case 1: return !s.installationIssue && s.accessibilityPermissionGranted;
        case 2: return s.selectedModelConnectionIsReady && s.modelContentAuthorized;
        default: return setupReady();
    }
}

std::optional<std::string> OnboardingFlow::blockingHint() const {
    if (canAdvance()) return std::nullopt;
    const OnboardingModelState s = model_.onboardingState();
    switch (step()) {
        case 0: return std::nullopt;
        case 1: return s.installationIssue ? "请先完成安装" : "请先开启辅助功能";
        case 2:
            return !s.selectedModelConnectionIsReady ? "请完成所选模型服务的登录与连接验证" : "请确认内容授权";
        default: return "必要配置尚未完成";
    }
}

OnboardingFrame OnboardingFlow::frame() const {
    OnboardingFrame f;
    f.step = step();
    const StepRow row = stepRow(f.step);
    f.caption = row.caption;
    f.counter = std::to_string(f.step + 1) + " / " + std::to_string(kStepCount);
    for (int i = 0; i < kStepCount; ++i)
        f.capsules.push_back(i > f.step    ? OnboardingCapsule::upcoming
                             : i == f.step ? OnboardingCapsule::current
                                           : OnboardingCapsule::passed);
    f.showsQuit = f.step == 0;
    f.primaryTitle = row.primaryTitle;
    f.primaryEnabled = canAdvance();
    f.blockingHint = blockingHint();
    return f;
}

// ---- Navigation ----

void OnboardingFlow::primary() {
    if (!canAdvance()) return;
    if (step() < kStepCount - 1)
        setStep(step() + 1);
    else
        finish();
}

void OnboardingFlow::back() { setStep(step() - 1); }

void OnboardingFlow::finish() {
    if (!setupReady()) return;
    setStep(0);
    const OnboardingModelState s = model_.onboardingState();
    if (s.accessibilityPermissionGranted && !s.isPreparingForTermination) model_.switchRuntimeOn();
    if (completion) completion();
}

void OnboardingFlow::exitOnboarding() {
    if (dismiss) dismiss();
    // The model outlives the sheet: the quit goes on after the flow is gone.
    OnboardingModel* model = &model_;
    main_.postAfter(kExitDelay, [model] { model->terminateWhenSheetsClose(kSheetWaitAttempts); });
}

void OnboardingFlow::relaunchAndContinue() {
    setStep(1);
    model_.relaunchApplication();
    if (dismiss) dismiss();
}

void OnboardingFlow::putAway() { OnboardingPreferences(defaults_).putAwayUnfinished(); }

// ---- Device-code sign-in ----

void OnboardingFlow::requestDeviceLogin(const std::string& agentID, const std::string& optionID) {
    pendingDeviceLogin_ = PendingDeviceLogin{agentID, optionID};
    changed();
}

void OnboardingFlow::confirmDeviceLogin() {
    if (!pendingDeviceLogin_) return;
    const PendingDeviceLogin pending = *pendingDeviceLogin_;
    pendingDeviceLogin_.reset();
    changed();
    model_.startAgentLogin(pending.agentID, pending.optionID);
}

void OnboardingFlow::cancelDeviceLogin() {
    if (!pendingDeviceLogin_) return;
    pendingDeviceLogin_.reset();
    changed();
}

}  // namespace quenby::app
