#pragma once

// The distribution card: where the period's progressed items stand at its end, as a ring and a legend.

#include <QWidget>

#include <cstdint>

namespace quenby::app {

class AmbrelPeriodPresentation;

class WorkPeriodDistributionView final : public QWidget {
public:
    // `period` must outlive the view.
    WorkPeriodDistributionView(AmbrelPeriodPresentation& period, QWidget* parent = nullptr);
    ~WorkPeriodDistributionView() override;

    // The legend rows, one button each, named "distributionRow-<status>".
    QList<QWidget*> legendRows() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void rebuild();

    AmbrelPeriodPresentation& period_;
    uint64_t observer_ = 0;
    QWidget* content_ = nullptr;
};

}  // namespace quenby::app
