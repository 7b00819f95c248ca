#include <gtest/gtest.h>

#include "QuenbyCore/activework/model/ActiveWorkSnapshot.h"
#include "QuenbyCore/activework/model/AmbrelPresentationState.h"
#include "QuenbyCore/foundation/FileIO.h"
#include "support/SourcePath.h"

using namespace quenby;

namespace {

std::string readFixture(const std::string& name) { return readFile(quenby::testing::fixture("activework/" + name)); }

Uuid uuid(const char* text) { return *Uuid::parse(text); }
Timestamp at(const char* text) { return *parseISO8601(text); }

}  // namespace

TEST(ActiveWorkFile, FullSnapshotRoundTripsToTheSameBytes) {
    const std::string text = readFixture("active-work.json");
    const ActiveWorkSnapshot snapshot = decodeActiveWorkFile(text);
    EXPECT_EQ(encodeActiveWorkFile(snapshot), text);
    EXPECT_EQ(decodeActiveWorkFile(encodeActiveWorkFile(snapshot)), snapshot);

    // A few values read through every nesting level.
    ASSERT_EQ(snapshot.workItems.size(), 2u);
    const ActiveWorkItem& first = snapshot.workItems[0];
    EXPECT_EQ(first.status, ActiveWorkItemStatus::atRisk);
    EXPECT_EQ(first.dueAt, at("2026-12-12T18:00:00Z"));
    EXPECT_EQ(first.attention->origin, ActiveWorkAttentionOrigin::observedIntent);
    EXPECT_EQ(first.grouping->goalBinding->targetCriterion, 1);
    EXPECT_FALSE(first.organizationProposal->goalBinding->targetCriterion);
    EXPECT_EQ(first.goal->definition.basis, ActiveWorkGoalBasis::acceptedCommitment);
    EXPECT_EQ(first.stateEvidence->goalCompletion->satisfiedCriteria, (std::vector<int64_t>{1, 0}));
    EXPECT_EQ(first.listContent->role(), ActiveWorkListFocusKind::waiting);
    EXPECT_EQ(first.primaryContextTarget()->kind, WorkContextTargetKind::webPage);
    EXPECT_EQ(first.latestEvidence->front().reference.field, "typed_text");
    EXPECT_EQ(snapshot.workItems[1].status, ActiveWorkItemStatus::toResume);
    EXPECT_EQ(snapshot.workItems[1].displayStatus(), ActiveWorkItemStatus::progressing);
    EXPECT_EQ(snapshot.suggestion->kind, AmbrelSuggestionKind::commitmentDue);
    EXPECT_TRUE(snapshot.suggestion->proactivePermit->approved());
    EXPECT_EQ(snapshot.suggestion->connectorAuthorization->agentID, "corvcli");
    const auto& coverage = *snapshot.inferenceCoverage;
    EXPECT_EQ(coverage.generation, 3);
    EXPECT_EQ(coverage.unresolvedByKey.at("weekly-report"),
              std::vector<Uuid>{uuid("1A2B3C4D-5E6F-4071-8293-A4B5C6D7E8F9")});
    EXPECT_EQ(coverage.markerReviews->begin()->second.result, WorkMarkerReviewResult::linked);
    EXPECT_EQ(coverage.receipt->promptCharacters, 12345);
    EXPECT_EQ(snapshot.evidenceCount(), 2u);
}

TEST(ActiveWorkFile, OlderVersionWithNullsAndUnknownMembersIsReadAsWritten) {
    const ActiveWorkSnapshot snapshot = decodeActiveWorkFile(readFixture("active-work-v7.json"));
    EXPECT_EQ(snapshot.schemaVersion, 7) << "any version whose members decode is used unchanged";
    EXPECT_FALSE(snapshot.suggestion);
    EXPECT_FALSE(snapshot.inferenceCoverage);
    EXPECT_EQ(snapshot.sourceMemoryIDs.size(), 2u) << "decoding keeps repeated source memories";
    EXPECT_EQ(snapshot.sourceWindowEndedAt, at("2026-10-31T23:50:00Z")) << "offsets read as the instant";
    ASSERT_EQ(snapshot.workItems.size(), 1u);
    const ActiveWorkItem& item = snapshot.workItems[0];
    EXPECT_EQ(item.id, uuid("4E5F6071-8293-4A41-B5C6-D7E8F9011223")) << "lower-case ids are read";
    EXPECT_EQ(item.stableKey, "Weekly Report") << "decoding does not normalise the key";
    EXPECT_EQ(item.confidence, 1.5) << "decoding does not clamp";
    EXPECT_EQ(item.status, ActiveWorkItemStatus::paused);
    EXPECT_FALSE(item.dueAt);
    EXPECT_FALSE(item.blocker);
    EXPECT_FALSE(item.goal);
    ASSERT_TRUE(item.listContent) << "a non-object list content reads as an empty content";
    EXPECT_EQ(item.listContent->progress, "");

    const std::string encoded = encodeActiveWorkFile(snapshot);
    for (const char* gone : {"legacyNotes", "legacyScore", "suggestion", "inferenceCoverage", "dueAt", "null"})
        EXPECT_EQ(encoded.find(gone), std::string::npos) << gone;
    EXPECT_NE(encoded.find("\"4E5F6071-8293-4A41-B5C6-D7E8F9011223\""), std::string::npos) << "ids written upper case";
    EXPECT_EQ(decodeActiveWorkFile(encoded), snapshot);
}

TEST(PresentationFile, FullStateRoundTripsToTheSameBytes) {
    const std::string text = readFixture("presentation.json");
    const AmbrelPresentationState state = decodePresentationFile(text);
    EXPECT_EQ(encodePresentationFile(state), text);
    EXPECT_EQ(decodePresentationFile(encodePresentationFile(state)), state);

    EXPECT_EQ(state.itemDispositionsByStableKey.at("noise").inferenceAction(), "not_an_item");
    EXPECT_EQ(state.itemDispositionsByStableKey.at("weekly-report").inferenceAction(), "completed");
    EXPECT_EQ(state.itemStatusCorrectionsByStableKey.at("导出功能-v2").status, ActiveWorkItemStatus::waiting);
    EXPECT_FALSE(state.itemGroupingByStableKey.at("导出功能-v2").parentKey) << "a separation record";
    EXPECT_EQ(state.feedbackBySuggestionID.size(), 2u);
    ASSERT_EQ(state.recommendationRecords.size(), 2u);
    EXPECT_EQ(state.recommendationRecords[0].deliveryState, AmbrelRecommendationDeliveryState::presented);
    EXPECT_EQ(state.recommendationRecords[0].feedback, AmbrelSuggestionFeedback::useful);
    EXPECT_FALSE(state.recommendationRecords[1].relatedWorkItemStableKeys);
    EXPECT_FALSE(state.recommendationTraces[1].suggestionID);
    EXPECT_FALSE(state.recommendationTraces[1].kind);
}

TEST(PresentationFile, EmptyObjectIsTheDefaultStateAndWritesNineKeys) {
    const AmbrelPresentationState state = decodePresentationFile(readFixture("presentation-empty.json"));
    EXPECT_EQ(state, AmbrelPresentationState{});
    EXPECT_EQ(encodeJSON(state),
              R"({"completedItemSnapshotsByStableKey":{},"feedbackBySuggestionID":{},"itemAttentionByStableKey":{},)"
              R"("itemDispositionsByStableKey":{},"itemGroupingByStableKey":{},"itemStatusCorrectionsByStableKey":{},)"
              R"("presentedSuggestionIDs":[],"recommendationRecords":[],"recommendationTraces":[]})");
}

TEST(PresentationFile, OlderPartialFileReadsWithDefaultsAndDeduplicatedIds) {
    const AmbrelPresentationState state = decodePresentationFile(readFixture("presentation-older.json"));
    EXPECT_FALSE(state.lastPresentedAt) << "null is absent";
    EXPECT_EQ(state.lastPresentedSuggestionID, uuid("5F607182-93A4-4B52-86D7-E8F901122334"));
    EXPECT_TRUE(state.itemAttentionByStableKey.empty()) << "a null map is empty";
    const Uuid a = uuid("C1D2E3F4-0516-4728-894A-5B6C7D8E9F01"), b = uuid("D2E3F405-1627-4839-9A5B-6C7D8E9F0112"),
               c = uuid("5F607182-93A4-4B52-86D7-E8F901122334");
    EXPECT_EQ(state.presentedSuggestionIDs, (std::vector<Uuid>{a, b, c}));
    ASSERT_EQ(state.recommendationRecords.size(), 1u);
    EXPECT_FALSE(state.recommendationRecords[0].feedback) << "a null rating is no rating";
    const std::string encoded = encodePresentationFile(state);
    EXPECT_EQ(encoded.find("futureSetting"), std::string::npos) << "unknown members are not written back";
    EXPECT_EQ(encoded.find("lastPresentedAt"), std::string::npos);
    EXPECT_EQ(decodePresentationFile(encoded), state);
}

TEST(StoredDates, RecordsMadeWithFractionsEqualTheirReloadedCopies) {
    const Timestamp fractional = Timestamp::fromUnixSeconds(1765360800.75);
    AmbrelPresentationState state;
    state.lastPresentedAt = fractional;
    state.recommendationTraces.push_back(AmbrelRecommendationTrace{
        Uuid::random(), fractional, "snapshot", std::nullopt, std::nullopt,
        AmbrelRecommendationTraceOutcome::expired, "stale"});
    EXPECT_EQ(*state.lastPresentedAt, Timestamp::fromWholeUnixSeconds(1765360800));
    EXPECT_EQ(decodePresentationFile(encodePresentationFile(state)), state);

    ActiveWorkSnapshot snapshot = ActiveWorkSnapshot::make(8, fractional, "p", {}, fractional, {});
    EXPECT_EQ(decodeActiveWorkFile(encodeActiveWorkFile(snapshot)), snapshot);
}

TEST(Fingerprints, StableAcrossEncodeAndDecode) {
    const ActiveWorkSnapshot snapshot = decodeActiveWorkFile(readFixture("active-work.json"));
    const ActiveWorkSnapshot reloaded = decodeActiveWorkFile(encodeActiveWorkFile(snapshot));
    EXPECT_EQ(sha256Hex(encodeJSON(reloaded)), sha256Hex(encodeJSON(snapshot)));

    const ActiveWorkGoal& goal = *snapshot.workItems[0].goal;
    const ActiveWorkGoal& reloadedGoal = *reloaded.workItems[0].goal;
    EXPECT_EQ(goal.revision().size(), 64u);
    EXPECT_EQ(reloadedGoal.revision(), goal.revision());
    EXPECT_EQ(goal.revision(), sha256Hex(encodeJSON(goal.definition)));
    EXPECT_NE(goal.revision(), goal.history.front().revision());

    const AmbrelPresentationState state = decodePresentationFile(readFixture("presentation.json"));
    EXPECT_EQ(sha256Hex(encodeJSON(decodePresentationFile(encodePresentationFile(state)))),
              sha256Hex(encodeJSON(state)));
}
