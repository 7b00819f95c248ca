#pragma once

// The trend card: seven days of progressed and completed items; a day opens that day.

#include <QWidget>

#include <cstdint>

namespace quenby::app {

class AmbrelPeriodPresentation;

class WorkPeriodTrendView final : public QWidget {
public:
    // `period` must outlive the view.
    WorkPeriodTrendView(AmbrelPeriodPresentation& period, QWidget* parent = nullptr);
    ~WorkPeriodTrendView() override;

    // The day columns, one button each, named "trendDay-<key>".
    QList<QWidget*> dayButtons() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void rebuild();

    AmbrelPeriodPresentation& period_;
    uint64_t observer_ = 0;
    QWidget* content_ = nullptr;
};

}  // namespace quenby::app
