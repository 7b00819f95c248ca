#pragma once

// The popover in which the user corrects one item's status: the four
// statuses with the shown one marked and, once the item carries a correction,
// "恢复自动判断". It only calls back; the row makes the model calls and
// closes it.

#include <QAbstractButton>
#include <QFrame>

#include <functional>
#include <vector>

#include "AmbrelKit/radar/WorkStatusPickerRows.h"

namespace ambrel {

class WorkStatusPickerRow : public QAbstractButton {
public:
    WorkStatusPickerRow(const WorkStatusPickerEntry& entry, QWidget* parent);

    const WorkStatusPickerEntry& entry() const { return entry_; }
    bool isHovering() const { return hovering_; }
    QSize sizeHint() const override { return {208, 35}; }

protected:
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;

private:
    WorkStatusPickerEntry entry_;
    bool hovering_ = false;
};

class WorkStatusPicker : public QFrame {
public:
    WorkStatusPicker(quenby::ActiveWorkItemStatus currentStatus, bool hasManualCorrection,
                     std::function<void(quenby::ActiveWorkItemStatus)> selectStatus,
                     std::function<void()> restoreAutomaticStatus, QWidget* parent = nullptr);

    const std::vector<WorkStatusPickerRow*>& rows() const { return rows_; }
    // "恢复自动判断"; none without a correction.
    QAbstractButton* restoreButton() const { return restore_; }

private:
    std::vector<WorkStatusPickerRow*> rows_;
    QAbstractButton* restore_ = nullptr;
};

}  // namespace ambrel
