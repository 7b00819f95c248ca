#include "QuenbyCore/capture/CapturePersistenceChain.h"

#include <memory>

namespace quenby {

void CapturePersistenceChain::append(std::function<void()> operation) {
    auto promise = std::make_shared<std::promise<void>>();
    auto future = promise->get_future().share();
    // The queue runs links one at a time in creation order, so each link has
    // awaited the previous tail before it starts.
    queue_.async([operation = std::move(operation), promise] {
        operation();
        promise->set_value();
    });
    pendingTail_ = std::move(future);
}

void CapturePersistenceChain::appendClose(std::function<void()> close) {
    auto closePromise = std::make_shared<std::promise<void>>();
    auto tailPromise = std::make_shared<std::promise<void>>();
    pendingClose_ = closePromise->get_future().share();
    queue_.async([close = std::move(close), closePromise, tailPromise] {
        try {
            close();
            closePromise->set_value();
        } catch (...) {
            closePromise->set_exception(std::current_exception());
        }
        tailPromise->set_value();
    });
    pendingTail_ = tailPromise->get_future().share();
}

void CapturePersistenceChain::waitForPending() {
    auto tail = pendingTail_;
    auto close = pendingClose_;
    if (tail) tail->wait();
    if (close) close->get();
}

}  // namespace quenby
