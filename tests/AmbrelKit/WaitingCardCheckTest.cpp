// Whether a waiting card may still be shown, on its own.

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AmbrelKit/model/AmbrelWaitingCardCheck.h"
#include "QuenbyCore/recommendations/RecommendationFixtures.h"

namespace ambrel::testing {
namespace {

using namespace quenby;
using namespace quenby::testing;
using K = AmbrelSuggestionKind;
using Check = AmbrelWaitingCardCheck;

struct World {
    std::vector<ActiveWorkItem> items{workItem("alpha"), workItem("beta")};
    std::optional<ActiveWorkSnapshot> snapshot;
    AmbrelPresentationState presentation;
    std::map<Uuid, std::vector<AmbrelSuggestion>> briefings;
    std::optional<std::string> denial;
    std::set<Uuid> presented;
    bool briefingStillWorthShowing = true;

    Check::View view() const {
        return Check::View{
            .workItems = items,
            .snapshot = snapshot,
            .presentation = presentation,
            .briefings = briefings,
            .proactiveDenial = [this](const AmbrelSuggestion&) { return denial; },
            .currentBriefingCards = [this](const std::vector<AmbrelSuggestion>& cards) {
                return briefingStillWorthShowing ? cards : std::vector<AmbrelSuggestion>{};
            },
            .presentedSuggestionIDs = [this] { return presented; },
            .now = at(kNow),
        };
    }
};

AmbrelPendingRecommendation entryOf(const AmbrelSuggestion& c, const std::vector<ActiveWorkItem>& items) {
    AmbrelPendingRecommendation entry;
    entry.card = c;
    entry.source = "session_resume";
    entry.enqueuedAt = at(kNow);
    for (const ActiveWorkItem& item : items) {
        if (std::ranges::find(c.relatedWorkItemIDs, item.id) != c.relatedWorkItemIDs.end()) {
            entry.originalItems.push_back(item);
        }
    }
    return entry;
}

TEST(AmbrelWaitingCardCheck, SaysWhyAReturnCardMayNoLongerBeShown) {
    struct Case {
        const char* what;
        std::function<void(World&, AmbrelPendingRecommendation&)> arrange;
        bool recheck;
        std::optional<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"still good", [](World&, AmbrelPendingRecommendation&) {}, true, std::nullopt},
        {"the gate refuses", [](World& w, AmbrelPendingRecommendation&) { w.denial = "product_paused"; }, false,
         "product_paused"},
        {"its item left the list",
         [](World& w, AmbrelPendingRecommendation&) { w.items.erase(w.items.begin()); }, false,
         "work_item_no_longer_followed"},
        {"about no item", [](World&, AmbrelPendingRecommendation& e) { e.card.relatedWorkItemIDs.clear(); }, false,
         "return_has_no_eligible_items"},
        {"already shown", [](World& w, AmbrelPendingRecommendation& e) { w.presented = {e.card.id}; }, false,
         "already_presented"},
        {"its snapshot's card was replaced",
         [](World&, AmbrelPendingRecommendation& e) { e.sourceSnapshotSuggestionID = Uuid::random(); }, false,
         "superseded_by_new_snapshot"},
        {"a briefing whose items all left",
         [](World& w, AmbrelPendingRecommendation& e) {
             w.briefings[e.card.id] = {e.card};
             w.items.erase(w.items.begin());
         },
         false, "return_has_no_eligible_items"},
        {"a briefing with nothing left worth showing",
         [](World& w, AmbrelPendingRecommendation& e) {
             w.briefings[e.card.id] = {e.card};
             w.briefingStillWorthShowing = false;
         },
         true, "return_has_no_eligible_items"},
        {"a briefing still worth showing",
         [](World& w, AmbrelPendingRecommendation& e) { w.briefings[e.card.id] = {e.card}; }, true, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        World world;
        AmbrelPendingRecommendation entry = entryOf(card(K::longResume, {world.items[0].id}), world.items);
        c.arrange(world, entry);
        EXPECT_EQ(Check::invalidationReason(world.view(), entry, c.recheck), c.expected);
    }
}

}  // namespace
}  // namespace ambrel::testing
