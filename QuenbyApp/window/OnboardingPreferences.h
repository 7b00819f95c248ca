#pragma once

// The two stored values of first-launch setup: whether it was completed once,
// and the step an interrupted run stopped at. Read when the main window
// appears; written by the flow's end and by a rerun.

#include "QuenbyCore/foundation/Preferences.h"

namespace quenby::app {

class OnboardingPreferences {
public:
    static constexpr const char* kCompletedKey = "ambrel.onboardingCompleted";
    static constexpr const char* kResumeStepKey = "ambrel.onboardingResumeStep";

    explicit OnboardingPreferences(Preferences& defaults) : defaults_(defaults) {}

    bool completed() const { return defaults_.boolValue(kCompletedKey, false); }
    int resumeStep() const { return static_cast<int>(defaults_.intValue(kResumeStepKey, 0)); }
    // Whether the window's appearance presents the flow: a stored step of 1 or
    // more, or never completed.
    bool shouldPresentOnAppearance() const { return resumeStep() > 0 || !completed(); }
    // The flow's end: completed, back to step 0.
    void markCompleted() {
        defaults_.set(kCompletedKey, true);
        defaults_.set(kResumeStepKey, 0);
    }
    // A rerun from the general page: step 0; the completed flag keeps its value.
    void prepareRerun() { defaults_.set(kResumeStepKey, 0); }
    // The user closed the sheet before its end. A first run keeps its step, to
    // resume there at the next launch; a rerun of a finished setup goes back to
    // step 0, so that setup stays finished and the sheet stays away.
    void putAwayUnfinished() {
        if (completed()) defaults_.set(kResumeStepKey, 0);
    }

private:
    Preferences& defaults_;
};

}  // namespace quenby::app
