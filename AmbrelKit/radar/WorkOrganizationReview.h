#pragma once

// The radar's "整理建议（n）" section: the items the agent proposes to group,
// shelve or resume, each with its reason, target and evidence, adopted or
// declined one by one or all at once. Absent while nothing is proposed.

#include <QWidget>

#include "AmbrelKit/model/AmbrelPanelActions.h"
#include "AmbrelKit/radar/WorkRadarInput.h"

class QAbstractButton;

namespace ambrel {

class WorkRadarDisclosure;

class WorkOrganizationReview : public QWidget {
public:
    WorkOrganizationReview(AmbrelPanelActions& actions, QWidget* parent = nullptr);

    void setInput(const WorkRadarInput& input);
    WorkRadarDisclosure* group() const { return group_; }
    // "全部采用" and "保留现状" of the header.
    QAbstractButton* acceptAllButton() const { return acceptAll_; }
    QAbstractButton* keepAllButton() const { return keepAll_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void review(const std::vector<quenby::ActiveWorkItem>& items, bool accept);
    void rebuild();

    AmbrelPanelActions& actions_;
    std::vector<quenby::ActiveWorkItem> reviews_;
    std::vector<quenby::ActiveWorkItem> allItems_;
    WorkRadarDisclosure* group_;
    QAbstractButton* acceptAll_;
    QAbstractButton* keepAll_;
    QWidget* entries_;
};

}  // namespace ambrel
