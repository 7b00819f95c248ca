#pragma once

// The home page's run state at the end of its header: the status title and
// the run switch, which asks the controller to toggle the runtime. Follows
// the presentation's changes.

#include <cstdint>

#include <QWidget>

class QLabel;

namespace quenby::app {

class AmbrelHomePresentation;

namespace kit {
class AmbrelSwitch;
}  // namespace kit

class WorkHomeRuntimeControl final : public QWidget {
public:
    // `model` must outlive the view.
    explicit WorkHomeRuntimeControl(AmbrelHomePresentation& model, QWidget* parent = nullptr);
    ~WorkHomeRuntimeControl() override;

    QString titleText() const;
    kit::AmbrelSwitch* runSwitch() const { return switch_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void showModel();
    void applyTitleColor();

    AmbrelHomePresentation& model_;
    QLabel* title_ = nullptr;
    kit::AmbrelSwitch* switch_ = nullptr;
    uint64_t observer_ = 0;
};

}  // namespace quenby::app
