#pragma once

// The period's timeline card with paging, and the card of the item to continue and the waiting item.

#include <QAbstractButton>
#include <QWidget>

#include <vector>

#include "QuenbyApp/period/PeriodTimelineRows.h"
#include "QuenbyApp/period/views/PeriodCardBase.h"

namespace quenby::app {

class AmbrelPeriodPresentation;
class PeriodTextBlock;

class AmbrelCanvasView final : public QWidget {
public:
    // `period` must outlive the view.
    AmbrelCanvasView(AmbrelPeriodPresentation& period, QWidget* parent = nullptr);
    ~AmbrelCanvasView() override;

    int visibleCount() const { return visibleCount_.value(); }

    // For tests: what the last redraw built.
    const WorkTimelineCard& card() const { return card_; }
    const std::vector<QAbstractButton*>& momentButtons() const { return momentButtons_; }
    QAbstractButton* pagingButton() const { return pagingButton_; }
    QAbstractButton* workReviewButton() const { return workReviewButton_; }
    // The continuing item's title first, when shown.
    const std::vector<QAbstractButton*>& nextButtons() const { return nextButtons_; }
    // The excerpts of the shown moments, in order.
    const std::vector<PeriodTextBlock*>& excerpts() const { return excerpts_; }

private:
    void rebuild();
    QWidget* buildTimelineCard(QWidget* parent);
    QWidget* buildHeader(QWidget* parent);
    QWidget* buildEmptyState(QWidget* parent);
    // Row `index` of the card.
    QWidget* buildRow(size_t index, QWidget* parent);
    QWidget* buildFooter(QWidget* parent);
    QWidget* buildContinuation(QWidget* parent);

    AmbrelPeriodPresentation& period_;
    WorkTimelineVisibleCount visibleCount_;
    WorkTimelineCard card_;
    std::vector<WorkTimelineNext> blocks_;
    QWidget* content_ = nullptr;
    std::vector<QAbstractButton*> momentButtons_;
    QAbstractButton* pagingButton_ = nullptr;
    QAbstractButton* workReviewButton_ = nullptr;
    std::vector<QAbstractButton*> nextButtons_;
    std::vector<PeriodTextBlock*> excerpts_;
    periodcard::PeriodChangeFollower follower_;
};

}  // namespace quenby::app
