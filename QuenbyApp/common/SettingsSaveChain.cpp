#include "QuenbyApp/common/SettingsSaveChain.h"

#include <exception>

namespace quenby::app {

struct SettingsSaveChain::Shared {
    std::mutex mutex;
    uint64_t nextSequence = 1;
    size_t pending = 0;
    // The newest write requested per file, with its sequence number.
    std::map<std::string, std::pair<uint64_t, Write>> newest;
    // The newest sequence written per file.
    std::map<std::string, uint64_t> written;
};

SettingsSaveChain::SettingsSaveChain(Scheduler& writer, Scheduler& main)
    : writer_(writer), main_(main), shared_(std::make_shared<Shared>()) {}

SettingsSaveChain::~SettingsSaveChain() = default;

void SettingsSaveChain::enqueue(const std::string& file, Write write, Completion completion) {
    uint64_t sequence = 0;
    {
        std::lock_guard lock(shared_->mutex);
        sequence = shared_->nextSequence++;
        shared_->newest[file] = {sequence, std::move(write)};
        ++shared_->pending;
    }
    std::weak_ptr<Shared> weak = shared_;
    Scheduler* main = &main_;
    writer_.post([weak, main, file, sequence, completion = std::move(completion)] {
        auto shared = weak.lock();
        if (!shared) return;
        Write toWrite;
        uint64_t toWriteSequence = 0;
        {
            std::lock_guard lock(shared->mutex);
            // Already covered by an earlier turn that wrote a newer value.
            if (shared->written[file] < sequence) {
                toWriteSequence = shared->newest[file].first;
                toWrite = shared->newest[file].second;
            }
        }
        std::optional<std::string> error;
        if (toWrite) {
            try {
                toWrite();
                std::lock_guard lock(shared->mutex);
                shared->written[file] = std::max(shared->written[file], toWriteSequence);
            } catch (const std::exception& e) {
                error = e.what();
            }
        }
        {
            std::lock_guard lock(shared->mutex);
            --shared->pending;
        }
        if (completion) main->post([completion, error] { completion(error); });
    });
}

void SettingsSaveChain::whenIdle(std::function<void()> done) {
    Scheduler* main = &main_;
    writer_.post([main, done = std::move(done)] { main->post(done); });
}

size_t SettingsSaveChain::pendingCount() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->pending;
}

}  // namespace quenby::app
