#include "AmbrelKit/radar/WorkOrganizationEntry.h"

#include <QLabel>
#include <QVBoxLayout>

#include "AmbrelKit/panel/AmbrelPanelAppearance.h"
#include "AmbrelKit/radar/WorkRadarDisclosure.h"
#include "AmbrelKit/radar/WorkRadarStyle.h"

namespace ambrel {

QWidget* WorkOrganizationEntry::list(WorkRadarDisclosure* group) {
    auto* list = new QWidget;
    auto* layout = new QVBoxLayout(list);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    group->contentLayout()->addWidget(list);
    return list;
}

QVBoxLayout* WorkOrganizationEntry::add(QWidget* list, const QString& title, const QString& reason) {
    auto* entry = new QWidget(list);
    auto* layout = new QVBoxLayout(entry);
    layout->setContentsMargins(0, 6, 0, 6);
    layout->setSpacing(5);
    layout->addWidget(WorkRadarStyle::plainLabel(title, AmbrelPanelAppearance::font(11, QFont::DemiBold), WorkRadarStyle::label(), entry));
    auto* because = WorkRadarStyle::plainLabel(reason, AmbrelPanelAppearance::font(11), WorkRadarStyle::secondary(), entry);
    because->setWordWrap(true);
    layout->addWidget(because);
    list->layout()->addWidget(entry);
    return layout;
}

}  // namespace ambrel
