#pragma once

// The analysis card of the statistics sheet: headline, insight, continuity line and findings.

#include <QWidget>

#include <cstdint>

namespace quenby::app {

class AmbrelPeriodPresentation;

namespace periodcard {
class PeriodTextBlock;
}

class WorkPeriodAnalysisView final : public QWidget {
public:
    // `period` must outlive the view.
    WorkPeriodAnalysisView(AmbrelPeriodPresentation& period, QWidget* parent = nullptr);
    ~WorkPeriodAnalysisView() override;

    // The finding rows, one button each, named "finding-<id>".
    QList<QWidget*> findingRows() const;
    // The continuity line, whose counts are links.
    periodcard::PeriodTextBlock* continuityLine() const { return continuity_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void rebuild();

    AmbrelPeriodPresentation& period_;
    uint64_t observer_ = 0;
    QWidget* content_ = nullptr;
    periodcard::PeriodTextBlock* continuity_ = nullptr;
};

}  // namespace quenby::app
