#pragma once

// The period's timeline card with paging, and the card of the item to continue and the waiting item.

#include <QWidget>

namespace quenby::app {

class AmbrelPeriodPresentation;

class AmbrelCanvasView final : public QWidget {
public:
    // `period` must outlive the view.
    AmbrelCanvasView(AmbrelPeriodPresentation& period, QWidget* parent = nullptr);
    ~AmbrelCanvasView() override;

private:
    AmbrelPeriodPresentation& period_;
};

}  // namespace quenby::app
