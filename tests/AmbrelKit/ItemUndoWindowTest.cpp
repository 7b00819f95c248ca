// The radar's item undo window on its own, on virtual time.

#include <optional>

#include <gtest/gtest.h>

#include "AmbrelKit/model/AmbrelItemUndoWindow.h"
#include "QuenbyCore/foundation/Scheduler.h"

namespace ambrel::testing {
namespace {

using namespace quenby;

struct ItemUndoWindow : ::testing::Test {
    ManualClock clock;
    ManualScheduler main{clock};
    AmbrelItemUndoWindow window{main};
    int ranOut = 0;
    void open(const Uuid& id, double seconds = 7) {
        window.open(id, seconds, [this] {
            EXPECT_FALSE(window.isOpen());
            EXPECT_EQ(window.close(), std::nullopt);  // nothing left to withdraw once it ran out
            ++ranOut;
        });
    }
};

TEST_F(ItemUndoWindow, RunsOutOnceAfterItsTime) {
    const Uuid id = Uuid::random();
    open(id);
    main.advance(6.9);
    EXPECT_TRUE(window.isOpen());
    EXPECT_EQ(ranOut, 0);
    main.advance(0.2);
    EXPECT_EQ(ranOut, 1);
    main.advance(60);
    EXPECT_EQ(ranOut, 1);
}

TEST_F(ItemUndoWindow, CuttingItShortWithdrawsItsActionAndForgettingDoesNot) {
    const Uuid first = Uuid::random();
    const Uuid second = Uuid::random();
    open(first);
    open(second);  // a newer action takes the window
    EXPECT_EQ(window.close(), second);
    EXPECT_FALSE(window.isOpen());
    EXPECT_EQ(window.close(), std::nullopt);

    open(first);
    window.forget();
    EXPECT_FALSE(window.isOpen());
    EXPECT_EQ(window.close(), std::nullopt);
    main.advance(60);
    EXPECT_EQ(ranOut, 0);
}

}  // namespace
}  // namespace ambrel::testing
