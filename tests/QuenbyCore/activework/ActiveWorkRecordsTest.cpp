#include <gtest/gtest.h>

#include <unordered_set>

#include "QuenbyCore/activework/model/ActiveWorkSnapshot.h"
#include "QuenbyCore/activework/model/AmbrelPresentationState.h"
#include "QuenbyCore/activework/model/organization/ActiveWorkGoalCandidate.h"

using namespace quenby;

namespace {

Json keysOf(const Json& object) {
    Json keys = Json::array();
    for (auto it = object.begin(); it != object.end(); ++it) keys.push_back(it.key());
    return keys;
}

AmbrelSuggestion card(std::string message, std::string reason = "r") {
    return AmbrelSuggestion::make(Uuid::random(), Timestamp{}, AmbrelSuggestionKind::nextStep, "t",
                                  std::move(message), std::move(reason), {}, {});
}

ActiveWorkDecisionProof proof(std::string quote) {
    return ActiveWorkDecisionProof{Uuid{}, std::move(quote), Timestamp::fromWholeUnixSeconds(0),
                                   Timestamp::fromWholeUnixSeconds(600)};
}

}  // namespace

TEST(AmbrelSuggestion, ForegroundTexts) {
    struct Case {
        std::string message;
        std::string expected;
    } messages[] = {
        {"   \n先确认接口。再改测试。\n\n", "先确认接口。"},
        {"Check v1.2 first. Then deploy", "Check v1.2 first. Then deploy"},
        {"Ready? 先发布。", "Ready?"},
        {"第一行\r\n第二行！后面", "第一行 第二行！"},
        {"a\u2028b\u0085c\u000bd", "a b c d"},
        {" \n\t\u2029 ", ""},
    };
    for (const auto& c : messages) EXPECT_EQ(card(c.message).foregroundMessage(), c.expected) << c.message;
    EXPECT_EQ(card("m", "  因为到期了。\n   \n 客户在等？ ").foregroundReason(), "因为到期了。 客户在等？");
    EXPECT_EQ(card("m", "\n \n").foregroundReason(), "");
}

TEST(AmbrelSuggestion, ConstructorDeduplicatesEvidenceOnlyAndDropsConnectorAuthorization) {
    const Uuid m = Uuid::random(), n = Uuid::random(), x = Uuid::random();
    AmbrelSuggestion original = AmbrelSuggestion::make(Uuid::random(), Timestamp{}, AmbrelSuggestionKind::progressRisk,
                                                       "t", "m", "r", {x, x}, {m, n, m});
    EXPECT_EQ(original.evidenceMemoryIDs, (std::vector<Uuid>{m, n}));
    EXPECT_EQ(original.relatedWorkItemIDs, (std::vector<Uuid>{x, x}));
    original.connectorAuthorization = ConnectorContextAuthorization{Uuid::random(), "a", "g", "/r", "d", Timestamp{}};
    const AmbrelSuggestion rebuilt = AmbrelSuggestion::make(
        original.id, original.createdAt, original.kind, original.title, original.message, original.reason,
        original.relatedWorkItemIDs, original.evidenceMemoryIDs, original.latestEvidence, original.proactivePermit);
    EXPECT_FALSE(rebuilt.connectorAuthorization);
    EXPECT_FALSE(AmbrelSuggestionKindFromRaw("Next_Step"));
}

TEST(ActiveWorkSnapshot, SourceMemoriesAndEvidenceCount) {
    const Uuid a = Uuid::random(), b = Uuid::random();
    ActiveWorkSnapshot empty = ActiveWorkSnapshot::make(8, Timestamp{}, "p", {a, b, a}, Timestamp{}, {});
    EXPECT_EQ(empty.sourceMemoryIDs, (std::vector<Uuid>{a, b}));
    EXPECT_EQ(empty.evidenceCount(), 0u);

    auto cite = [](std::vector<Uuid> memories) {
        ActiveWorkItem item;
        for (const auto& m : memories) item.evidence.push_back(ActiveWorkEvidence{m, "p", {}, {}, "", "", {}, 0, {}});
        return item;
    };
    empty.workItems = {cite({a}), cite({a, b})};
    EXPECT_EQ(empty.evidenceCount(), 2u);

    const Json encoded = json::encodeValue(ActiveWorkSnapshot::make(8, Timestamp{}, "p", {}, Timestamp{}, {}));
    EXPECT_FALSE(encoded.contains("suggestion"));
    EXPECT_FALSE(encoded.contains("inferenceCoverage"));
}

TEST(StateEvidence, EncodesFiveKeysWithoutScopeAndCompletion) {
    const ActiveWorkStateEvidence reopened{ActiveWorkStateEvidenceKind::reopened, Uuid::random(), "q",
                                           Timestamp::fromWholeUnixSeconds(1), Timestamp::fromWholeUnixSeconds(2),
                                           std::nullopt, std::nullopt};
    const Json j = json::encodeValue(reopened);
    EXPECT_EQ(keysOf(j), Json({"kind", "memoryID", "quote", "windowEndedAt", "windowStartedAt"}));
    EXPECT_EQ(decodeJSON<ActiveWorkStateEvidence>(encodeJSON(reopened)), reopened);
    Json scope = {{"requestMemoryID", Uuid::random().string()}, {"requestQuote", "q"}, {"requestedOutcome", "abcd"}};
    EXPECT_THROW(json::decodeValue<ActiveWorkAnswerScope>(scope, {}), DecodingError);
}

TEST(Dispositions, IntentKindAndInferenceAction) {
    ActiveWorkItemDisposition d{"k", Uuid::random(), "t", ActiveWorkItemDispositionKind::notAnItem, Timestamp{},
                                Timestamp{}, std::nullopt, std::nullopt, std::nullopt};
    EXPECT_EQ(d.inferenceAction(), "not_an_item");
    d.userIntent = ActiveWorkItemUserIntent::notImportant;
    EXPECT_EQ(d.inferenceAction(), "not_important");
    EXPECT_EQ(dispositionKind(ActiveWorkItemUserIntent::notImportant), ActiveWorkItemDispositionKind::notAnItem);
    EXPECT_EQ(dispositionKind(ActiveWorkItemUserIntent::completed), ActiveWorkItemDispositionKind::completed);
    EXPECT_EQ(displayName(ActiveWorkItemDispositionKind::completed), "已完成");
    EXPECT_EQ(displayName(ActiveWorkItemDispositionKind::notAnItem), "不重要");
    Json minimal = json::encodeValue(d);
    minimal.erase("userIntent");
    const auto back = json::decodeValue<ActiveWorkItemDisposition>(minimal, {});
    EXPECT_FALSE(back.userIntent);
    EXPECT_FALSE(back.sourceSuggestionID);
    EXPECT_FALSE(back.actionID);
}

TEST(ListContent, LenientDecodingAndBinding) {
    auto decode = [](const char* text) { return decodeJSON<ActiveWorkListContent>(text); };
    EXPECT_EQ(decode(R"({"progress":"  two\nwords  "})").progress, "two words");
    EXPECT_EQ(decode(R"("text")"), ActiveWorkListContent{});
    EXPECT_EQ(decode("12"), ActiveWorkListContent{});
    EXPECT_EQ(decode(R"({"progress":5,"focus":["x"]})"), ActiveWorkListContent{});
    EXPECT_FALSE(decode(R"({"progress":"p","focus":" \u3000 "})").focus) << "ideographic space is white space";

    const std::optional<std::string> none;
    struct Case {
        const char* json;
        std::optional<std::string> blocker;
        bool survives;
    } cases[] = {
        {R"({"progress":"p","focus_kind":"waiting","focus":"  "})", none, false},
        {R"({"progress":"p","focus_kind":"Waiting","focus":"f"})", none, false},
        {R"({"progress":"p","focus_kind":"waiting","focus":"f"})", none, true},
        {R"({"progress":"p","focus_kind":null,"focus":null})", none, true},
        {R"({"progress":"p"})", std::string("blocked"), false},
        {R"({"progress":"p"})", std::string(" \n "), true},
        {R"({"progress":"p","focus_kind":"remaining","focus":"f"})", std::string("blocked"), true},
        {R"({"progress":"   ","focus_kind":"waiting","focus":"f"})", none, false},
        {R"({"progress":"p","focus_kind":"waiting"})", none, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(decode(c.json).bound("m", c.blocker).has_value(), c.survives) << c.json;

    const auto bound = *decode(R"({"progress":"p","focus_kind":"waiting","focus":"f"})").bound("m  ", none);
    EXPECT_EQ(bound.role(), ActiveWorkListFocusKind::waiting);
    EXPECT_TRUE(bound.matching("m  ", none));
    EXPECT_FALSE(bound.matching("m", none)) << "white space differences no longer match";
    EXPECT_FALSE(bound.matching("m  ", std::string("b")));
    const auto reread = decodeJSON<ActiveWorkListContent>(encodeJSON(bound));
    EXPECT_EQ(reread, bound) << "recorded milestone and blocker kept as written";
    EXPECT_EQ(keysOf(json::encodeValue(bound)), Json({"focus", "focus_kind", "progress", "sourceMilestone"}));
}

TEST(ListContent, MatchingNeedsTheRecordedMilestoneAndBlocker) {
    const auto content = ActiveWorkListContent::make("p", "blocker", "f");
    const std::optional<std::string> none;
    const auto withBlocker = *content.bound("m", std::string("b"));
    const auto without = *content.bound("m", none);
    struct Case {
        const ActiveWorkListContent* bound;
        std::string milestone;
        std::optional<std::string> blocker;
        bool matches;
    } cases[] = {
        {&withBlocker, "m", std::string("b"), true},
        {&withBlocker, "m", none, false},
        {&withBlocker, "m", std::string("c"), false},
        {&withBlocker, "n", std::string("b"), false},
        {&without, "m", none, true},
        {&without, "m", std::string("b"), false},
        {&content, "m", none, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.bound->matching(c.milestone, c.blocker).has_value(), c.matches)
            << c.milestone << " / " << c.blocker.value_or("(none)");
    }
    EXPECT_EQ(withBlocker.matching("m", std::string("b")), withBlocker);
}

TEST(Goals, RevisionDependsOnDefinitionOnly) {
    ActiveWorkGoal goal{{"o", "out", {"a", "b"}, ActiveWorkGoalKind::answer, {proof("p1"), proof("p2")}, std::nullopt},
                        {},
                        "why"};
    const std::string revision = goal.revision();
    ActiveWorkGoal changed = goal;
    changed.changeReason = "other";
    changed.history.push_back(goal.definition);
    EXPECT_EQ(changed.revision(), revision);
    changed.definition.completionCriteria = {"b", "a"};
    EXPECT_NE(changed.revision(), revision);
    changed = goal;
    std::swap(changed.definition.sources[0], changed.definition.sources[1]);
    EXPECT_NE(changed.revision(), revision);

    Json withNullBasis = json::encodeValue(goal.definition);
    withNullBasis["basis"] = nullptr;
    const auto definition = json::decodeValue<ActiveWorkGoal::Definition>(withNullBasis, {});
    EXPECT_FALSE(definition.basis);
    EXPECT_EQ(definition.revision(), revision);
    EXPECT_FALSE(json::encodeValue(definition).contains("basis"));
}

TEST(Goals, CandidatesDecodeLooselyWhereThePolicyDecides) {
    const char* base =
        R"({"action":"rewrite","object":"o","outcome":"x","completion_criteria":["c"],"kind":"answer",)"
        R"("basis":"whim","sources":[{"memory_id":"nope","quote":"q"}],"base_revision":null,"goal_review":"x"})";
    const auto candidate = decodeJSON<ActiveWorkGoalCandidate>(base);
    EXPECT_EQ(candidate.action, "rewrite");
    EXPECT_EQ(candidate.basis, "whim");
    EXPECT_FALSE(candidate.baseRevision);
    EXPECT_EQ(decodeJSON<ActiveWorkGoalCandidate>(std::string(base).replace(std::string(base).find("null"), 4, R"("")"))
                  .baseRevision,
              "");
    EXPECT_THROW(decodeJSON<ActiveWorkGoalCandidate>(
                     std::string(base).replace(std::string(base).find(R"("answer")"), 8, R"("report")")),
                 DecodingError);
    EXPECT_THROW(decodeJSON<ActiveWorkGoalCandidate>(R"({"action":"establish","object":"o","outcome":"x",)"
                                                     R"("completion_criteria":[],"kind":"answer","sources":[{"quote":"q"}]})"),
                 DecodingError);
    const char* completion = R"({"goal_revision":"new","satisfied_criteria":[0],"remaining_criteria":[],)"
                             R"("delivered_outcome":"d","reviewed_memory_ids":["not-a-uuid"]})";
    EXPECT_EQ(decodeJSON<ActiveWorkGoalCompletionCandidate>(completion).reviewedMemoryIDs.front(), "not-a-uuid");
    Json missing = parseJSON(completion);
    missing.erase("remaining_criteria");
    EXPECT_THROW(json::decodeValue<ActiveWorkGoalCompletionCandidate>(missing, {}), DecodingError);
}

TEST(Organization, OptionalMembersAndPairings) {
    const auto attention = decodeJSON<ActiveWorkAttention>(
        R"({"isShelved":true,"origin":"observedIntent","reason":"r","decidedAt":"2026-01-01T00:00:00Z"})");
    EXPECT_FALSE(attention.resumeWhen);
    EXPECT_EQ(keysOf(json::encodeValue(attention)), Json({"decidedAt", "isShelved", "origin", "reason"}));
    ActiveWorkAttention later = attention;
    later.decidedAt = later.decidedAt.addingSeconds(1);
    EXPECT_NE(later, attention);

    const auto binding = decodeJSON<ActiveWorkGoalBinding>(
        R"({"sourceRevision":"a","targetRevision":"b","targetCriterion":null,"additionalSources":[]})");
    EXPECT_FALSE(binding.targetCriterion);

    Json proposal = {{"action", "shelve"}, {"basis", "same_outcome"}, {"reason", "r"}, {"confidence", 0.9},
                     {"proof", json::encodeValue(proof("p"))}};
    const auto decoded = json::decodeValue<ActiveWorkOrganizationProposal>(proposal, {});
    EXPECT_FALSE(ActiveWorkOrganizationProposal::allows(decoded.action, decoded.basis)) << "read, not allowed";
    using A = ActiveWorkOrganizationProposalAction;
    using B = ActiveWorkOrganizationProposalBasis;
    EXPECT_TRUE(ActiveWorkOrganizationProposal::allows(A::duplicate, B::sameOutcome));
    EXPECT_TRUE(ActiveWorkOrganizationProposal::allows(A::step, B::partOfOutcome));
    EXPECT_TRUE(ActiveWorkOrganizationProposal::allows(A::shelve, B::deprioritized));
    EXPECT_TRUE(ActiveWorkOrganizationProposal::allows(A::resume, B::importantChange));
    EXPECT_FALSE(ActiveWorkOrganizationProposal::allows(A::resume, B::explicitPause));
}

TEST(WorkContextTargets, IdentityTitleAndAction) {
    const std::string longTitle(100, 'x');
    const auto page = WorkContextTarget::make(WorkContextTargetKind::webPage, longTitle + "尾", "https://a/b",
                                              std::nullopt, "org.mozilla.firefox", std::nullopt,
                                              Timestamp::fromUnixSeconds(9.5));
    EXPECT_EQ(page.displayTitle, std::string(80, 'x'));
    EXPECT_EQ(page.observedAt, Timestamp::fromWholeUnixSeconds(9));
    EXPECT_EQ(page.id(), "web_page|https://a/b|org.mozilla.firefox|");
    const auto window = WorkContextTarget::make(WorkContextTargetKind::applicationWindow, "终端", std::nullopt, "T",
                                                "org.gnome.Terminal", "~/src", Timestamp{});
    EXPECT_EQ(window.id(), "application_window||org.gnome.Terminal|~/src");
    EXPECT_EQ(window.actionTitle(), "回到窗口 · 终端");
    EXPECT_EQ((std::unordered_set<WorkContextTarget>{page, window, page}.size()), 2u);
    EXPECT_EQ(WorkContextTarget::make(WorkContextTargetKind::file, "a.txt", "file:///a.txt", {}, {}, {}, Timestamp{})
                  .actionTitle(),
              "打开文件 · a.txt");
    Json stored = json::encodeValue(page);
    stored["displayTitle"] = longTitle;
    EXPECT_EQ(json::decodeValue<WorkContextTarget>(stored, {}).displayTitle, longTitle) << "decoding does not cut";
}

TEST(RecommendationRecords, PermitAndEvidenceShapes) {
    ProactiveReminderPermit permit{1, Timestamp{}, "f", std::nullopt, std::nullopt, ""};
    EXPECT_TRUE(permit.approved());
    permit.policyVersion = 2;
    EXPECT_FALSE(permit.approved());
    permit.policyVersion = 1;
    permit.denialReason = "delivery_foreground_unknown";
    EXPECT_FALSE(permit.approved());

    const auto a = ActiveWorkObservationEvidence::make({{"id-1"}, "typed_text"}, "同一段文字", Timestamp{});
    const auto b = ActiveWorkObservationEvidence::make({{"id-2", "id-3"}, "window"}, "同一段文字", Timestamp{});
    const auto c = ActiveWorkObservationEvidence::make({{"id-2"}, "window"}, "同一段文字！", Timestamp{});
    EXPECT_EQ(a.fieldSHA256, b.fieldSHA256);
    EXPECT_NE(a.fieldSHA256, c.fieldSHA256);
    EXPECT_EQ(a.fieldSHA256, sha256Hex("同一段文字"));
    const Json j = json::encodeValue(a);
    EXPECT_EQ(keysOf(j), Json({"fieldSHA256", "observedAt", "quote", "reference"}));
    EXPECT_EQ(keysOf(j["reference"]), Json({"field", "source_event_ids"}));

    EXPECT_EQ(AmbrelRecommendationDeliveryStateFromRaw("queued"), AmbrelRecommendationDeliveryState::queued);
    EXPECT_LT(AmbrelRecommendationDeliveryState::saved, AmbrelRecommendationDeliveryState::presented);
    EXPECT_FALSE(AmbrelRecommendationTraceOutcomeFromRaw("shown"));
}

TEST(InferenceCoverage, DefaultsAndOptionalReceipt) {
    const ActiveWorkInferenceCoverage coverage;
    EXPECT_EQ(coverage.policyVersion, 1);
    EXPECT_EQ(coverage.generation, 0);
    const Json j = json::encodeValue(coverage);
    EXPECT_FALSE(j.contains("receipt"));
    EXPECT_FALSE(j.contains("markerReviews"));
    EXPECT_EQ(j.size(), 7u);
    EXPECT_EQ(decodeJSON<ActiveWorkInferenceCoverage>(encodeJSON(coverage)), coverage);
}
