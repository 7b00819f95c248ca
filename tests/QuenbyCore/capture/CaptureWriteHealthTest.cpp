#include <gtest/gtest.h>

#include <cerrno>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "QuenbyCore/capture/CaptureWriteHealth.h"

// The state of the event writes changes only at its edges.

namespace quenby {
namespace {

std::exception_ptr systemError(int code) {
    return std::make_exception_ptr(std::system_error(code, std::generic_category(), "write /data/events.jsonl"));
}

TEST(CaptureWriteHealth, ToldOnlyWhenTheStateChanges) {
    const std::exception_ptr full = systemError(ENOSPC);
    const std::exception_ptr quota = systemError(EDQUOT);
    const std::exception_ptr denied = systemError(EACCES);
    const std::exception_ptr unknown = std::make_exception_ptr(std::runtime_error("no events file open"));
    using Told = std::optional<std::optional<CaptureWriteFailure>>;  // outer none: nothing told
    const struct {
        const char* name;
        std::exception_ptr outcome;  // null: the write succeeded
        Told told;
    } steps[] = {
        {"writes that work say nothing", nullptr, std::nullopt},
        {"the disk fills", full, CaptureWriteFailure::diskFull},
        {"every further lost event alike", full, std::nullopt},
        {"a used-up quota is the same kind", quota, std::nullopt},
        {"another failure is another kind", denied, CaptureWriteFailure::writeFailed},
        {"as is one without a system code", unknown, std::nullopt},
        {"the disk full again", full, CaptureWriteFailure::diskFull},
        {"a write succeeds", nullptr, std::optional<CaptureWriteFailure>()},
        {"and the next one too", nullptr, std::nullopt},
    };
    CaptureWriteHealth health;
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        const auto change = health.note(step.outcome);
        ASSERT_EQ(change.has_value(), step.told.has_value());
        if (!change) continue;
        EXPECT_EQ(change->failure, *step.told);
        EXPECT_EQ(change->error, step.outcome);
        EXPECT_EQ(health.failure(), *step.told);
    }
}

}  // namespace
}  // namespace quenby
