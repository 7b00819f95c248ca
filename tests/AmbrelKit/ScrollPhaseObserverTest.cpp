// The scrolling flag of a list: set by the first movement, kept while the
// list moves, cleared once it has been still for the settle delay.

#include <QScrollArea>
#include <QScrollBar>

#include <gtest/gtest.h>

#include "AmbrelKit/panel/AmbrelScrollPhaseObserver.h"
#include "PanelRenders.h"
#include "QuenbyCore/foundation/Clock.h"

using namespace ambrel;
using namespace ambrel::testing;

TEST(ScrollPhaseObserver, ReportsOnlyTheStartAndTheEndOfScrolling) {
    panelApplication();
    quenby::ManualClock clock;
    quenby::ManualScheduler main(clock);
    QScrollArea area;
    auto* content = new QWidget;
    content->setFixedSize(100, 2000);
    area.setWidget(content);
    area.resize(120, 200);
    std::vector<bool> changes;
    auto* observer = new AmbrelScrollPhaseObserver(&area, main, [&](bool scrolling) { changes.push_back(scrolling); });

    area.verticalScrollBar()->setValue(100);
    main.advance(0.1);
    area.verticalScrollBar()->setValue(200);
    main.advance(AmbrelScrollPhaseObserver::settleDelay - 0.01);
    EXPECT_TRUE(observer->isScrolling());  // the second move restarted the pause
    EXPECT_EQ(changes, std::vector<bool>{true});
    main.advance(0.02);
    EXPECT_FALSE(observer->isScrolling());
    EXPECT_EQ(changes, (std::vector<bool>{true, false}));

    // Gone with a pause pending, it leaves no task behind.
    area.verticalScrollBar()->setValue(300);
    delete observer;
    EXPECT_EQ(main.pendingCount(), 0u);
}
