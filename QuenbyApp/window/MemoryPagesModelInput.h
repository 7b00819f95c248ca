#pragma once

// What the memory, history, ask and capture pages read of the application
// model and of the agent and memory controllers, gathered into the plain
// inputs of their presentations. Main thread only (it reads them).

#include "QuenbyApp/window/CapturePagePresentation.h"
#include "QuenbyApp/window/MemoryHistoryPresentation.h"
#include "QuenbyApp/window/MemoryPagePresentation.h"
#include "QuenbyCore/memory/questions/HistoryAnswer.h"

namespace quenby::app {

class AgentController;
class AppModel;
class MemoryController;

// A null `memory` (no memory engine) reads as an empty list that is not loading.
PipelineStripInput pipelineStripInput(const AppModel& model, const AgentController& agents,
                                      const MemoryController* memory, Timestamp now);
MemoryHistoryInput memoryHistoryInput(const AgentController& agents, const MemoryController* memory, Timestamp now);
// The last question's answer; none without a memory controller.
const std::optional<HistoryAnswer>& historyAnswer(const MemoryController* memory);
CapturePageInput capturePageInput(const AppModel& model);

}  // namespace quenby::app
