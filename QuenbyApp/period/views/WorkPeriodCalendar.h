#pragma once

// The month grid of the date popover: days with saved history marked, the selection highlighted; a day selects it.
// The content only, 316 wide with its padding; the dashboard puts it in a popup.

#include <QAbstractButton>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "QuenbyApp/period/WorkCalendarMonth.h"

namespace quenby::app {

class AmbrelPeriodPresentation;

class WorkPeriodCalendar final : public QWidget {
public:
    static constexpr int kWidth = 316;
    static constexpr int kPadding = 20;

    // `period` must outlive the view.
    WorkPeriodCalendar(AmbrelPeriodPresentation& period, std::function<void()> onSelect, QWidget* parent = nullptr);
    ~WorkPeriodCalendar() override;

    // The month shown, as the key of its first day.
    std::string displayedMonth() const;
    // Moves the shown month by `months`; the arrows move by one.
    void move(int months);

    // For tests: the arrows, and the day cell of `key` (null when not shown).
    QAbstractButton* backButton() const { return back_; }
    QAbstractButton* forwardButton() const { return forward_; }
    QAbstractButton* dayButton(const std::string& key) const;
    const WorkCalendarMonth& shownMonth() const { return shown_; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();
    void place();

    AmbrelPeriodPresentation& period_;
    std::function<void()> onSelect_;
    uint64_t observer_ = 0;
    std::string month_;  // empty: the month of the selected day
    WorkCalendarMonth shown_;
    QAbstractButton* back_ = nullptr;
    QAbstractButton* forward_ = nullptr;
    std::vector<QAbstractButton*> days_;
};

}  // namespace quenby::app
