#pragma once

#include <memory>
#include <optional>

#include "QuenbyCore/events/SegmentStore.h"

namespace quenby {

// The segment store as the application opens it (600-second segments by
// default): its search scores events against their memory evidence line, so
// a question finds what the memory prompts show. Every instance the
// application creates, writer and readers alike, comes from here.
std::unique_ptr<SegmentStore> makeHistorySegmentStore(std::optional<std::filesystem::path> root = std::nullopt,
                                                      double segmentDuration = 600,
                                                      const Clock& clock = SystemClock::shared());

}  // namespace quenby
