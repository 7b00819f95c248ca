#pragma once

// What was done in the shown period and how far each piece of work got: one
// row per reviewed piece of work, paged, with the review's issues and the
// links to the usage and definitions sheets. Redraws on each change of the
// period state. Main thread only.

#include <QAbstractButton>
#include <QWidget>

#include <cstddef>
#include <vector>

#include "QuenbyApp/period/WorkPeriodWorkReviewContent.h"
#include "QuenbyApp/period/views/PeriodCardBase.h"

namespace quenby::app {

class AmbrelPeriodPresentation;

class WorkPeriodWorkReviewView final : public QWidget {
public:
    // `period` must outlive the view.
    explicit WorkPeriodWorkReviewView(AmbrelPeriodPresentation& period, QWidget* parent = nullptr);
    ~WorkPeriodWorkReviewView() override;

    size_t visibleCount() const { return visibleCount_.value(); }

    // For tests: what the last redraw built.
    const WorkPeriodWorkReviewContent& content() const { return content_; }
    const std::vector<QAbstractButton*>& rowButtons() const { return rowButtons_; }
    QAbstractButton* pagingButton() const { return pagingButton_; }
    // "App 使用记录", then "统计说明".
    const std::vector<QAbstractButton*>& linkButtons() const { return linkButtons_; }
    // The loading line's indicator while no review is there.
    QWidget* busyIndicator() const { return busy_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void rebuild();
    void build(QWidget* body);
    QWidget* buildReviewBlock(QWidget* parent);

    AmbrelPeriodPresentation& period_;
    WorkReviewVisibleCount visibleCount_;
    WorkPeriodWorkReviewContent content_;
    QWidget* body_ = nullptr;
    std::vector<QAbstractButton*> rowButtons_;
    QAbstractButton* pagingButton_ = nullptr;
    std::vector<QAbstractButton*> linkButtons_;
    QWidget* busy_ = nullptr;
    periodcard::PeriodChangeFollower follower_;
};

}  // namespace quenby::app
