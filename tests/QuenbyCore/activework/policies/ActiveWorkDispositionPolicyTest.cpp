#include <gtest/gtest.h>

#include "PolicyFixtures.h"
#include "QuenbyCore/activework/ActiveWorkDispositionPolicy.h"

using namespace quenby;
using namespace quenby::testing;
using Policy = ActiveWorkDispositionPolicy;
using S = ActiveWorkItemStatus;
using DK = ActiveWorkItemDispositionKind;

namespace {

ActiveWorkSnapshot filteredWith(const ActiveWorkSnapshot& s, const AmbrelPresentationState& p) {
    return Policy::filtered(s, p.itemDispositionsByStableKey, p.itemStatusCorrectionsByStableKey,
                            p.itemAttentionByStableKey, p.itemGroupingByStableKey);
}

}  // namespace

TEST(DispositionStatus, CanonicalStatusAndCorrectionHorizon) {
    constexpr int64_t ten = 10 * 3600;
    struct Case {
        std::string name;
        S inferred;
        std::optional<S> corrected;
        int64_t activity;
        S shown;
    };
    const std::vector<Case> cases{
        {"to_resume reads as progressing", S::toResume, std::nullopt, ten, S::progressing},
        {"paused reads as progressing", S::paused, std::nullopt, ten, S::progressing},
        {"waiting unchanged", S::waiting, std::nullopt, ten, S::waiting},
        {"at_risk unchanged", S::atRisk, std::nullopt, ten, S::atRisk},
        {"shelved unchanged", S::shelved, std::nullopt, ten, S::shelved},
        {"correction at equal time applies", S::progressing, S::waiting, ten, S::waiting},
        {"correction one second older is stale", S::progressing, S::waiting, ten + 1, S::progressing},
        {"stale correction keeps canonical inferred", S::paused, S::waiting, ten + 1, S::progressing},
        {"corrected to paused reads as progressing", S::atRisk, S::paused, ten - 60, S::progressing},
    };
    for (const Case& c : cases) {
        ActiveWorkItem i = item("k", c.activity);
        i.status = c.inferred;
        AmbrelPresentationState p;
        if (c.corrected) p.itemStatusCorrectionsByStableKey["k"] = correction(i, *c.corrected, ten, ten - 3600);
        const ActiveWorkSnapshot shown = filteredWith(snapshot({i}), p);
        ASSERT_EQ(shown.workItems.size(), 1u) << c.name;
        EXPECT_EQ(shown.workItems[0].status, c.shown) << c.name;
    }
}

TEST(DispositionVisibility, DisposedItemsAndReopeningTable) {
    constexpr int64_t noon = 12 * 3600;
    const Uuid m = Uuid::random();
    auto reopenedItem = [&](int64_t start, std::vector<ActiveWorkEvidence> evidence) {
        ActiveWorkItem i = item("k", noon + 3600, std::move(evidence));
        i.stateEvidence = stateEvidence(ActiveWorkStateEvidenceKind::reopened, m, start, start + 600);
        return i;
    };
    struct Case {
        std::string name;
        ActiveWorkItem item;
        DK kind;
        bool visible;
    };
    const std::vector<Case> cases{
        {"not an item hides even with reopening", reopenedItem(noon, {cites(m, noon, noon + 600)}), DK::notAnItem, false},
        {"reopening before the decision", reopenedItem(noon - 60, {cites(m, noon - 60, noon + 540)}), DK::completed, false},
        {"reopening at the decision, cited", reopenedItem(noon, {cites(m, noon, noon + 600)}), DK::completed, true},
        {"reopening memory not cited", reopenedItem(noon, {cites(Uuid::random(), noon, noon + 600)}), DK::completed, false},
        {"reopening window differs", reopenedItem(noon, {cites(m, noon + 1, noon + 600)}), DK::completed, false},
        {"completed without reopening", item("k", noon + 3600), DK::completed, false},
    };
    for (const Case& c : cases) {
        const std::map<std::string, ActiveWorkItemDisposition> dispositions{
            {"k", disposition(c.item, c.kind, noon, noon - 3600)}};
        EXPECT_EQ(Policy::isVisible(c.item, dispositions), c.visible) << c.name;
        EXPECT_EQ(Policy::filtered(snapshot({c.item}), dispositions, {}, {}, {}).workItems.size(), c.visible ? 1u : 0u)
            << c.name;
    }
    const ActiveWorkItem unrelated = item("other");
    EXPECT_TRUE(Policy::isVisible(unrelated, {{"k", disposition(item("k"), DK::notAnItem, noon, noon)}}));
}

TEST(DispositionSuggestion, SurvivesOnlyWhenEveryNamedItemIsFollowed) {
    const ActiveWorkItem a = item("a");
    const ActiveWorkItem b = item("b");
    AmbrelPresentationState hidesB;
    hidesB.itemDispositionsByStableKey["b"] = disposition(b, DK::completed, 100, 100);
    AmbrelPresentationState shelvesB;
    shelvesB.itemAttentionByStableKey["b"] = ActiveWorkAttention{true, ActiveWorkAttention::Origin::user, "", at(1)};
    AmbrelPresentationState groupsB;
    ActiveWorkGrouping underA;
    underA.parentKey = "a";
    groupsB.itemGroupingByStableKey["b"] = underA;
    struct Case {
        std::string name;
        std::vector<Uuid> related;
        AmbrelPresentationState presentation;
        bool kept;
        size_t items;
    };
    const std::vector<Case> cases{
        {"both followed", {a.id, b.id}, {}, true, 2},
        {"one named item hidden", {a.id, b.id}, hidesB, false, 1},
        {"only the visible item named", {a.id}, hidesB, true, 1},
        {"no item named", {}, {}, false, 2},
        {"named item shelved stays listed", {a.id, b.id}, shelvesB, false, 2},
        {"named item grouped under another", {b.id}, groupsB, false, 2},
        {"unknown item named", {a.id, Uuid::random()}, {}, false, 2},
    };
    for (const Case& c : cases) {
        ActiveWorkSnapshot s = snapshot({a, b});
        s.suggestion = suggestion(c.related);
        s.suggestion->connectorAuthorization = ConnectorContextAuthorization{Uuid::random(), "a", "g", "/r", "d", Timestamp{}};
        const ActiveWorkSnapshot shown = filteredWith(s, c.presentation);
        EXPECT_EQ(shown.suggestion.has_value(), c.kept) << c.name;
        EXPECT_EQ(shown.workItems.size(), c.items) << c.name;
        if (shown.suggestion) {
            EXPECT_EQ(shown.suggestion->relatedWorkItemIDs, c.related);
            EXPECT_EQ(shown.suggestion->connectorAuthorization, s.suggestion->connectorAuthorization);  // kept
        }
    }
    ActiveWorkSnapshot s = snapshot({a, b});
    const ActiveWorkSnapshot shelved = filteredWith(s, shelvesB);
    EXPECT_TRUE(shelved.workItems[1].isShelved());
}

TEST(DispositionFilter, UnknownKeysChangeNothingAndStoredFieldsPass) {
    ActiveWorkSnapshot s = snapshot({item("a"), item("b")});
    s.sourceMemoryIDs = {Uuid::random()};
    AmbrelPresentationState p;
    p.itemDispositionsByStableKey["gone"] = disposition(item("gone"), DK::notAnItem, 1, 1);
    p.itemStatusCorrectionsByStableKey["gone"] = correction(item("gone"), S::waiting, 1, 1);
    EXPECT_EQ(filteredWith(s, p), s);
}
