#pragma once

// The radar's "自动整理记录（n）" section: the organisation changes made
// without the user, newest first, each with its reason, evidence and a button
// that reverses it. Absent while there is none.

#include <QWidget>

#include "AmbrelKit/model/AmbrelPanelActions.h"
#include "AmbrelKit/radar/WorkOrganizationPresentation.h"
#include "AmbrelKit/radar/WorkRadarInput.h"

namespace ambrel {

class WorkRadarDisclosure;

class WorkOrganizationReceipts : public QWidget {
public:
    WorkOrganizationReceipts(AmbrelPanelActions& actions, QWidget* parent = nullptr);

    void setInput(const WorkRadarInput& input);
    WorkRadarDisclosure* group() const { return group_; }
    const std::vector<WorkOrganizationReceipt>& receipts() const { return receipts_; }

private:
    void rebuild();

    AmbrelPanelActions& actions_;
    std::vector<WorkOrganizationReceipt> receipts_;
    WorkRadarDisclosure* group_;
    QWidget* entries_;
};

}  // namespace ambrel
