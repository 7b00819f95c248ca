#pragma once

// The day and week review page: a fixed header (title, the day/week control,
// the run control) over one scrolling column with the date row and its count
// tiles, the notices, the trend and distribution cards, the timeline and the
// footer. Paints what PeriodDashboardContent gives and forwards clicks there.
// While shown it moves the period's clock once a minute on the main
// scheduler; each appearance and each activation of the application asks the
// home presentation for a refresh. Main thread only.

#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <vector>

#include "QuenbyApp/period/PeriodDashboardContent.h"
#include "QuenbyCore/foundation/Scheduler.h"

class QAbstractButton;
class QBoxLayout;
class QLabel;
class QMenu;
class QVBoxLayout;

namespace quenby::app {

namespace kit {
class AmbrelSegmentedControl;
}
class AmbrelCanvasView;
class WorkPeriodCalendar;
class WorkPeriodDistributionView;
class WorkPeriodTrendView;

class AmbrelPeriodHomeView final : public QWidget {
public:
    static constexpr int kClockSeconds = 60;
    // The minute's refresh shares a wake-up with the session's 5-second sample.
    static constexpr int kClockLeewaySeconds = 5;
    static constexpr int kCalendarWidth = 316;

    // Shows the period's detail sheet; calls `dismissed` when the user closes it.
    using SheetPresenter = std::function<void(QWidget* page, std::function<void()> dismissed)>;

    // `home` and `period` (the home presentation's) and `main` must outlive the view.
    AmbrelPeriodHomeView(AmbrelHomePresentation& home, AmbrelPeriodPresentation& period, Scheduler& main,
                         QWidget* parent = nullptr);
    ~AmbrelPeriodHomeView() override;

    // Without one, a sheet stays in the presentation with nothing shown.
    void setSheetPresenter(SheetPresenter presenter);
    // The presented sheet went away: no sheet and no trail are left.
    void sheetDismissed();

    // The controls, for tests.
    kit::AmbrelSegmentedControl* modeControl() const { return modeControl_; }
    QAbstractButton* previousButton() const { return previous_; }
    QAbstractButton* rangeButton() const { return range_; }
    QAbstractButton* nextButton() const { return next_; }
    QAbstractButton* presentButton() const { return present_; }
    QLabel* statusLine() const { return status_; }
    const std::vector<QAbstractButton*>& tileButtons() const { return tiles_; }
    std::vector<QString> noticeTexts() const;
    QAbstractButton* footerButton(WorkDashboardAction action) const;
    QMenu* moreMenu() const { return menu_; }
    QWidget* calendarPopup() const { return calendarPopup_; }
    WorkPeriodCalendar* calendar() const;
    WorkDashboardCardArrangement cardArrangement() const;
    WorkPeriodTrendView* trendCard() const { return trend_; }
    WorkPeriodDistributionView* distributionCard() const { return distribution_; }
    bool clockRunning() const { return clockTask_ != 0; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QWidget* buildHeader();
    QWidget* buildDateNavigation(QWidget* parent);
    QWidget* buildFooter(QWidget* parent);
    void refresh();
    void toggleCalendar();
    void scheduleTick();
    void stopClock();

    AmbrelHomePresentation& home_;
    AmbrelPeriodPresentation& period_;
    Scheduler& main_;
    uint64_t homeObserver_ = 0;
    uint64_t periodObserver_ = 0;
    TaskId clockTask_ = 0;
    SheetPresenter sheetPresenter_;
    bool sheetShown_ = false;

    kit::AmbrelSegmentedControl* modeControl_ = nullptr;
    QAbstractButton* previous_ = nullptr;
    QAbstractButton* range_ = nullptr;
    QAbstractButton* next_ = nullptr;
    QAbstractButton* present_ = nullptr;
    QLabel* status_ = nullptr;
    std::vector<QAbstractButton*> tiles_;
    QWidget* noticeHost_ = nullptr;
    QVBoxLayout* noticeColumn_ = nullptr;
    std::vector<QString> notices_;
    QWidget* cards_ = nullptr;
    WorkPeriodTrendView* trend_ = nullptr;
    WorkPeriodDistributionView* distribution_ = nullptr;
    AmbrelCanvasView* canvas_ = nullptr;
    QAbstractButton* workReview_ = nullptr;
    QAbstractButton* statistics_ = nullptr;
    QAbstractButton* yesterday_ = nullptr;
    QAbstractButton* more_ = nullptr;
    QMenu* menu_ = nullptr;
    QPointer<QWidget> calendarPopup_;
};

}  // namespace quenby::app
