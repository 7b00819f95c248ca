#pragma once

// Whether the capture's event writes work, as a state that changes only at
// its edges: a disk that stays full is one failure, not one per lost event.
//
// Threading: not thread-safe; one thread notes the outcomes (the persistence
// chain's queue).

#include <exception>
#include <optional>

#include "QuenbyCore/foundation/Json.h"

namespace quenby {

// Why event writes fail, as the application tells the user.
enum class CaptureWriteFailure {
    diskFull,     // the file system is full or the quota used up
    writeFailed,  // any other failure to write
};

QUENBY_JSON_ENUM(CaptureWriteFailure, {
    {CaptureWriteFailure::diskFull, "diskFull"},
    {CaptureWriteFailure::writeFailed, "writeFailed"},
})

// The kind of a failed write's error (not null).
CaptureWriteFailure classifyCaptureWriteFailure(const std::exception_ptr& error);

class CaptureWriteHealth {
public:
    struct Change {
        std::optional<CaptureWriteFailure> failure;  // none: writes work again
        std::exception_ptr error;                    // the failure's first error; null when none
    };

    // Notes one write's outcome (`error` null: it succeeded). Returns the
    // change when the state changes: the first failure, a failure of another
    // kind, or the first success after failures; nothing otherwise.
    std::optional<Change> note(const std::exception_ptr& error);

    std::optional<CaptureWriteFailure> failure() const { return failure_; }

private:
    std::optional<CaptureWriteFailure> failure_;
};

}  // namespace quenby
