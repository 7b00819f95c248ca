#pragma once

// The history of one item up to a chosen moment: its state then and now, how
// long its record spans and waited, the saved changes up to the moment and
// those after it. Redraws on each change of the period state. Main thread only.

#include <QWidget>

#include <set>
#include <string>

#include "QuenbyApp/period/WorkItemHistory.h"
#include "QuenbyApp/period/views/PeriodCardBase.h"
#include "QuenbyCore/foundation/Timestamp.h"

namespace quenby::app {

class AmbrelPeriodPresentation;

class WorkPeriodItemHistory final : public QWidget {
public:
    // `period` must outlive the view.
    WorkPeriodItemHistory(AmbrelPeriodPresentation& period, std::string itemID, Timestamp through,
                          QWidget* parent = nullptr);
    ~WorkPeriodItemHistory() override;

    // What is drawn now.
    const WorkItemHistory& shown() const { return shown_; }

private:
    // Builds the column afresh when the value changed; open citation lists stay open.
    void refresh(bool force);
    void build(QWidget* content);

    AmbrelPeriodPresentation& period_;
    std::string itemID_;
    Timestamp through_;
    WorkItemHistory shown_;
    QWidget* content_ = nullptr;
    std::set<Uuid> openCitations_;  // rows whose citation list is open
    periodcard::PeriodChangeFollower follower_;
};

}  // namespace quenby::app
