#include "QuenbyCore/memory/questions/HistorySegmentStore.h"

#include "QuenbyCore/memory/prompts/MemoryPromptBuilder.h"

namespace quenby {

std::unique_ptr<SegmentStore> makeHistorySegmentStore(std::optional<std::filesystem::path> root,
                                                      double segmentDuration, const Clock& clock) {
    return std::make_unique<SegmentStore>(std::move(root), segmentDuration, clock,
                                          [](const HistoryEvent& e) { return MemoryPromptBuilder::eventEvidenceLine(e); });
}

}  // namespace quenby
