#pragma once

// The sheet of recent work markers: the header with "刷新" and "完成" (which
// also answers Escape), the hint naming the shortcut in effect, the
// controller's load error, and the markers newest first, each with its time,
// where it was set, its review status, its linked work items with "查看事项",
// its memories in a collapsed "相关记忆" group, and "取消标记" while it is
// not cancelled; or the empty state. Everything comes from the controller on
// refresh(); the sheet keeps only which memory groups the user opened.
// Window titles and memories are shown as plain text.

#include <QDialog>

#include <set>
#include <string>
#include <vector>

#include "QuenbyApp/window/LocalTimeText.h"
#include "QuenbyApp/window/WorkMarkerPresentation.h"

class QLabel;
class QStackedWidget;
class QVBoxLayout;

namespace quenby::app {

class WorkMarkerController;

class WorkMarkerHistory final : public QDialog {
public:
    static constexpr int kWidth = 680;
    static constexpr int kHeight = 560;

    // `controller` must outlive the sheet.
    explicit WorkMarkerHistory(WorkMarkerController& controller, QWidget* parent = nullptr);
    ~WorkMarkerHistory() override;

    // Shows the controller's current values; the host calls it on every change.
    void refresh();
    const WorkMarkerHistoryContent& content() const { return content_; }
    // Opens or closes a marker's "相关记忆" group.
    void setMemoriesExpanded(const Uuid& id, bool expanded);

protected:
    // Every appearance asks the controller for a fresh list.
    void showEvent(QShowEvent* event) override;

private:
    void rebuildRows();
    QWidget* makeRow(const WorkMarkerHistoryRow& row, QWidget* parent);

    WorkMarkerController& controller_;
    LocalTimeText time_;
    WorkMarkerHistoryContent content_;
    bool hasContent_ = false;
    std::set<std::string> expandedMemories_;

    QLabel* hint_;
    QLabel* loadError_;
    QStackedWidget* body_;
    QVBoxLayout* rowList_;
    std::vector<QWidget*> rows_;
};

}  // namespace quenby::app
