#pragma once

// Presents first-launch setup as a sheet over the main window and keeps it
// drawn from the model: a flow per presentation, the sheet, and the wiring
// of the sheet's actions to the model. Main thread only.

#include <QPointer>

#include <functional>
#include <memory>

#include "QuenbyApp/window/AppModelOnboarding.h"
#include "QuenbyApp/window/OnboardingFlow.h"

class QWidget;

namespace quenby::app {

class AppModel;
class OnboardingSheet;

class OnboardingPresenter {
public:
    // `completed` runs when the flow finishes (the window marks setup done).
    OnboardingPresenter(AppModel& model, QWidget* window, std::function<void()> completed);
    ~OnboardingPresenter();
    OnboardingPresenter(const OnboardingPresenter&) = delete;
    OnboardingPresenter& operator=(const OnboardingPresenter&) = delete;

    // Shows the sheet on the stored step (a new presentation unless shown).
    void present();
    bool isPresented() const;
    OnboardingSheet* sheet() const;
    OnboardingFlow* flow() const { return flow_.get(); }

private:
    void close();
    void release();

    AppModel& model_;
    QWidget* window_;
    std::function<void()> completed_;
    AppModelOnboarding adapter_;
    std::unique_ptr<OnboardingFlow> flow_;
    QPointer<OnboardingSheet> sheet_;
    uint64_t observer_ = 0;
};

}  // namespace quenby::app
