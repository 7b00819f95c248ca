#include "QuenbyCore/capture/CaptureUsageRecorder.h"

namespace quenby {

void CaptureUsageRecorder::invalidate() {
    ++revision_;
    observation_.invalidate();
}

void CaptureUsageRecorder::observe(const CapturedDesktopContext& context, bool observed, Timestamp requestedAt,
                                   uint64_t requestedRevision,
                                   const std::function<std::optional<std::string>()>& frontmostBundleIdentifier) {
    auto bundle = context.application ? context.application->bundleIdentifier : std::nullopt;
    if (requestedRevision == revision_ && bundle == frontmostBundleIdentifier())
        observation_.observe(context, observed, requestedAt);
}

void CaptureUsageRecorder::sample(Timestamp now, double uptime, bool running, bool desktopAvailable,
                                  const std::optional<std::string>& frontmostBundleIdentifier,
                                  CapturePersistenceChain& chain) {
    auto interval = observation_.pulse(now, uptime, running, desktopAvailable, frontmostBundleIdentifier);
    if (!interval) return;
    ActivityUsageStore* usage = &store_;
    chain.append([usage, interval = *interval] {
        try {
            usage->append(interval);
        } catch (...) {
            // The store keeps its own issue text.
        }
    });
}

void CaptureUsageRecorder::queueFlush(CapturePersistenceChain& chain) {
    ActivityUsageStore* usage = &store_;
    chain.append([usage] {
        try {
            usage->flush();
        } catch (...) {
        }
    });
}

}  // namespace quenby
