#pragma once

// The review's detail sheet: a window-modal dialog over the main window that
// shows the period's current sheet, with a back button while there is a trail
// and a close button. Its column is rebuilt only for another sheet or blocks
// of other kinds; otherwise only the blocks that draw differently are
// replaced, so hosted views, the focus and the scroll position survive a tick
// or a reload; a new sheet starts at the top. It closes when the sheet goes
// away; Escape, the close button and the window manager's close empty the
// sheet and its trail. Main thread only.

#include <QDialog>

#include <optional>
#include <vector>

#include "QuenbyApp/period/AmbrelPeriodPresentation.h"
#include "QuenbyApp/period/PeriodSheetContent.h"
#include "QuenbyApp/period/PeriodSheetServices.h"
#include "QuenbyApp/period/views/PeriodCardBase.h"

class QAbstractButton;
class QScrollArea;
class QVBoxLayout;

namespace quenby::app {

class AmbrelPeriodSheet final : public QDialog {
public:
    static constexpr int kWidth = 650;
    static constexpr int kHeight = 640;

    // `period` must outlive the sheet.
    AmbrelPeriodSheet(AmbrelPeriodPresentation& period, PeriodSheetServices services, QWidget* parent = nullptr);
    ~AmbrelPeriodSheet() override;

    // For tests: what is shown and the widgets that show it.
    const PeriodSheetContent& content() const { return content_; }
    QAbstractButton* backButton() const { return back_; }
    QAbstractButton* closeButton() const { return close_; }
    QScrollArea* scrollArea() const { return scroll_; }
    // The column's widgets, one per block, in order.
    const std::vector<QWidget*>& blockWidgets() const { return blockWidgets_; }
    // The first hosted view of that kind, or none.
    QWidget* hostedView(PeriodSheetHosted hosted) const;

    // Escape and the window manager's close.
    void reject() override;

private:
    void refresh();
    void rebuild();
    // Whether `next` lists blocks of the shown kinds in the shown order.
    bool sameBlockKinds(const PeriodSheetContent& next) const;
    // Takes `next` and replaces the widgets of the blocks that draw differently.
    void updateBlocks(PeriodSheetContent next);
    // The widget of block `index` of the content, in the column.
    QWidget* blockWidget(size_t index);
    QWidget* hostedWidget(const PeriodSheetBlock& block, QWidget* parent);

    AmbrelPeriodPresentation& period_;
    PeriodSheetServices services_;
    PeriodSheetContent content_;
    std::optional<AmbrelPeriodPresentation::Sheet> shownSheet_;
    QAbstractButton* back_ = nullptr;
    QAbstractButton* close_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QWidget* column_ = nullptr;
    std::vector<QWidget*> blockWidgets_;
    periodcard::PeriodChangeFollower follower_;
};

}  // namespace quenby::app
