// Which waiting cards a decision on an item leaves, on its own.

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AmbrelKit/model/AmbrelDecidedItemCards.h"
#include "QuenbyCore/recommendations/RecommendationFixtures.h"

namespace ambrel::testing {
namespace {

using namespace quenby;
using namespace quenby::testing;
using K = AmbrelSuggestionKind;

AmbrelPendingRecommendation entryOf(const AmbrelSuggestion& c, std::vector<ActiveWorkItem> originals = {}) {
    AmbrelPendingRecommendation entry;
    entry.card = c;
    entry.source = "session_resume";
    entry.originalItems = std::move(originals);
    return entry;
}

TEST(AmbrelDecidedItemCards, ACardIsAboutTheItemByItsIdOrItsRememberedKey) {
    const ActiveWorkItem decided = workItem("alpha");
    const ActiveWorkItem other = workItem("beta");
    const AmbrelSuggestion byID = card(K::nextStep, {decided.id});
    const AmbrelSuggestion byKey = card(K::nextStep, {Uuid::random()});  // the item's id changed since
    const AmbrelSuggestion unrelated = card(K::nextStep, {other.id});
    const std::map<Uuid, std::set<std::string>> keys{{byKey.id, {"alpha"}}, {unrelated.id, {"beta"}}};
    const AmbrelDecidedItemCards cards(decided, keys);
    EXPECT_TRUE(cards.isAbout(byID));
    EXPECT_TRUE(cards.isAbout(byKey));
    EXPECT_FALSE(cards.isAbout(unrelated));
}

TEST(AmbrelDecidedItemCards, WaitingCardsAboutTheItemGoAndOthersStay) {
    const ActiveWorkItem decided = workItem("alpha");
    const ActiveWorkItem other = workItem("beta");
    ActiveWorkItem earlier = decided;  // the same item under the id it had when the card was made
    earlier.id = Uuid::random();
    const std::map<Uuid, std::set<std::string>> keys;
    const AmbrelDecidedItemCards cards(decided, keys);
    AmbrelDecidedItemCards::Briefings briefings;

    const auto about = entryOf(card(K::nextStep, {decided.id}));
    const auto aboutEarlier = entryOf(card(K::nextStep, {earlier.id}), {earlier});
    const auto unrelated = entryOf(card(K::nextStep, {other.id}), {other});
    EXPECT_EQ(cards.remainderOf(about, briefings), std::nullopt);
    EXPECT_EQ(cards.remainderOf(aboutEarlier, briefings), std::nullopt);
    EXPECT_EQ(cards.remainderOf(unrelated, briefings), unrelated);
    EXPECT_TRUE(briefings.empty());
}

TEST(AmbrelDecidedItemCards, ABriefingLosesTheItemsCardsAndFollowsItsNewLead) {
    const ActiveWorkItem decided = workItem("alpha");
    const ActiveWorkItem beta = workItem("beta");
    const ActiveWorkItem gamma = workItem("gamma");
    const std::map<Uuid, std::set<std::string>> keys;
    const AmbrelDecidedItemCards cards(decided, keys);

    const AmbrelSuggestion lead = card(K::longResume, {decided.id});
    const AmbrelSuggestion second = card(K::longResume, {beta.id});
    const AmbrelSuggestion third = card(K::longResume, {gamma.id});
    AmbrelDecidedItemCards::Briefings briefings{{lead.id, {lead, second, third}}};
    const auto remainder = cards.remainderOf(entryOf(lead, {decided, beta, gamma}), briefings);
    ASSERT_TRUE(remainder);
    EXPECT_EQ(remainder->card, second);
    EXPECT_EQ(remainder->source, "session_resume");
    ASSERT_EQ(briefings.size(), 1u);
    EXPECT_EQ(briefings.at(second.id), (std::vector{second, third}));

    // A briefing left with nothing goes, and so does its entry.
    const AmbrelSuggestion only = card(K::longResume, {decided.id});
    AmbrelDecidedItemCards::Briefings lone{{only.id, {only}}};
    EXPECT_EQ(cards.remainderOf(entryOf(only, {decided}), lone), std::nullopt);
    EXPECT_TRUE(lone.empty());

    // A briefing that keeps its lead keeps its entry.
    AmbrelDecidedItemCards::Briefings kept{{second.id, {second, lead, third}}};
    const auto same = entryOf(second, {beta, decided, gamma});
    EXPECT_EQ(cards.remainderOf(same, kept), same);
    EXPECT_EQ(kept.at(second.id), (std::vector{second, third}));
}

}  // namespace
}  // namespace ambrel::testing
