#include "QuenbyCore/capture/CaptureWriteHealth.h"

#include "QuenbyCore/foundation/ErrorText.h"

namespace quenby {

CaptureWriteFailure classifyCaptureWriteFailure(const std::exception_ptr& error) {
    return isStorageFull(error) ? CaptureWriteFailure::diskFull : CaptureWriteFailure::writeFailed;
}

std::optional<CaptureWriteHealth::Change> CaptureWriteHealth::note(const std::exception_ptr& error) {
    const std::optional<CaptureWriteFailure> now =
        error ? std::optional(classifyCaptureWriteFailure(error)) : std::nullopt;
    if (now == failure_) return std::nullopt;
    failure_ = now;
    return Change{now, error};
}

}  // namespace quenby
