#pragma once

// The line that a control asking for a summary by hand shows beside itself:
// what was written, or why nothing was. Shared by the agent page's button and
// the memory history menu, so both say it alike.

#include <optional>
#include <string>

#include "QuenbyApp/shell/ManualSummaryOutcome.h"

namespace quenby::app {

class LocalTimeText;

// The created memory's message, or why nothing was written, with the window's
// times in `time`. None when the summary failed (the window's banner says why)
// or did not run.
std::optional<std::string> manualSummaryResultText(const ManualSummaryOutcome& outcome, const LocalTimeText& time);

}  // namespace quenby::app
