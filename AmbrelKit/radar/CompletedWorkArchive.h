#pragma once

// The first element of the radar's list: a bar "已完成" with the count that
// opens into one entry per completed item. The expanded flag is the model's,
// so pressing the bar asks the panel actions to flip it. Opening and closing
// take 0.18 s; entries added or removed while open move in from the top and
// fade. Reduced motion makes both immediate.

#include <QWidget>

#include <QLocale>
#include <QTimeZone>
#include <map>
#include <memory>

#include "AmbrelKit/model/AmbrelPanelActions.h"
#include "AmbrelKit/panel/AmbrelAnimatedValue.h"
#include "AmbrelKit/radar/WorkRadarInput.h"

class QAbstractButton;

namespace ambrel {

class ArchivedCompletedItemRow;
class WorkRadarListMotion;

class CompletedWorkArchive : public QWidget {
public:
    static constexpr double toggleDuration = 0.18;

    // `main` times the opening and the entries' moves.
    CompletedWorkArchive(AmbrelPanelActions& actions, quenby::Scheduler& main, QWidget* parent = nullptr);
    ~CompletedWorkArchive() override;

    void setInput(const WorkRadarInput& input, quenby::Timestamp now, const QTimeZone& zone, const QLocale& locale);
    void setScrolling(bool scrolling);
    void setReduceMotion(bool reduce);
    // 0 closed ... 1 open; between while the entries open or close.
    double openness() const { return openness_.value(); }
    QWidget* entryList() const { return list_; }
    QAbstractButton* toggleBar() const { return bar_; }
    ArchivedCompletedItemRow* row(const std::string& stableKey) const;
    size_t rowCount() const { return rows_.size(); }

private:
    AmbrelPanelActions& actions_;
    QAbstractButton* bar_;
    QWidget* list_;
    void showOpenness();

    bool expanded_ = false;
    bool hasInput_ = false;
    bool reduceMotion_ = false;
    AmbrelAnimatedValue openness_;
    std::unique_ptr<WorkRadarListMotion> entryMotion_;
    std::map<std::string, ArchivedCompletedItemRow*> rows_;
};

}  // namespace ambrel
