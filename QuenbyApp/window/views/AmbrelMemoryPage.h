#pragma once

// The main window's memory page: the page header, the pipeline strip and the
// memory history list, kept current with the model; it presents the ask sheet
// and the work-marker history.

#include <QPointer>
#include <QWidget>

#include <functional>

#include "QuenbyApp/window/views/AskHistorySheet.h"
#include "QuenbyApp/window/views/WorkMarkerHistory.h"
#include "QuenbyCore/foundation/Timestamp.h"

namespace quenby::app {

class AgentController;
class AmbrelPipelineStrip;
class AppModel;
class MemoryController;
class SummariesView;
class WorkMarkerController;

class AmbrelMemoryPage final : public QWidget {
public:
    using Now = std::function<Timestamp()>;
    // The page works on the memory controller (null: an empty list, and
    // summaries and questions do nothing) and the work markers (null: no
    // marker history), and reads the agents' readiness and the model's run
    // state. All must outlive the page. `now` is the clock the strip's
    // waiting time reads.
    AmbrelMemoryPage(AppModel& model, const AgentController& agents, MemoryController* memory,
                     WorkMarkerController* markers, Now now, QWidget* parent = nullptr);
    ~AmbrelMemoryPage() override;

    AmbrelPipelineStrip* strip() const { return strip_; }
    SummariesView* summaries() const { return summaries_; }
    AskHistorySheet* askSheet() const { return sheet_; }
    // Opens a new ask sheet: no question, no answer.
    void openAskSheet();
    // Opens the work-marker history, which refreshes the list as it appears.
    // Does nothing without a marker controller.
    void openMarkerHistory();
    WorkMarkerHistory* markerHistory() const { return markerHistory_; }
    // The header's folder button: the memory folder in the file manager; a
    // failure reaches the window's banner.
    void revealMemoriesFolder();

private:
    void refresh();

    AppModel& model_;
    const AgentController& agents_;
    MemoryController* memory_;
    WorkMarkerController* markers_;
    Now now_;
    uint64_t observer_ = 0;
    AmbrelPipelineStrip* strip_;
    SummariesView* summaries_;
    QPointer<AskHistorySheet> sheet_;
    QPointer<WorkMarkerHistory> markerHistory_;
};

}  // namespace quenby::app
