#pragma once

// The one serial writer of the settings files (agent settings and observation
// settings alike). Saves run one after the other in the order requested, on
// the writer's executor; each writes the newest value requested for its file,
// so a quick run of changes never loses one and an older save never lands
// after a newer one. Outcomes come back on the main executor.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "QuenbyCore/foundation/Scheduler.h"

namespace quenby::app {

class SettingsSaveChain {
public:
    // Writes one value; throws on failure.
    using Write = std::function<void()>;
    // Told on the main executor: the error's description, or nothing on success.
    using Completion = std::function<void(const std::optional<std::string>& error)>;

    // `writer` runs the writes (one at a time, in posting order); `main` gets
    // the completions. Both must outlive the chain's pending work.
    SettingsSaveChain(Scheduler& writer, Scheduler& main);
    ~SettingsSaveChain();
    SettingsSaveChain(const SettingsSaveChain&) = delete;
    SettingsSaveChain& operator=(const SettingsSaveChain&) = delete;

    // Chains a save of `file` (a name such as "agent-bindings.json"). When its
    // turn comes and a newer save of the same file is already chained, the
    // newer value is written now and the newer save then has nothing to do.
    // Thread-safe.
    void enqueue(const std::string& file, Write write, Completion completion = {});

    // Calls `done` on the main executor once every save chained so far has
    // finished. Thread-safe.
    void whenIdle(std::function<void()> done);

    // Number of saves chained and not yet finished. Thread-safe.
    size_t pendingCount() const;

private:
    struct Shared;
    Scheduler& writer_;
    Scheduler& main_;
    std::shared_ptr<Shared> shared_;
};

}  // namespace quenby::app
