#pragma once

// The user's answer on a reminder card as the store records it, kept by the
// caller to undo it, and the refusal of an action taken on an outdated view
// (also used by organisation feedback). In memory only, never stored.

#include <optional>
#include <stdexcept>
#include <string>

#include "QuenbyCore/activework/model/ActiveWorkItem.h"
#include "QuenbyCore/activework/model/ActiveWorkItemDisposition.h"

namespace quenby {

struct ActiveWorkItemFeedbackChange {
    ActiveWorkItem item;                    // as the caller passed it
    ActiveWorkItemDisposition disposition;  // exactly as saved
    std::optional<ActiveWorkItemDisposition> previousDisposition;
    std::optional<ActiveWorkItem> previousCompletedItem;

    friend bool operator==(const ActiveWorkItemFeedbackChange&, const ActiveWorkItemFeedbackChange&) = default;
};

class ActiveWorkItemFeedbackError : public std::runtime_error {
public:
    enum class Code { changedSinceAction };

    explicit ActiveWorkItemFeedbackError(Code code = Code::changedSinceAction)
        : std::runtime_error(describe(code)), code_(code) {}

    Code code() const { return code_; }
    std::string errorDescription() const { return what(); }
    static std::string describe(Code) { return "事项状态已有新的修改，请查看最新状态后再操作。"; }

    friend bool operator==(const ActiveWorkItemFeedbackError&, const ActiveWorkItemFeedbackError&) { return true; }

private:
    Code code_;
};

}  // namespace quenby
