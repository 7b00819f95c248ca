#include "QuenbyCore/capture/CaptureMarkerRecorder.h"

#include <memory>
#include <string>

namespace quenby {

std::optional<WindowContext> CaptureMarkerRecorder::expectedWindow(
    const std::optional<int32_t>& processIdentifier) const {
    if (lastContext_ &&
        (lastContext_->application ? lastContext_->application->processIdentifier : std::nullopt) ==
            processIdentifier)
        return lastContext_->window;
    return std::nullopt;
}

std::optional<markers::WorkMarkerError::Code> CaptureMarkerRecorder::refusal(
    const CapturedDesktopContext& context, Timestamp at, Timestamp observedAt,
    const std::optional<int32_t>& processIdentifier, const std::optional<int32_t>& frontmostProcessIdentifier,
    const std::optional<WindowContext>& expectedWindow) {
    using Code = markers::WorkMarkerError::Code;
    if (observedAt.secondsSince(at) >= kDeadlineSeconds) return Code::contextChanged;
    auto capturedPID = context.application ? context.application->processIdentifier : std::nullopt;
    if (frontmostProcessIdentifier != processIdentifier || capturedPID != processIdentifier)
        return Code::contextChanged;
    if (expectedWindow && expectedWindow->windowIdentifier &&
        (!context.window || context.window->windowIdentifier != expectedWindow->windowIdentifier))
        return Code::contextChanged;
    return std::nullopt;
}

void CaptureMarkerRecorder::appendMarkerLink(const CapturedDesktopContext& context, Timestamp at,
                                             Timestamp observedAt, SegmentStore& segments,
                                             markers::WorkMarkerStore& store, Scheduler& mainThread,
                                             std::function<bool()> stillCurrent, Completion completion,
                                             CapturePersistenceChain& chain) {
    using Code = markers::WorkMarkerError::Code;
    std::optional<AccessibilityTreeContext> tree;
    if (context.accessibilityTree)
        tree = AccessibilityTreeContext{AccessibilityTreeMode::full, *context.accessibilityTree,
                                        context.accessibilityCoverage};
    HistoryEvent event(Uuid::random(), observedAt, HistoryEventKind::accessibilityChanged, context.application,
                       context.window, std::nullopt, std::nullopt,
                       SelectionContext{context.selectedText, context.target}, tree,
                       std::string("User marker context observation"));
    auto marker = markers::WorkMarker::make(Uuid::random(), at, event.timestamp, context.application, context.window,
                                            {event.id});

    // Both writes happen after every earlier write, and the completion goes
    // back to the main thread.
    SegmentStore* segmentStore = &segments;
    Scheduler* main = &mainThread;
    auto done = std::make_shared<Completion>(std::move(completion));
    auto finish = [main, done](Result result) {
        main->post([done, result = std::move(result)] { (*done)(result); });
    };
    chain.append([segmentStore, &store, event = std::move(event), marker = std::move(marker), finish,
                  stillCurrent = std::move(stillCurrent)] {
        if (!stillCurrent()) return finish(error(Code::unavailable));
        try {
            segmentStore->append(event);
        } catch (...) {
            return finish(std::current_exception());
        }
        if (!stillCurrent()) return finish(error(Code::unavailable));
        try {
            store.insert(marker);
        } catch (...) {
            return finish(std::current_exception());
        }
        finish(marker);
    });
}

}  // namespace quenby
