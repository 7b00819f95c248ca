#pragma once

// What the review's interface tests share around a realistic month: the
// month written and loaded as the home page loads it, the light and dark
// looks their renders are drawn in, and a page backdrop to lay views out on.
// Main thread of the offscreen application only.

#include <QApplication>
#include <QMargins>
#include <QPalette>
#include <QVBoxLayout>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "QuenbyApp/period/WorkPeriodData.h"
#include "QuenbyApp/ui/MainWindowFixture.h"
#include "QuenbyApp/window/kit/AmbrelPaintedWidget.h"
#include "QuenbyCore/activework/store/ActiveWorkHomeState.h"
#include "QuenbyCore/activework/store/ActiveWorkStore.h"
#include "support/TempDir.h"
#include "support/period/RealisticMonth.h"

namespace quenby::testing {

// Monday 31 March 2025, 18:00 in Shanghai: where the month ends.
inline const Timestamp kPeriodMonthEnd = Timestamp::fromWholeUnixSeconds(1'743'415'200);
inline const std::string kPeriodMonthZone = "Asia/Shanghai";

// A realistic month in a folder of its own, read back as the home page reads it.
class RealisticPeriodMonth {
public:
    explicit RealisticPeriodMonth(uint32_t seed = 1)
        : month_(RealisticMonth::write(dir_ / "data", kPeriodMonthEnd, kPeriodMonthZone, seed)),
          state_(ActiveWorkStore(month_.activeWorkRoot).loadHomeState(kPeriodMonthEnd)) {}

    const RealisticMonth& month() const { return month_; }
    const ActiveWorkHomeState& state() const { return state_; }
    // The period data of the home page at the month's end.
    app::WorkPeriodData data() const {
        return app::WorkPeriodData(kPeriodMonthEnd, state_.history, state_.currentItems(), state_.historyIssue,
                                   std::nullopt, kPeriodMonthZone);
    }

private:
    TempDir dir_;
    RealisticMonth month_;
    ActiveWorkHomeState state_;
};

// Runs `draw` in the light look (the application's palette as it is) and
// then the dark one (a dark desktop's), each set as the application's
// palette; the light one is back afterwards, also when `draw` fails.
inline void forEachLook(const std::function<void(const char* name, bool dark)>& draw) {
    struct Restore {
        QPalette light = QApplication::palette();
        ~Restore() { QApplication::setPalette(light); }
    } restore;
    draw("light", false);
    QApplication::setPalette(app::model_testing::darkDesktopPalette());
    draw("dark", true);
}

// The page's backdrop as a window, with a column `margins` in to lay views out on.
struct PeriodPageBackdrop {
    explicit PeriodPageBackdrop(QMargins margins)
        : window(app::kit::AmbrelPaintedWidget::windowBackdrop(nullptr)), column(new QVBoxLayout(window.get())) {
        column->setContentsMargins(margins);
    }
    std::unique_ptr<QWidget> window;
    QVBoxLayout* column;
};

}  // namespace quenby::testing
