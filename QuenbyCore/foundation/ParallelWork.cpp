#include "QuenbyCore/foundation/ParallelWork.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace quenby {

void forEachPieceInParallel(size_t count, size_t threads, const std::function<void(size_t)>& work) {
    std::atomic<size_t> next{0};
    std::mutex failureMutex;
    std::exception_ptr failure;
    size_t failedAt = count;
    const auto drain = [&] {
        for (size_t i = next.fetch_add(1); i < count; i = next.fetch_add(1)) {
            try {
                work(i);
            } catch (...) {
                std::lock_guard lock(failureMutex);
                if (i < failedAt) {
                    failedAt = i;
                    failure = std::current_exception();
                }
            }
        }
    };
    const size_t helpers = std::min(threads, count) > 1 ? std::min(threads, count) - 1 : 0;
    {
        std::vector<std::jthread> pool;
        pool.reserve(helpers);
        try {
            for (size_t n = 0; n < helpers; ++n) pool.emplace_back(drain);
        } catch (const std::system_error&) {
            // No thread to be had: the threads already started and this one do it all.
        }
        drain();
    }  // joined here
    if (failure) std::rethrow_exception(failure);
}

size_t parallelPieceThreads(size_t wanted) {
    const size_t cores = std::thread::hardware_concurrency();
    return std::max<size_t>(1, std::min(wanted, cores > 1 ? cores - 1 : 1));
}

}  // namespace quenby
