// Work markers of the capture loop: a fresh capture of the frontmost
// application, checked against the marked moment, then queued with its marker
// behind every earlier write.

#include "QuenbyCore/capture/CaptureCoordinator.h"

namespace quenby {

namespace {

std::exception_ptr markerError(markers::WorkMarkerError::Code code) { return CaptureMarkerRecorder::error(code); }

}  // namespace

void CaptureCoordinator::captureWorkMarker(Timestamp at, markers::WorkMarkerStore& store,
                                           MarkerCompletion completion) {
    using Code = markers::WorkMarkerError::Code;
    if (!captureIsEnabled() || !accessibility_.isProcessTrusted(false)) {
        completion(markerError(Code::unavailable));
        return;
    }
    auto application = frontmostApplicationContext();
    if (isApplicationRejected(application)) {
        completion(markerError(Code::unavailable));
        return;
    }
    uint64_t generation = captureGeneration_;
    auto processIdentifier = application->processIdentifier;
    auto expectedWindow = markers_.expectedWindow(processIdentifier);
    flushInputWithoutSnapshot();

    OwnerGuard::Token weak = life_;
    Scheduler* main = &mainThread_;
    auto shared = std::make_shared<MarkerCompletion>(std::move(completion));
    accessibilityCaptureWorker_->capture(
        application, std::nullopt, true, policy_.settings().captureTypedText,
        [weak, this, main, shared, at, generation, processIdentifier, expectedWindow,
         &store](CapturedDesktopContext context) {
            main->post([weak, this, shared, context = std::move(context), at, generation, processIdentifier,
                        expectedWindow, &store] {
                if (!OwnerGuard::alive(weak)) {
                    (*shared)(markerError(Code::unavailable));
                    return;
                }
                finishWorkMarker(context, at, generation, processIdentifier, expectedWindow, store,
                                 std::move(*shared));
            });
        });
}

void CaptureCoordinator::finishWorkMarker(const CapturedDesktopContext& context, Timestamp at, uint64_t generation,
                                          const std::optional<int32_t>& processIdentifier,
                                          const std::optional<WindowContext>& expectedWindow,
                                          markers::WorkMarkerStore& store, MarkerCompletion completion) {
    using Code = markers::WorkMarkerError::Code;
    if (!captureIsEnabled() || generation != captureGeneration_ || !shouldObserve(context)) {
        completion(markerError(Code::unavailable));
        return;
    }
    Timestamp observedAt = now();
    auto frontmost = frontmostApplicationContext();
    if (auto refused = CaptureMarkerRecorder::refusal(context, at, observedAt, processIdentifier,
                                                      frontmost ? frontmost->processIdentifier : std::nullopt,
                                                      expectedWindow)) {
        completion(markerError(*refused));
        return;
    }
    auto shared = shared_;
    auto stillCurrent = [shared, generation] {
        return shared->alive && shared->captureEnabled && shared->generation == generation;
    };
    CaptureMarkerRecorder::appendMarkerLink(context, at, observedAt, segmentStore_, store, mainThread_, stillCurrent,
                                            std::move(completion), persistence_);
}

}  // namespace quenby
