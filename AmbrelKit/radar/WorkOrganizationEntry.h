#pragma once

// The parts the two organisation sections share: the list under a section's
// disclosure, and an entry opening with the item's title and the reason.

#include <QString>

class QVBoxLayout;
class QWidget;

namespace ambrel {

class WorkRadarDisclosure;

struct WorkOrganizationEntry {
    // An empty list added to `group`'s content.
    static QWidget* list(WorkRadarDisclosure* group);
    // An entry added to `list` showing `title` and `reason`; the rest goes into
    // the returned layout.
    static QVBoxLayout* add(QWidget* list, const QString& title, const QString& reason);
};

}  // namespace ambrel
