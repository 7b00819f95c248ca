#pragma once

// The capture's ordered writes: every link runs on one serial queue after every
// link queued before it, so writes reach the stores in the order they were
// created. The owner waits only for that queue, never for its own thread.
//
// Threading: append, appendClose and waitForPending are called from one thread
// (the coordinator's main thread); the links run on the chain's queue.

#include <functional>
#include <future>
#include <optional>
#include <string>

#include "QuenbyCore/foundation/SerialQueue.h"

namespace quenby {

class CapturePersistenceChain {
public:
    explicit CapturePersistenceChain(std::string queueLabel) : queue_(std::move(queueLabel)) {}
    // Finishes every queued link.
    ~CapturePersistenceChain() = default;
    CapturePersistenceChain(const CapturePersistenceChain&) = delete;
    CapturePersistenceChain& operator=(const CapturePersistenceChain&) = delete;

    // Queues `operation` (which must not throw) after every earlier link.
    void append(std::function<void()> operation);
    // Queues `close` after every earlier link; later links wait for it. Its
    // failure is kept and thrown by every later waitForPending until the next close.
    void appendClose(std::function<void()> close);
    // Waits for the links queued before the call; throws the failure of the
    // last close, if any.
    void waitForPending();

private:
    std::optional<std::shared_future<void>> pendingTail_;
    std::optional<std::shared_future<void>> pendingClose_;
    // Declared last: its destructor runs the remaining links while the futures live.
    SerialQueue queue_;
};

}  // namespace quenby
