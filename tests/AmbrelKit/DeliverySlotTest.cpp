// The delivery slot on its own: who owns it, and when its passes run.

#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "AmbrelKit/model/AmbrelDeliverySlot.h"
#include "QuenbyCore/foundation/Scheduler.h"

namespace ambrel::testing {
namespace {

using namespace quenby;

AmbrelPendingRecommendation entryFor(const std::string& source) {
    AmbrelPendingRecommendation entry;
    entry.card.id = Uuid::random();
    entry.source = source;
    return entry;
}

struct DeliverySlot : ::testing::Test {
    ManualClock clock;
    ManualScheduler main{clock};
    std::vector<std::string> passes;  // the source of each pass's entry
    std::unique_ptr<AmbrelDeliverySlot> slot = std::make_unique<AmbrelDeliverySlot>(
        main, [this](const std::shared_ptr<AmbrelDeliveryWait>& wait) { passes.push_back(wait->entry.source); });
};

TEST_F(DeliverySlot, ANewWaitTakesTheSlotAndDropsTheEarlierPass) {
    EXPECT_FALSE(slot->isOccupied());
    const auto first = slot->occupy(entryFor("first"), true);
    slot->wake(first, 5);
    EXPECT_TRUE(slot->isOwnedBy(first->token));
    EXPECT_TRUE(first->showsGreeting);

    const auto second = slot->occupy(entryFor("second"), false);
    EXPECT_FALSE(slot->isOwnedBy(first->token));
    EXPECT_TRUE(slot->isOwnedBy(second->token));
    EXPECT_EQ(slot->entry()->source, "second");
    main.advance(10);
    EXPECT_TRUE(passes.empty());  // the first wait's pass went with its slot

    slot->wake(second, 1);
    slot->wake(second, 3);  // one pending pass at a time
    main.advance(10);
    EXPECT_EQ(passes, std::vector<std::string>{"second"});
}

TEST_F(DeliverySlot, ReleasingOrTakingEmptiesTheSlotAndItsPass) {
    auto wait = slot->occupy(entryFor("released"), false);
    slot->wake(wait, 0);
    slot->release();
    EXPECT_FALSE(slot->isOccupied());
    EXPECT_FALSE(slot->entry());
    EXPECT_FALSE(slot->isOwnedBy(wait->token));

    wait = slot->occupy(entryFor("taken"), false);
    slot->wake(wait, 0);
    const auto taken = slot->take();
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->source, "taken");
    EXPECT_FALSE(slot->isOccupied());
    EXPECT_FALSE(slot->take());

    wait = slot->occupy(entryFor("gone"), false);
    slot->wake(wait, 0);
    slot.reset();  // a pass never outlives the slot
    main.runAll();
    EXPECT_TRUE(passes.empty());
}

}  // namespace
}  // namespace ambrel::testing
