#include <gtest/gtest.h>

#include "AppModelTestSupport.h"

using namespace quenby;
using namespace quenby::app;
using namespace quenby::app::model_testing;

namespace {

// The model builds the controller at construction and shows its receipts
// through the application's presenter; the runtime switch gates a press.
TEST_F(AppModelFixture, ModelOwnsTheMarkerControllerAndForwardsItsReceipts) {
    withMarkers = true;
    int captures = 0;
    captureWorkMarker = [&](Timestamp at, markers::WorkMarkerStore& target, CaptureMarkerRecorder::Completion done) {
        ++captures;
        auto marker = markers::WorkMarker::make(Uuid::random(), at, at, std::nullopt, std::nullopt, {});
        target.insert(marker);
        done(marker);
    };
    build(false);
    ASSERT_NE(model->markers(), nullptr);
    std::vector<std::pair<std::string, bool>> shown;
    model->setMarkerReceiptPresenter([&](const std::string& text, bool isError) { shown.emplace_back(text, isError); });
    while (!markerHotKey.pending.empty()) markerHotKey.answerNext();
    run();

    markerHotKey.press();
    run();
    EXPECT_EQ(captures, 0);
    model->setRuntimeEnabled(true);
    run();
    markerHotKey.press();
    run();
    EXPECT_EQ(captures, 1);
    EXPECT_EQ(shown, (std::vector<std::pair<std::string, bool>>{{"当前无法标记", true}, {"已标记此刻", false}}));
    EXPECT_EQ(model->markers()->entries().size(), 1u);
}

TEST_F(AppModelFixture, WithoutMarkerPiecesThereIsNoController) {
    build();
    EXPECT_EQ(model->markers(), nullptr);
}

}  // namespace
