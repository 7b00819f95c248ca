#include "QuenbyApp/home/views/WorkHomeRuntimeControl.h"

#include "QuenbyApp/home/AmbrelHomePresentation.h"

// Placeholder: the view is being built.

namespace quenby::app {

WorkHomeRuntimeControl::WorkHomeRuntimeControl(AmbrelHomePresentation& model, QWidget* parent)
    : QWidget(parent), model_(model) {}
WorkHomeRuntimeControl::~WorkHomeRuntimeControl() = default;

}  // namespace quenby::app
