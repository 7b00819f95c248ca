#include <gtest/gtest.h>

#include "QuenbyCore/activework/model/ActiveWorkSnapshot.h"
#include "QuenbyCore/activework/model/AmbrelPresentationState.h"
#include "QuenbyCore/foundation/FileIO.h"
#include "support/SourcePath.h"

using namespace quenby;

namespace {

Json fixtureJSON(const std::string& name) { return parseJSON(readFile(quenby::testing::fixture("activework/" + name))); }

// One change to a valid file: remove the member at `pointer`, or set it to `value`.
struct Breakage {
    const char* pointer;
    std::optional<Json> value;  // nullopt: remove
    const char* path;           // the path the error names
};

template <class Decode>
void expectFailures(const std::string& fixture, const std::vector<Breakage>& cases, Decode decode) {
    const Json valid = fixtureJSON(fixture);
    for (const auto& c : cases) {
        Json broken = valid;
        const Json::json_pointer pointer(c.pointer);
        if (c.value) broken[pointer] = *c.value;
        else broken[pointer.parent_pointer()].erase(pointer.back());
        try {
            decode(encodeJSON(broken));
            ADD_FAILURE() << c.pointer << " decoded";
        } catch (const DecodingError& e) {
            EXPECT_EQ(e.path(), c.path) << c.pointer << ": " << e.what();
        }
    }
}

}  // namespace

TEST(ActiveWorkFileDecoding, FailsWholeWithThePathOfTheBadValue) {
    const std::vector<Breakage> cases = {
        {"/schemaVersion", std::nullopt, "schemaVersion"},
        {"/schemaVersion", Json(nullptr), "schemaVersion"},
        {"/schemaVersion", Json("8"), "schemaVersion"},
        {"/generatedAt", Json("2026-12-10T11:00:00.5Z"), "generatedAt"},
        {"/sourceMemoryIDs/1", Json("not-a-uuid"), "sourceMemoryIDs[1]"},
        {"/workItems/0/status", Json("completed"), "workItems[0].status"},
        {"/workItems/1/stableKey", std::nullopt, "workItems[1].stableKey"},
        {"/workItems/0/confidence", Json("high"), "workItems[0].confidence"},
        {"/workItems/0/evidence/1/eventCount", std::nullopt, "workItems[0].evidence[1].eventCount"},
        {"/workItems/0/contextTargets/1/kind", Json("terminal"), "workItems[0].contextTargets[1].kind"},
        {"/workItems/0/stateEvidence/kind", Json("done"), "workItems[0].stateEvidence.kind"},
        {"/workItems/0/stateEvidence/quote", std::nullopt, "workItems[0].stateEvidence.quote"},
        {"/workItems/0/stateEvidence/answerScope/answeredOutcome", std::nullopt,
         "workItems[0].stateEvidence.answerScope.answeredOutcome"},
        {"/workItems/0/attention/origin", Json("observed_intent"), "workItems[0].attention.origin"},
        {"/workItems/0/grouping/isUserDecision", std::nullopt, "workItems[0].grouping.isUserDecision"},
        {"/workItems/0/organizationProposal/proof", std::nullopt, "workItems[0].organizationProposal.proof"},
        {"/workItems/0/organizationProposal/goalBinding/additionalSources", std::nullopt,
         "workItems[0].organizationProposal.goalBinding.additionalSources"},
        {"/workItems/0/goal/history", std::nullopt, "workItems[0].goal.history"},
        {"/workItems/0/goal/definition/kind", Json("report"), "workItems[0].goal.definition.kind"},
        {"/workItems/0/goal/definition/sources/0/endedAt", Json(17), "workItems[0].goal.definition.sources[0].endedAt"},
        {"/workItems/0/latestEvidence/0/reference/source_event_ids", Json("id"),
         "workItems[0].latestEvidence[0].reference.source_event_ids"},
        {"/suggestion/kind", Json("reminder"), "suggestion.kind"},
        {"/suggestion/relatedWorkItemIDs", std::nullopt, "suggestion.relatedWorkItemIDs"},
        {"/suggestion/proactivePermit/assessmentReason", std::nullopt, "suggestion.proactivePermit.assessmentReason"},
        {"/suggestion/connectorAuthorization/expiresAt", std::nullopt, "suggestion.connectorAuthorization.expiresAt"},
        {"/inferenceCoverage/unresolvedByKey", std::nullopt, "inferenceCoverage.unresolvedByKey"},
        {"/inferenceCoverage/unresolvedByKey/weekly-report/0", Json(1),
         "inferenceCoverage.unresolvedByKey[\"weekly-report\"][0]"},
        {"/inferenceCoverage/receipt/bootstrap", Json("false"), "inferenceCoverage.receipt.bootstrap"},
        {"/inferenceCoverage/markerReviews/AC0D1E2F-3041-4273-B485-96A7B8C9D0E1/result", Json("maybe"),
         "inferenceCoverage.markerReviews[\"AC0D1E2F-3041-4273-B485-96A7B8C9D0E1\"].result"},
    };
    expectFailures("active-work.json", cases, [](const std::string& t) { return decodeActiveWorkFile(t); });
}

TEST(PresentationFileDecoding, FailsWholeWithThePathOfTheBadValue) {
    const std::vector<Breakage> cases = {
        {"/lastPresentedAt", Json("yesterday"), "lastPresentedAt"},
        {"/feedbackBySuggestionID/5F607182-93A4-4B52-86D7-E8F901122334", Json("great"),
         "feedbackBySuggestionID[\"5F607182-93A4-4B52-86D7-E8F901122334\"]"},
        {"/itemDispositionsByStableKey/noise/kind", Json("done"), "itemDispositionsByStableKey[\"noise\"].kind"},
        {"/itemDispositionsByStableKey/noise/evidenceCutoffAt", std::nullopt,
         "itemDispositionsByStableKey[\"noise\"].evidenceCutoffAt"},
        {"/itemDispositionsByStableKey/weekly-report/userIntent", Json("not_an_item"),
         "itemDispositionsByStableKey[\"weekly-report\"].userIntent"},
        {"/itemStatusCorrectionsByStableKey/导出功能-v2/evidenceCutoffAt", std::nullopt,
         "itemStatusCorrectionsByStableKey[\"导出功能-v2\"].evidenceCutoffAt"},
        {"/completedItemSnapshotsByStableKey/weekly-report/status", Json("done"),
         "completedItemSnapshotsByStableKey[\"weekly-report\"].status"},
        {"/itemGroupingByStableKey", Json::array(), "itemGroupingByStableKey"},
        {"/presentedSuggestionIDs/0", Json(nullptr), "presentedSuggestionIDs[0]"},
        {"/recommendationRecords/1/source", std::nullopt, "recommendationRecords[1].source"},
        {"/recommendationRecords/1/deliveryState", std::nullopt, "recommendationRecords[1].deliveryState"},
        {"/recommendationRecords/0/contextTarget/displayTitle", std::nullopt,
         "recommendationRecords[0].contextTarget.displayTitle"},
        {"/recommendationTraces/0/outcome", Json("shown"), "recommendationTraces[0].outcome"},
    };
    expectFailures("presentation.json", cases, [](const std::string& t) { return decodePresentationFile(t); });
}

TEST(ActiveWorkFileDecoding, NonObjectsAndMalformedTextFail) {
    EXPECT_THROW(decodeActiveWorkFile("[]"), DecodingError);
    EXPECT_THROW(decodeActiveWorkFile("{"), DecodingError);
    EXPECT_THROW(decodeActiveWorkFile("{}"), DecodingError) << "schemaVersion and the others are required";
    EXPECT_THROW(decodePresentationFile("[]"), DecodingError);
    EXPECT_THROW(decodePresentationFile("null"), DecodingError);
    // An object holding none of the state's keys is not a presentation state,
    // though an empty one, or one with a single known key, is.
    EXPECT_THROW(decodePresentationFile(R"({"pad":"A"})"), DecodingError);
    EXPECT_EQ(decodePresentationFile("{}"), AmbrelPresentationState{});
    EXPECT_EQ(decodePresentationFile(R"({"pad":"A","presentedSuggestionIDs":null})"), AmbrelPresentationState{});
}
