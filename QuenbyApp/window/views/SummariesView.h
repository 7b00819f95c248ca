#pragma once

// The memory history list: a header with the title, the line under it,
// "最近标记", the search, the menu (kind filter, reload, memory folder, generate now) and
// "问问记忆", with the result of a generate entry under them (until a later
// memory is written); then the
// loading view, the day cards of timeline rows, or the empty state. It keeps
// only its own view state (search, filter, expanded days, that result) and
// hands the user's actions to its handlers. Memory texts are shown as plain
// text.

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "QuenbyApp/shell/ManualSummaryOutcome.h"
#include "QuenbyApp/window/LocalTimeText.h"
#include "QuenbyApp/window/MemoryHistoryPresentation.h"

class QLabel;
class QLineEdit;
class QMenu;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

namespace quenby::app {

namespace kit {
class AmbrelActionButton;
}

class SummariesView final : public QWidget {
public:
    // The widest the line of a generate entry's result grows, under the header's controls.
    static constexpr int kActionResultWidth = 380;
    struct Handlers {
        std::function<void()> reload;
        std::function<void()> revealFolder;
        // The two generate entries; `done` is told what the summary came to.
        std::function<void(int minutes, ManualSummaryDone done)> summarize;
        std::function<void()> ask;
        // Opens the work-marker history; without it there is no "最近标记".
        std::function<void()> showMarkers;
        // An application entry's identity; the shared resolver's id when empty.
        ApplicationIdentityKey identityKey;
    };

    explicit SummariesView(Handlers handlers, QWidget* parent = nullptr);
    ~SummariesView() override;

    void setInput(const MemoryHistoryInput& input);
    const MemoryHistoryContent& content() const { return content_; }
    const MemoryHistoryViewState& viewState() const { return state_; }
    // What the header's controls do (also for tests).
    void setSearchQuery(const std::string& query);
    void setSearchShown(bool shown);
    void setFilter(MemoryFilter filter);
    void setDayExpanded(Timestamp day, bool expanded);
    QMenu* menu() const { return menu_; }

private:
    void rebuild();
    void rebuildDays();
    void summarize(int minutes);
    void showSummaryResult(const ManualSummaryOutcome& outcome);

    Handlers handlers_;
    LocalTimeText time_;
    MemoryHistoryInput input_;
    MemoryHistoryViewState state_;
    MemoryHistoryContent content_;
    bool hasContent_ = false;

    QLabel* subtitle_;
    QLabel* actionResult_;
    // The outcome the result line tells, and the memories listed when it was shown.
    std::optional<ManualSummaryOutcome> shownResult_;
    std::set<Uuid> memoriesAtResult_;
    QWidget* searchRow_;
    QLineEdit* searchField_;
    QWidget* clearSearch_;
    QMenu* menu_;
    std::vector<QAction*> filterActions_;
    std::vector<QAction*> modelActions_;
    kit::AmbrelActionButton* ask_;
    QStackedWidget* body_;
    QScrollArea* scroll_;
    QVBoxLayout* dayList_;
    QLabel* emptyIcon_;
    QLabel* emptyTitle_;
    QLabel* emptyDescription_;
    std::vector<QWidget*> dayCards_;
};

}  // namespace quenby::app
