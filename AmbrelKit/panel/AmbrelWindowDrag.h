#pragma once

// The drag by which any panel header moves the window. A press that moves
// less than 6 points is a click; past that, every move of at least 4 points
// (|dx| + |dy| since the press) stops a capsule receipt and hands the total
// translation to the model; the release ends the drag. Plain logic, fed by
// the views' mouse events. Main thread only.

#include <QPointF>

#include <optional>

class QEvent;

namespace ambrel {

class AmbrelPanelActions;
class CapsuleWorkReceiptController;

class AmbrelWindowDrag {
public:
    static constexpr double minimumDistance = 6;
    static constexpr double movementThreshold = 4;

    // `receipts` may be null (views without the capsule's receipts).
    AmbrelWindowDrag(AmbrelPanelActions& actions, CapsuleWorkReceiptController* receipts)
        : actions_(actions), receipts_(receipts) {}

    void press(QPointF global) { pressedAt_ = global, dragging_ = false; }
    void move(QPointF global);
    // True when the press ended a drag (so it is no click).
    bool release(QPointF global);
    bool isDragging() const { return dragging_; }
    // Feeds the left-button presses, moves and releases of a header that
    // moves the window; the event goes on to the header and its buttons.
    void follow(const QEvent& event);

private:
    AmbrelPanelActions& actions_;
    CapsuleWorkReceiptController* receipts_;
    std::optional<QPointF> pressedAt_;
    bool dragging_ = false;
};

}  // namespace ambrel
