#pragma once

// Puts the application model together: the model first, over what the
// program hands it, then the controllers it is made of (over its jobs, its
// saves and itself as their host), which it then receives and wires to
// itself. The program and the tests build the model only through here.

#include <memory>

#include "QuenbyApp/shell/AppModel.h"

namespace quenby::app {

class AppAssembly {
public:
    // The whole model, its start-up task posted to the main executor. Never throws.
    static std::unique_ptr<AppModel> assemble(AppModelDependencies dependencies);

private:
    // The controllers `model` is made of, each only when its dependencies are there.
    static AppModelParts buildParts(AppModel& model);
};

}  // namespace quenby::app
