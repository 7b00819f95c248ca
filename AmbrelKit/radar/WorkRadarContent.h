#pragma once

// The body of one work item, shared by the radar's rows and the home list:
// labelled content rows, the shelved note, the time of the last activity and
// a button that unfolds the details. Its expanded state belongs to the widget,
// so it survives new values of the same item.

#include <QWidget>

#include <string>

#include "QuenbyCore/activework/model/ActiveWorkItem.h"

class QLabel;
class QToolButton;
class QVBoxLayout;

namespace ambrel {

class WorkRadarContent : public QWidget {
public:
    explicit WorkRadarContent(QWidget* parent = nullptr);

    // Shows `item` with `activityLabel` as its last activity, unchanged.
    void setItem(const quenby::ActiveWorkItem& item, const std::string& activityLabel);
    bool isExpanded() const { return expanded_; }
    void setExpanded(bool expanded);
    QToolButton* detailToggle() const { return toggle_; }

private:
    void rebuild();

    quenby::ActiveWorkItem item_;
    std::string activityLabel_;
    bool expanded_ = false;
    QVBoxLayout* rows_;
    QLabel* activity_;
    QToolButton* toggle_;
    QWidget* details_;
    QVBoxLayout* detailsLayout_;
};

}  // namespace ambrel
