#pragma once

// The home page's run state at the end of its header: the status title and
// the run switch, which asks the controller to toggle the runtime.

#include <QWidget>

namespace quenby::app {

class AmbrelHomePresentation;

class WorkHomeRuntimeControl final : public QWidget {
public:
    // `model` must outlive the view.
    explicit WorkHomeRuntimeControl(AmbrelHomePresentation& model, QWidget* parent = nullptr);
    ~WorkHomeRuntimeControl() override;

private:
    AmbrelHomePresentation& model_;
};

}  // namespace quenby::app
