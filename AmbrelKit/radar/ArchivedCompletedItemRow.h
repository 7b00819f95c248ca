#pragma once

// One entry of the completed archive: the item struck through with its
// completion time, a restore button that names itself on hover, and the
// records grouped under it.

#include <QWidget>

#include "AmbrelKit/model/AmbrelPanelActions.h"
#include "AmbrelKit/radar/WorkRadarInput.h"

class QLabel;
class QLocale;
class QTimeZone;

namespace ambrel {

class WorkRadarDisclosure;
class WorkRadarHoverButton;

class ArchivedCompletedItemRow : public QWidget {
public:
    ArchivedCompletedItemRow(AmbrelPanelActions& actions, QWidget* parent = nullptr);

    void setItem(const AmbrelPanelState::ArchivedCompletedItem& item, const WorkRadarInput& input, quenby::Timestamp now,
                 const QTimeZone& zone, const QLocale& locale);
    void setScrolling(bool scrolling);
    WorkRadarHoverButton* restoreButton() const { return restore_; }
    QLabel* completedAtLabel() const { return completedAt_; }
    WorkRadarDisclosure* groupedRecords() const { return records_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void refreshRestore();

    AmbrelPanelActions& actions_;
    AmbrelPanelState::ArchivedCompletedItem item_;
    QLabel* title_;
    QLabel* completedAt_;
    WorkRadarHoverButton* restore_;
    WorkRadarDisclosure* records_;
};

}  // namespace ambrel
