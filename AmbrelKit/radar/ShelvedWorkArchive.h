#pragma once

// The radar's "已搁置（n）" section: every shelved item as a full row with a
// "恢复跟进" button. Rows are keyed by item id, so their state survives new
// values. Absent while nothing is shelved.

#include <QWidget>

#include <map>

#include "AmbrelKit/model/AmbrelPanelActions.h"
#include "AmbrelKit/radar/WorkRadarInput.h"
#include "QuenbyCore/foundation/Scheduler.h"

class QAbstractButton;

namespace ambrel {

class WorkItemRow;
class WorkRadarDisclosure;

class ShelvedWorkArchive : public QWidget {
public:
    ShelvedWorkArchive(AmbrelPanelActions& actions, quenby::Scheduler& main, QWidget* parent = nullptr);

    void setInput(const WorkRadarInput& input, quenby::Timestamp now);
    void setScrolling(bool scrolling);
    void setReduceMotion(bool reduce);
    WorkRadarDisclosure* group() const { return group_; }
    WorkItemRow* row(const quenby::Uuid& id) const;
    QAbstractButton* resumeButton(const quenby::Uuid& id) const;

private:
    struct Entry {
        QWidget* widget;
        WorkItemRow* row;
        QAbstractButton* resume;
    };

    AmbrelPanelActions& actions_;
    quenby::Scheduler& main_;
    bool reduceMotion_ = false;
    WorkRadarDisclosure* group_;
    std::map<quenby::Uuid, Entry> entries_;
};

}  // namespace ambrel
