#pragma once

// A radar over a recording fake of the panel actions, on a manual clock, in
// Shanghai time with Chinese texts, on Qt's offscreen platform.

#include <QApplication>
#include <QLocale>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <memory>

#include "AmbrelKit/radar/RadarFixtures.h"
#include "AmbrelKit/radar/RadarRecordingActions.h"
#include "AmbrelKit/radar/WorkRadarView.h"
#include "QuenbyApp/ui/OffscreenApplication.h"
#include "QuenbyCore/foundation/Clock.h"
#include "QuenbyCore/foundation/Scheduler.h"

namespace ambrel::radar_testing {

class RadarWidgetFixture : public ::testing::Test {
protected:
    void SetUp() override {
        quenby::testing::offscreenApplication();
        view = std::make_unique<WorkRadarView>(actions, main);
        view->setTimeZone(QTimeZone("Asia/Shanghai"), QLocale(QLocale::Chinese, QLocale::China));
        view->resize(420, 760);
    }

    // Shows `items` as the followed rows.
    WorkRadarInput rowsInput(std::vector<quenby::ActiveWorkItem> items) {
        WorkRadarInput in;
        in.state.surface = AmbrelPanelState::Surface::workRadar;
        in.state.workItems = items;
        in.state.allOrganizationItems = items;
        in.radarItems = std::move(items);
        return in;
    }

    RadarRecordingActions actions;
    quenby::ManualClock clock{kNow};
    quenby::ManualScheduler main{clock};
    std::unique_ptr<WorkRadarView> view;
};

}  // namespace ambrel::radar_testing
