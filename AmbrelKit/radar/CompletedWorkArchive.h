#pragma once

// The first element of the radar's list: a bar "已完成" with the count that
// opens into one entry per completed item. The expanded flag is the model's,
// so pressing the bar asks the panel actions to flip it.

#include <QWidget>

#include <QLocale>
#include <QTimeZone>
#include <map>

#include "AmbrelKit/model/AmbrelPanelActions.h"
#include "AmbrelKit/radar/WorkRadarInput.h"

class QAbstractButton;

namespace ambrel {

class ArchivedCompletedItemRow;

class CompletedWorkArchive : public QWidget {
public:
    CompletedWorkArchive(AmbrelPanelActions& actions, QWidget* parent = nullptr);

    void setInput(const WorkRadarInput& input, quenby::Timestamp now, const QTimeZone& zone, const QLocale& locale);
    void setScrolling(bool scrolling);
    QAbstractButton* toggleBar() const { return bar_; }
    ArchivedCompletedItemRow* row(const std::string& stableKey) const;
    size_t rowCount() const { return rows_.size(); }

private:
    AmbrelPanelActions& actions_;
    QAbstractButton* bar_;
    QWidget* list_;
    bool expanded_ = false;
    std::map<std::string, ArchivedCompletedItemRow*> rows_;
};

}  // namespace ambrel
