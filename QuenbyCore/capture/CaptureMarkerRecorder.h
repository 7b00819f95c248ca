#pragma once

// Work-marker capture of the capture loop: remembers the last observed context
// (so a marker keeps to the window the user last worked in), decides whether a
// fresh capture still shows the moment that was marked, and queues the marker
// link: the context event and then the marker, after every earlier write.
//
// Threading: confined to the coordinator's main thread; the link runs on the
// persistence chain's queue and posts its result back to the main thread.

#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <variant>

#include "QuenbyCore/capture/CapturePersistenceChain.h"
#include "QuenbyCore/capture/CapturedDesktopContext.h"
#include "QuenbyCore/markers/WorkMarkerError.h"
#include "QuenbyCore/markers/WorkMarkerStore.h"
#include "QuenbyCore/events/SegmentStore.h"
#include "QuenbyCore/foundation/Scheduler.h"

namespace quenby {

class CaptureMarkerRecorder {
public:
    // The stored marker, or the reason it was refused or not stored.
    using Result = std::variant<markers::WorkMarker, std::exception_ptr>;
    using Completion = std::function<void(Result)>;

    // A capture started after this long past the marked moment no longer shows it.
    static constexpr double kDeadlineSeconds = 3.0;

    static std::exception_ptr error(markers::WorkMarkerError::Code code) {
        return std::make_exception_ptr(markers::WorkMarkerError(code));
    }

    // Remembers an observed capture's context.
    void remember(const CapturedDesktopContext& context) { lastContext_ = context; }
    // The window the next marker of `processIdentifier` must show: the last
    // observed one when it belonged to that process.
    std::optional<WindowContext> expectedWindow(const std::optional<int32_t>& processIdentifier) const;

    // Why the capture `context`, observed at `observedAt` for a marker at `at`
    // of `processIdentifier`, no longer shows the marked moment; nullopt when it does.
    static std::optional<markers::WorkMarkerError::Code> refusal(
        const CapturedDesktopContext& context, Timestamp at, Timestamp observedAt,
        const std::optional<int32_t>& processIdentifier, const std::optional<int32_t>& frontmostProcessIdentifier,
        const std::optional<WindowContext>& expectedWindow);

    // Queues the marker link: appends the context event to `segments`, then
    // inserts the marker into `store`, each only while `stillCurrent()` (asked
    // on the chain's queue). `completion` is posted to `mainThread` once.
    static void appendMarkerLink(const CapturedDesktopContext& context, Timestamp at, Timestamp observedAt,
                                 SegmentStore& segments, markers::WorkMarkerStore& store, Scheduler& mainThread,
                                 std::function<bool()> stillCurrent, Completion completion,
                                 CapturePersistenceChain& chain);

private:
    std::optional<CapturedDesktopContext> lastContext_;
};

}  // namespace quenby
