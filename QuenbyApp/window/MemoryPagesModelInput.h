#pragma once

// What the memory, history, ask and capture pages read of the application
// model, gathered into the plain inputs of their presentations. Main thread
// only (it reads the model).

#include "QuenbyApp/window/CapturePagePresentation.h"
#include "QuenbyApp/window/MemoryHistoryPresentation.h"
#include "QuenbyApp/window/MemoryPagePresentation.h"

namespace quenby::app {

class AppModel;

PipelineStripInput pipelineStripInput(const AppModel& model, Timestamp now);
MemoryHistoryInput memoryHistoryInput(const AppModel& model, Timestamp now);
CapturePageInput capturePageInput(const AppModel& model);

}  // namespace quenby::app
