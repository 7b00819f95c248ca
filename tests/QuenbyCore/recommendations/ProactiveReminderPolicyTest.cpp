#include <gtest/gtest.h>

#include <functional>

#include "QuenbyCore/foundation/UnicodeText.h"
#include "QuenbyCore/recommendations/ProactiveReminderPolicy.h"
#include "RecommendationFixtures.h"

using namespace quenby;
using namespace quenby::testing;
using Policy = ProactiveReminderPolicy;

namespace {

const std::string memoryText = "用户明确要求：下午三点提醒我提交报销单。附注：café 预订。";
const std::string quote = "下午三点提醒我提交报销单";
const std::string kLatestEvent = "3f2c9d5e-0b7a-4c1e-9f6d-2a8b4e1c7d01";
const std::string kEarlierEvent = "3f2c9d5e-0b7a-4c1e-9f6d-2a8b4e1c7d02";

// An item citing one memory, a card about it, that memory, and two sampled
// observations whose "body" fields resolve.
struct Fixture {
    Uuid memoryID = Uuid::random();
    ActiveWorkItem item = workItem("expenses");
    ActiveWorkItem unrelated = workItem("other");
    AmbrelSuggestion suggestion;
    std::vector<MemoryResource> memories;
    ActiveWorkInferenceContext context;

    Fixture() {
        item.evidence = {ActiveWorkEvidence::make(memoryID, "/m.md", at(1), at(2), "t", "d", {}, 1)};
        suggestion = card(AmbrelSuggestionKind::commitmentDue, {item.id});
        suggestion.evidenceMemoryIDs = {memoryID};
        MemoryResource::Fields f;
        f.id = memoryID;
        f.title = "报销";
        f.description = "报销提醒";
        f.markdown = memoryText;
        f.providerID = "local";
        memories.emplace_back(std::move(f));
        context.cutoff = at(kNow - 30);
        context.observations = {
            {{kLatestEvent},
             "legacy_event_excerpt",
             {{"time", formatISO8601(at(kNow - 40))},
              {"bundle", "org.example.mail"},
              {"body", "邮件已发送，用户起身休息一下"},
              {"text", "已发送，正在休息一下"},
              {"short", "太短"}}},
            {{kEarlierEvent},
             "legacy_event_excerpt",
             {{"time", formatISO8601(at(kNow - 41))}, {"bundle", "org.example.editor"}}},
        };
    }

    std::vector<ActiveWorkItem> items() const { return {item, unrelated}; }
};

Json reference(std::string field, std::string id = kLatestEvent) {
    return Json{{"source_event_ids", Json::array({id})}, {"field", field}};
}

Json approvedAssessment(const Fixture& f) {
    return Json{{"factuality", "supported"},
                {"freshness", "current"},
                {"popup_value", "worthwhile"},
                {"value_basis", "explicit_request"},
                {"attention", "idle"},
                {"opportunity", "natural_break"},
                {"reason", "用户要求提醒"},
                {"value_evidence", Json{{"memory_id", f.memoryID.string()}, {"quote", quote}}},
                {"freshness_evidence", Json::array({reference("body")})},
                {"attention_evidence", Json::array({reference("body")})}};
}

std::string reply(const Json& assessment) {
    return writeJSON(Json{{"items", Json::array()}, {"delivery_assessment", assessment}});
}

}  // namespace

TEST(ProactivePermit, ApprovedPermitFields) {
    const Fixture f;
    const auto permit = Policy::permit(reply(approvedAssessment(f)), f.suggestion, f.items(), f.memories, &f.context);
    ASSERT_TRUE(permit);
    EXPECT_TRUE(permit->approved());
    EXPECT_EQ(permit->policyVersion, 1);
    EXPECT_EQ(permit->assessedAt, at(kNow - 30));
    EXPECT_EQ(permit->contentFingerprint, Policy::fingerprint(f.suggestion, f.items()));
    EXPECT_EQ(permit->foregroundBundleID, "org.example.mail");  // the latest observation's
    EXPECT_EQ(permit->assessmentReason, "用户要求提醒");
    EXPECT_FALSE(Policy::permit(reply(approvedAssessment(f)), f.suggestion, f.items(), f.memories, nullptr));
}

TEST(ProactivePermit, EveryDenialOfTheAssessment) {
    using Edit = std::function<void(Json & a, Fixture & f)>;
    struct Case {
        std::string name;
        Edit edit;
        std::optional<std::string> denial;
    };
    const auto set = [](const char* key, Json value) { return [=](Json& a, Fixture&) { a[key] = value; }; };
    const auto valueQuote = [](std::string q) { return [=](Json& a, Fixture&) { a["value_evidence"]["quote"] = q; }; };
    const std::vector<Case> cases{
        {"missing key", [](Json& a, Fixture&) { a.erase("attention"); }, "delivery_assessment_missing_or_invalid"},
        {"wrong type", set("factuality", 1), "delivery_assessment_missing_or_invalid"},
        {"bad evidence entry", set("freshness_evidence", Json::array({Json{{"field", "body"}}})),
         "delivery_assessment_missing_or_invalid"},
        {"value evidence without quote", set("value_evidence", Json{{"memory_id", "x"}}),
         "delivery_assessment_missing_or_invalid"},
        {"facts unknown", set("factuality", "unknown"), "delivery_facts_not_supported"},
        {"outdated", set("freshness", "outdated"), "delivery_freshness_not_confirmed"},
        {"low value", set("popup_value", "low"), "delivery_value_not_established"},
        {"no basis", set("value_basis", "none"), "delivery_value_not_established"},
        {"unknown basis word", set("value_basis", "gut_feeling"), "delivery_value_not_established"},
        {"concrete loss", set("value_basis", "concrete_loss"), "delivery_not_explicitly_requested"},
        {"meaningful dependency", set("value_basis", "meaningful_dependency"), "delivery_not_explicitly_requested"},
        {"busy at a natural break", set("attention", "busy_tolerant"), "delivery_no_positive_attention_opportunity"},
        {"busy but invited",
         [](Json& a, Fixture&) {
             a["attention"] = "busy_tolerant";
             a["opportunity"] = "explicit_invitation";
         },
         std::nullopt},
        {"focused but invited",
         [](Json& a, Fixture&) {
             a["attention"] = "focused";
             a["opportunity"] = "explicit_invitation";
         },
         "delivery_no_positive_attention_opportunity"},
        {"idle without opportunity", set("opportunity", "none"), "delivery_no_positive_attention_opportunity"},
        {"value evidence null", set("value_evidence", nullptr), "delivery_value_evidence_invalid"},
        {"value evidence absent", [](Json& a, Fixture&) { a.erase("value_evidence"); },
         "delivery_value_evidence_invalid"},
        {"quote of 7 characters", valueQuote("下午三点提醒我"), "delivery_value_evidence_invalid"},
        {"quote of 8 characters", valueQuote("下午三点提醒我提"), std::nullopt},
        {"quote with other white space", valueQuote("用户明确要求： 下午三点"), "delivery_value_evidence_invalid"},
        {"canonically equivalent quote", valueQuote("附注：cafe\xcc\x81 预订"), std::nullopt},
        {"memory id not a UUID", [](Json& a, Fixture&) { a["value_evidence"]["memory_id"] = "m-1"; },
         "delivery_value_evidence_invalid"},
        {"memory listed by the card but cited by no related item",
         [](Json&, Fixture& f) {
             f.unrelated.evidence = f.item.evidence;
             f.item.evidence.clear();
         },
         "delivery_value_evidence_invalid"},
        {"memory cited but not listed by the card", [](Json&, Fixture& f) { f.suggestion.evidenceMemoryIDs.clear(); },
         "delivery_value_evidence_invalid"},
        {"memory not supplied", [](Json&, Fixture& f) { f.memories.clear(); }, "delivery_value_evidence_invalid"},
        {"no freshness evidence", set("freshness_evidence", Json::array()), "delivery_freshness_evidence_invalid"},
        {"two freshness entries", set("freshness_evidence", Json::array({reference("body"), reference("text")})),
         std::nullopt},
        {"three freshness entries",
         set("freshness_evidence", Json::array({reference("body"), reference("body"), reference("body")})),
         "delivery_freshness_evidence_invalid"},
        {"window field", set("freshness_evidence", Json::array({reference("window")})),
         "delivery_freshness_evidence_invalid"},
        {"accessibility field", set("freshness_evidence", Json::array({reference("ax_value")})),
         "delivery_freshness_evidence_invalid"},
        {"unresolved citation", set("freshness_evidence", Json::array({reference("body", "00000000-0000-4000-8000-0000000000e9")})),
         "delivery_freshness_evidence_invalid"},
        {"short observation", set("freshness_evidence", Json::array({reference("short")})),
         "delivery_freshness_evidence_invalid"},
        {"no attention evidence", set("attention_evidence", Json::array()), "delivery_attention_evidence_invalid"},
        {"attention on the app name", set("attention_evidence", Json::array({reference("app")})),
         "delivery_attention_evidence_invalid"},
        {"no observations", [](Json&, Fixture& f) { f.context.observations.clear(); },
         "delivery_freshness_evidence_invalid"},
        {"latest observation without bundle", [](Json&, Fixture& f) { f.context.observations[0].fields.erase("bundle"); },
         "delivery_foreground_unknown"},
        {"latest observation with an empty bundle",
         [](Json&, Fixture& f) { f.context.observations[0].fields["bundle"] = ""; }, "delivery_foreground_unknown"},
    };
    for (const Case& c : cases) {
        Fixture f;
        Json a = approvedAssessment(f);
        c.edit(a, f);
        const auto permit = Policy::permit(reply(a), f.suggestion, f.items(), f.memories, &f.context);
        ASSERT_TRUE(permit) << c.name;
        EXPECT_EQ(permit->denialReason, c.denial) << c.name;
        EXPECT_EQ(permit->approved(), !c.denial) << c.name;
    }
}

TEST(ProactivePermit, UnreadableRepliesAndLongReasons) {
    const Fixture f;
    for (const std::string& text :
         {std::string("not json"), std::string("[1]"), std::string("{}"), reply(nullptr), reply(Json::array())}) {
        const auto permit = Policy::permit(text, f.suggestion, f.items(), f.memories, &f.context);
        ASSERT_TRUE(permit) << text;
        EXPECT_EQ(permit->denialReason, "delivery_assessment_missing_or_invalid") << text;
        EXPECT_EQ(permit->assessmentReason, "") << text;
        EXPECT_EQ(permit->foregroundBundleID, "org.example.mail") << text;
    }
    Json a = approvedAssessment(f);
    std::string reason;
    for (int i = 0; i < 300; ++i) reason += i % 2 ? "理" : "由";
    a["reason"] = reason;
    a["factuality"] = "contradicted";
    const auto permit = Policy::permit(reply(a), f.suggestion, f.items(), f.memories, &f.context);
    EXPECT_EQ(permit->assessmentReason, text::characterPrefix(reason, 160));
    EXPECT_EQ(text::characterCount(permit->assessmentReason), 160u);
}

TEST(ProactiveDelivery, DenialAtDeliveryWithItsBoundaries) {
    const Fixture f;
    AmbrelSuggestion approved = f.suggestion;
    approved.proactivePermit =
        Policy::permit(reply(approvedAssessment(f)), f.suggestion, f.items(), f.memories, &f.context);
    ASSERT_TRUE(approved.proactivePermit->approved());
    const Timestamp assessed = approved.proactivePermit->assessedAt;
    const auto deny = [&](const AmbrelSuggestion& c, const std::optional<AmbrelSuggestion>& current,
                          const std::vector<ActiveWorkItem>& items,
                          Timestamp when) { return Policy::denialReason(c, current, items, when); };
    EXPECT_EQ(deny(f.suggestion, approved, f.items(), assessed), "delivery_no_semantic_permission");
    EXPECT_EQ(deny(approved, approved, f.items(), assessed.addingSeconds(179.9)), std::nullopt);
    EXPECT_EQ(deny(approved, approved, f.items(), assessed.addingSeconds(180)), "delivery_permission_expired");
    EXPECT_EQ(deny(approved, approved, f.items(), assessed.addingSeconds(-0.5)), "delivery_permission_expired");
    EXPECT_EQ(deny(approved, std::nullopt, f.items(), assessed), "delivery_candidate_or_work_changed");
    AmbrelSuggestion other = approved;
    other.proactivePermit->assessmentReason = "another assessment";
    EXPECT_EQ(deny(approved, other, f.items(), assessed), "delivery_candidate_or_work_changed");
    ActiveWorkItem touched = f.item;
    touched.lastMeaningfulActivityAt = at(kNow - 1);
    EXPECT_EQ(deny(approved, approved, {touched, f.unrelated}, assessed), "delivery_candidate_or_work_changed");
    ActiveWorkItem otherTouched = f.unrelated;
    otherTouched.title = "renamed";
    EXPECT_EQ(deny(approved, approved, {f.item, otherTouched}, assessed), std::nullopt);

    AmbrelSuggestion denied = approved;
    denied.proactivePermit->denialReason = "delivery_foreground_unknown";
    EXPECT_EQ(deny(denied, denied, f.items(), assessed), "delivery_foreground_unknown");
    denied.proactivePermit->policyVersion = 7;
    EXPECT_EQ(deny(denied, denied, f.items(), assessed), "delivery_foreground_unknown");
    AmbrelSuggestion version2 = approved;
    version2.proactivePermit->policyVersion = 2;
    EXPECT_EQ(deny(version2, version2, f.items(), assessed.addingSeconds(1000)), "delivery_unknown_policy");
}

TEST(ProactiveDelivery, DesktopStateAtDelivery) {
    ProactiveReminderPermit permit;
    permit.assessedAt = at(kNow - 10);
    permit.foregroundBundleID = "org.example.mail";
    const Timestamp assessed = permit.assessedAt;
    const std::optional<std::string> mail = "org.example.mail";
    struct Case {
        std::string name;
        std::optional<ProactiveReminderPermit> permit;
        std::optional<Timestamp> lastInput;
        std::optional<std::string> front;
        bool ready;
        std::optional<bool> mirroring;
        std::optional<std::string> denial;
    };
    ProactiveReminderPermit noBundle = permit;
    noBundle.foregroundBundleID.reset();
    const std::vector<Case> cases{
        {"no permit", std::nullopt, assessed, mail, true, false, "delivery_session_unavailable"},
        {"desktop not ready", permit, assessed, mail, false, false, "delivery_session_unavailable"},
        {"no input sample", permit, std::nullopt, mail, true, false, "delivery_session_unavailable"},
        {"input after now", permit, at(kNow + 1), mail, true, false, "delivery_session_unavailable"},
        {"input 1 s after assessment", permit, assessed.addingSeconds(1), mail, true, false, std::nullopt},
        {"input 1.5 s after assessment", permit, assessed.addingSeconds(1.5), mail, true, false,
         "delivery_activity_changed_after_assessment"},
        {"frontmost unknown", permit, assessed, std::nullopt, true, false, "delivery_foreground_changed"},
        {"permit without bundle", noBundle, assessed, mail, true, false, "delivery_foreground_changed"},
        {"another application", permit, assessed, "org.example.editor", true, false, "delivery_foreground_changed"},
        {"mirroring unknown", permit, assessed, mail, true, std::nullopt, "delivery_display_state_unavailable"},
        {"mirrored display", permit, assessed, mail, true, true, "delivery_display_mirroring"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Policy::contextDenial(c.permit, at(kNow), c.lastInput, c.front, c.ready, c.mirroring), c.denial)
            << c.name;
    }
}

TEST(ProactiveDelivery, FingerprintForm) {
    AmbrelSuggestion c = card(AmbrelSuggestionKind::nextStep, {}, "a/b");
    c.title = "t";
    // Sorted keys, compact, slashes escaped.
    EXPECT_EQ(Policy::fingerprint(c, {}),
              sha256Hex(R"({"items":[],"kind":"next_step","message":"a\/b","relatedIDs":[],"title":"t"})"));
    const ActiveWorkItem a = workItem("a");
    const ActiveWorkItem b = workItem("b");
    AmbrelSuggestion ab = card(AmbrelSuggestionKind::nextStep, {a.id, b.id});
    AmbrelSuggestion ba = ab;
    ba.relatedWorkItemIDs = {b.id, a.id};
    ba.reason = "another reason";
    EXPECT_EQ(Policy::fingerprint(ab, {a, b}), Policy::fingerprint(ba, {b, a}));
    AmbrelSuggestion retitled = ab;
    retitled.title = "other";
    EXPECT_NE(Policy::fingerprint(ab, {a, b}), Policy::fingerprint(retitled, {a, b}));
}

TEST(ProactiveDelivery, PromptShape) {
    const std::string& prompt = Policy::prompt();
    ASSERT_EQ(prompt.front(), '\n');
    EXPECT_NE(prompt.back(), '\n');
    std::vector<std::string> lines;
    for (std::string_view line : text::nonEmptyLines(prompt)) lines.emplace_back(line);
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_TRUE(lines[0].starts_with("最后独立评估主动投递（conservative-delivery-v1）："));
    const Json tmpl = parseJSON(lines[2]);
    EXPECT_EQ(tmpl["value_basis"], "explicit_request|meaningful_dependency|concrete_loss|none");
    EXPECT_EQ(tmpl["attention_evidence"], tmpl["freshness_evidence"]);
    // Written in the template's own key order, without spaces outside texts.
    EXPECT_TRUE(lines[2].starts_with(R"({"factuality":"supported|contradicted|unknown","freshness":)"));
    EXPECT_TRUE(lines[2].ends_with(
        R"("attention_evidence":[{"source_event_ids":["一条最近观察完整ID集合"],"field":"正文原字段"}]})"));
}
