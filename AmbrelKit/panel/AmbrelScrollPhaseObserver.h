#pragma once

// Tells a view when its list starts and stops scrolling, so hover effects
// can be switched off meanwhile: any movement of the vertical position
// starts scrolling, and a pause of `settleDelay` on the main scheduler ends
// it. `onChange` runs only when the flag changes. Main thread only.

#include <QObject>

#include <functional>
#include <optional>

#include "QuenbyCore/foundation/Scheduler.h"

class QAbstractScrollArea;

namespace ambrel {

class AmbrelScrollPhaseObserver final : public QObject {
public:
    static constexpr double settleDelay = 0.2;

    AmbrelScrollPhaseObserver(QAbstractScrollArea* area, quenby::Scheduler& main, std::function<void(bool)> onChange);
    ~AmbrelScrollPhaseObserver() override;

    bool isScrolling() const { return scrolling_; }

private:
    void moved();
    void set(bool scrolling);

    quenby::Scheduler& main_;
    std::function<void(bool)> onChange_;
    bool scrolling_ = false;
    std::optional<quenby::TaskId> settle_;
};

}  // namespace ambrel
