#pragma once

// How the panel's model and its parts run blocking work: a job on a worker
// scheduler whose result comes back to the main scheduler, dropped there when
// its owner is gone by then.

#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "QuenbyCore/foundation/OwnerGuard.h"
#include "QuenbyCore/foundation/Scheduler.h"

namespace ambrel {

// The outcome of a job: its value, or what it threw.
template <class R>
struct AmbrelPanelJobResult {
    std::optional<R> value;
    std::exception_ptr error;
};

// Runs `work` on `worker`, then `then(std::optional<R> value, std::exception_ptr error)`
// on `main`, unless `alive` has expired or is false by then.
template <class Work, class Then>
void runPanelJob(quenby::Scheduler& worker, quenby::Scheduler& main, quenby::OwnerGuard::Token alive, Work work,
                 Then then) {
    using R = decltype(work());
    worker.post([work = std::move(work), then = std::move(then), main = &main, alive = std::move(alive)]() mutable {
        auto result = std::make_shared<AmbrelPanelJobResult<R>>();
        try {
            result->value.emplace(work());
        } catch (...) {
            result->error = std::current_exception();
        }
        main->post([then = std::move(then), alive, result]() mutable {
            if (quenby::OwnerGuard::alive(alive)) then(std::move(result->value), result->error);
        });
    });
}

}  // namespace ambrel
