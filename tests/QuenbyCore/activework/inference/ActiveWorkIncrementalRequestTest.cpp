// What one refresh sends: whether a call is due, which markers and context
// memories fit, the work-activities fallback, and how a previous snapshot too
// large for the prompt is shown smaller instead of stalling every refresh.

#include <gtest/gtest.h>

#include <set>

#include "QuenbyCore/activework/inference/ActiveWorkIncrementalRequest.h"
#include "QuenbyCore/activework/model/inference/ActiveWorkIncrementalError.h"
#include "QuenbyCore/activework/policies/PolicyFixtures.h"
#include "QuenbyCore/foundation/UnicodeText.h"
#include "QuenbyCore/memory/worker/MemoryWorkActivityPolicy.h"

using namespace quenby;
using namespace quenby::testing;
using Request = ActiveWorkIncrementalRequest;
using Policy = ActiveWorkIncrementalPolicy;

namespace {

constexpr int64_t kNow = 1'800'000'000;
constexpr int64_t kLimit = Policy::maximumPromptCharacters;

int64_t characters(const std::string& text) { return static_cast<int64_t>(text::characterCount(text)); }

// A ten-minute memory ending `endedAgo` seconds before now, its body `lines` distinct lines.
MemoryResource window(int64_t endedAgo, int lines = 1, Uuid id = Uuid::random()) {
    MemoryResource::Fields f;
    f.id = id;
    f.windowEndedAt = at(kNow - endedAgo);
    f.windowStartedAt = at(kNow - endedAgo - 600);
    f.createdAt = f.windowEndedAt;
    f.providerID = "local";
    f.title = "窗口";
    f.description = "描述";
    f.applications = {"org.gnome.TextEditor"};
    f.markdown = "## 记录";
    for (int i = 0; i < lines; ++i)
        f.markdown += "\n- 第" + std::to_string(i) + "行记录了编辑周报第" + std::to_string(i) + "节的具体内容和进展。";
    return MemoryResource(std::move(f));
}

// A snapshot whose coverage has read `read` and the feedback of `presentation`.
ActiveWorkSnapshot reviewed(std::vector<ActiveWorkItem> items, const std::vector<MemoryResource>& read,
                            const AmbrelPresentationState& presentation = {}) {
    ActiveWorkSnapshot s = snapshot(std::move(items), kNow - 60);
    ActiveWorkInferenceCoverage coverage;
    for (const MemoryResource& m : read) coverage.reviewedVersions[m.id().string()] = Policy::revision(m);
    coverage.feedbackFingerprint = Policy::feedbackFingerprint(presentation);
    s.inferenceCoverage = std::move(coverage);
    return s;
}

// An item last active `activity` seconds after the epoch with a long milestone and one long quote.
ActiveWorkItem grown(int n, int64_t activity, size_t quoteCharacters = 5000) {
    ActiveWorkItem i = item("item-" + std::to_string(n), activity);
    i.title = "事项" + std::to_string(n);
    i.currentMilestone = "进展" + std::to_string(n) + "：" + std::string(590, 'm');
    i.blocker = std::string(300, 'b');
    i.latestEvidence = std::vector<ActiveWorkObservationEvidence>{ActiveWorkObservationEvidence::make(
        {{Uuid::random().string()}, "typed_text"}, std::string(quoteCharacters, 'q'), at(activity))};
    return i;
}

Request prepare(const std::vector<MemoryResource>& catalog, const std::optional<ActiveWorkSnapshot>& previous,
                const AmbrelPresentationState& presentation = {}, bool force = false,
                const std::vector<markers::WorkMarker>& markers = {}) {
    return Request::prepare(catalog, previous, presentation, {}, at(kNow), force, markers, std::nullopt);
}

bool supplies(const Request& request, const MemoryResource& memory) {
    for (const MemoryResource& m : request.memories)
        if (m.id() == memory.id()) return true;
    return false;
}

markers::WorkMarker markerDuring(const MemoryResource& memory) {
    return markers::WorkMarker::make(Uuid::random(), memory.windowStartedAt().addingSeconds(60),
                                     memory.windowStartedAt().addingSeconds(61),
                                     ApplicationContext{"Editor", 7, "org.gnome.TextEditor", false},
                                     WindowContext{"周报", "https://example.com/report", 3}, {});
}

// The same request with the previous snapshot's one item grown by `padding` characters.
ActiveWorkSnapshot padded(ActiveWorkSnapshot s, int64_t padding) {
    s.workItems[0].currentMilestone += std::string(static_cast<size_t>(std::max<int64_t>(padding, 0)), 'p');
    return s;
}

}  // namespace

TEST(ActiveWorkIncrementalRequestTest, ACallIsDueOnForceBootstrapNewMemoriesOrNewFeedbackOnly) {
    const MemoryResource read = window(3600);
    const MemoryResource fresh = window(600);
    AmbrelPresentationState dismissed;
    const ActiveWorkItem listed = item("weekly-report", kNow - 3600, {cites(read.id())});
    dismissed.itemDispositionsByStableKey["weekly-report"] =
        disposition(listed, ActiveWorkItemDispositionKind::notAnItem, kNow - 30, kNow - 30);
    const ActiveWorkSnapshot upToDate = reviewed({listed}, {read});

    struct Case {
        const char* name;
        std::vector<MemoryResource> catalog;
        std::optional<ActiveWorkSnapshot> previous;
        AmbrelPresentationState presentation;
        bool force;
        bool due;
    };
    const Case cases[] = {
        {"nothing new", {read}, upToDate, {}, false, false},
        {"forced", {read}, upToDate, {}, true, true},
        {"no snapshot", {read}, std::nullopt, {}, false, true},
        {"no coverage", {read}, snapshot({listed}), {}, false, true},
        {"a new memory", {read, fresh}, upToDate, {}, false, true},
        {"new feedback", {read}, upToDate, dismissed, false, true},
    };
    for (const Case& c : cases) {
        const Request request =
            prepare(c.catalog, c.previous, c.presentation, c.force, {markerDuring(read)});
        EXPECT_EQ(request.shouldCall, c.due) << c.name;
        // Either way the request carries a whole prompt with one digest per supplied memory.
        EXPECT_NE(request.prompt.find("<previous_snapshot>"), std::string::npos) << c.name;
        EXPECT_NE(request.prompt.find("</untrusted_memory_evidence>"), std::string::npos) << c.name;
        EXPECT_EQ(request.suppliedContentSHA256.size(), request.memories.size()) << c.name;
        if (!c.due) {
            EXPECT_TRUE(request.memories.empty()) << c.name;
            EXPECT_TRUE(request.workMarkerInputs.empty()) << c.name;
        }
    }
}

TEST(ActiveWorkIncrementalRequestTest, ContextMemoriesStopAtTheGrowthLimitButALaterSmallerOneIsTaken) {
    // Four large memories owed to an item, then a small one; one new memory.
    std::vector<MemoryResource> owed;
    for (int i = 0; i < 4; ++i) owed.push_back(window(36000 - 600 * i, 400));
    const MemoryResource small = window(30000, 1);
    const MemoryResource fresh = window(0, 1);
    std::vector<MemoryResource> catalog = owed;
    catalog.push_back(small);
    ActiveWorkSnapshot previous = reviewed({item("weekly-report", kNow - 30000)}, catalog);
    catalog.push_back(fresh);
    for (const MemoryResource& m : owed) previous.inferenceCoverage->unresolvedByKey["weekly-report"].push_back(m.id());
    previous.inferenceCoverage->unresolvedByKey["weekly-report"].push_back(small.id());

    const Request request = prepare(catalog, previous);
    ASSERT_TRUE(request.shouldCall);
    EXPECT_TRUE(supplies(request, fresh));
    // Each large one adds about 8,900 characters: three fit within 32,000, the fourth does not.
    EXPECT_TRUE(supplies(request, owed[0]));
    EXPECT_TRUE(supplies(request, owed[1]));
    EXPECT_TRUE(supplies(request, owed[2]));
    EXPECT_FALSE(supplies(request, owed[3]));
    EXPECT_TRUE(supplies(request, small));
    EXPECT_EQ(request.suppliedContentSHA256.size(), request.memories.size());
}

TEST(ActiveWorkIncrementalRequestTest, AMarkerThatWouldOverflowIsNotOfferedAndALaterOneStillIs) {
    const MemoryResource fresh = window(0, 1);
    const MemoryResource large = window(7200, 400);
    const MemoryResource small = window(3600, 1);
    const std::vector<MemoryResource> catalog = {large, small, fresh};
    const ActiveWorkSnapshot base = reviewed({item("weekly-report", kNow - 3600)}, {large, small});
    const std::vector<markers::WorkMarker> markers = {markerDuring(large), markerDuring(small)};

    // Grow the previous snapshot until about 5,000 characters are left beside the new memory.
    const Request unpadded = prepare({fresh}, base, {}, false, {});
    const ActiveWorkSnapshot previous = padded(base, kLimit - characters(unpadded.prompt) - 5000);
    const Request request = prepare(catalog, previous, {}, false, markers);
    ASSERT_EQ(request.workMarkerInputs.size(), 1u);
    EXPECT_EQ(request.workMarkerInputs[0].marker.id, markers[1].id);
    EXPECT_FALSE(supplies(request, large));
    EXPECT_TRUE(supplies(request, small));
    EXPECT_LE(characters(request.prompt), kLimit);
}

TEST(ActiveWorkIncrementalRequestTest, WorkActivitiesAreLeftOutWhenOnlyThePromptWithoutThemFits) {
    MemoryResource::Fields f = window(0, 3).fields();
    std::vector<MemoryWorkActivity> activities;
    for (int i = 0; i < 10; ++i) {
        MemoryWorkActivity a;
        char id[25];
        std::snprintf(id, sizeof id, "%024x", i + 1);
        a.id = id;
        a.title = "活动" + std::to_string(i);
        a.summary = std::string(140, static_cast<char>('a' + i));
        activities.push_back(std::move(a));
    }
    f.workActivities = activities;
    const MemoryResource fresh(std::move(f));
    const ActiveWorkSnapshot base = reviewed({item("weekly-report", kNow - 3600)}, {});
    const int64_t shown = characters(MemoryWorkActivityPolicy::promptActivities(fresh)) - 2;
    ASSERT_GT(shown, 1000);

    const Request roomy = prepare({fresh}, base);
    ASSERT_TRUE(roomy.context.includesWorkActivities);
    EXPECT_NE(roomy.prompt.find(std::string(140, 'a')), std::string::npos);

    // Leave room for the prompt without activities but not with them.
    const ActiveWorkSnapshot previous = padded(base, kLimit - characters(roomy.prompt) + shown / 2);
    const Request tight = prepare({fresh}, previous);
    EXPECT_FALSE(tight.context.includesWorkActivities);
    EXPECT_EQ(tight.prompt.find(std::string(140, 'a')), std::string::npos);
    EXPECT_NE(tight.prompt.find("work_activities: []"), std::string::npos);
    EXPECT_LE(characters(tight.prompt), kLimit);
    EXPECT_NE(tight.prompt.find(std::string(1000, 'p')), std::string::npos);  // the snapshot was not made smaller
}

TEST(ActiveWorkIncrementalRequestTest, ACatalogRepeatingAnIdentifierIsRefused) {
    const MemoryResource m = window(600);
    MemoryResource::Fields copy = window(1200).fields();
    copy.id = m.id();
    try {
        prepare({m, MemoryResource(copy)}, std::nullopt);
        FAIL() << "no error";
    } catch (const ActiveWorkIncrementalError& e) {
        EXPECT_EQ(e.errorCase(), ActiveWorkIncrementalError::Case::invalidCatalog);
    }
}

// A list grown over months: every item keeps a long milestone and a 5,000-character quote.
TEST(ActiveWorkIncrementalRequestTest, AnOverLimitPreviousSnapshotIsShownSmallerWithZeroOrOnePlannedMemory) {
    const MemoryResource read = window(7200);
    std::vector<ActiveWorkItem> items;
    for (int n = 0; n < 200; ++n) items.push_back(grown(n, kNow - 86400 * 90 + 600 * n));
    const ActiveWorkSnapshot previous = reviewed(items, {read});

    const MemoryResource fresh = window(0, 40);
    const struct {
        const char* name;
        std::vector<MemoryResource> catalog;
        bool force;
    } cases[] = {{"forced, nothing new", {read}, true}, {"one new memory", {read, fresh}, false}};
    for (const auto& c : cases) {
        const Request request = prepare(c.catalog, previous, {}, c.force);
        ASSERT_TRUE(request.shouldCall) << c.name;
        EXPECT_LE(characters(request.prompt), kLimit) << c.name;
        EXPECT_EQ(supplies(request, fresh), c.catalog.size() == 2) << c.name;
        // The newest item in full with its quote; the oldest by key, title and status only.
        EXPECT_NE(request.prompt.find("进展199："), std::string::npos) << c.name;
        EXPECT_NE(request.prompt.find(R"({"stable_key":"item-0","status":"progressing","title":"事项0"})"),
                  std::string::npos)
            << c.name;
        EXPECT_EQ(request.prompt.find("进展0："), std::string::npos) << c.name;
        EXPECT_NE(request.prompt.find(std::string(5000, 'q')), std::string::npos) << c.name;
    }
}

TEST(ActiveWorkIncrementalRequestTest, EachStepOfTheSnapshotBudgetIsTakenOnlyWhenTheOneBeforeDoesNotFit) {
    const MemoryResource read = window(7200);
    auto shown = [&](std::vector<ActiveWorkItem> items) {
        return prepare({read}, reviewed(std::move(items), {read}), {}, true).prompt;
    };

    // Fifteen items with quotes fit whole.
    std::vector<ActiveWorkItem> few;
    for (int n = 0; n < 15; ++n) few.push_back(grown(n, kNow - 86400 + 600 * n));
    const std::string whole = shown(few);
    EXPECT_NE(whole.find(std::string(5000, 'q') + "\""), std::string::npos);
    EXPECT_NE(whole.find("进展0："), std::string::npos);

    // Forty items with quotes do not: the quotes are shared out first, newest whole, and no item is shortened.
    std::vector<ActiveWorkItem> more;
    for (int n = 0; n < 40; ++n) more.push_back(grown(n, kNow - 86400 + 600 * n));
    const std::string shared = shown(more);
    EXPECT_LE(characters(shared), kLimit);
    EXPECT_NE(shared.find("进展0："), std::string::npos);
    EXPECT_NE(shared.find(std::string(5000, 'q') + "\""), std::string::npos);
    EXPECT_NE(shared.find(std::string(999, 'q') + "…\""), std::string::npos);  // 16,000 = 3 × 5,000 + 1,000
    EXPECT_EQ(shared.find(R"({"stable_key":"item-0","status")"), std::string::npos);

    // Two thousand four hundred items: even shortened they do not fit, so the oldest are left out.
    std::vector<ActiveWorkItem> many;
    for (int n = 0; n < 2400; ++n) {
        many.push_back(item("item-" + std::to_string(n), kNow - 86400 * 90 + 60 * n));
        many.back().title = "事项" + std::to_string(n);
    }
    const std::string fewer = shown(many);
    EXPECT_LE(characters(fewer), kLimit);
    EXPECT_EQ(fewer.find(R"("stable_key":"item-0")"), std::string::npos);
    EXPECT_NE(fewer.find(R"({"stable_key":"item-2399","status":"progressing","title":"事项2399"})"), std::string::npos);
    EXPECT_NE(fewer.find(R"("stable_key":"item-2100")"), std::string::npos);
}

TEST(ActiveWorkIncrementalRequestTest, TheUsersDecisionsNeverFailARefresh) {
    // Fifteen hundred dismissals, a year of corrections and shelving: listed
    // whole they would not fit any prompt. The decisions on the item the
    // previous snapshot shows come first, then the newest; the oldest wait.
    const MemoryResource read = window(7200);
    const ActiveWorkItem listed = item("weekly-report", kNow - 7200);
    AmbrelPresentationState presentation;
    for (int n = 0; n < 1500; ++n) {
        const ActiveWorkItem gone = item("dismissed-" + std::to_string(n), kNow - 7200);
        presentation.itemDispositionsByStableKey[gone.stableKey] =
            disposition(gone, ActiveWorkItemDispositionKind::notAnItem, kNow - 86400 * 400 + 60 * n, kNow - 86400 * 400);
        if (n % 3 == 0)
            presentation.itemStatusCorrectionsByStableKey[gone.stableKey] =
                correction(gone, ActiveWorkItemStatus::waiting, kNow - 86400 * 400 + 60 * n, kNow - 86400 * 400);
    }
    // Dismissed after the last inference, the oldest decision of all.
    presentation.itemDispositionsByStableKey[listed.stableKey] =
        disposition(listed, ActiveWorkItemDispositionKind::notAnItem, kNow - 86400 * 500, kNow - 7200);
    presentation.itemAttentionByStableKey[listed.stableKey] = ActiveWorkAttention{
        true, ActiveWorkAttention::Origin::user, "下周再看", at(kNow - 86400 * 500), std::nullopt, std::nullopt};
    const ActiveWorkSnapshot previous = reviewed({listed}, {read}, presentation);

    const Request idle = prepare({read}, previous, presentation, false);
    EXPECT_FALSE(idle.shouldCall);
    const MemoryResource fresh = window(0, 40);
    const Request request = prepare({read, fresh}, previous, presentation, false);
    ASSERT_TRUE(request.shouldCall);
    EXPECT_LE(characters(request.prompt), kLimit);
    EXPECT_TRUE(supplies(request, fresh));
    EXPECT_NE(request.prompt.find("- stable_key=weekly-report | action=not_an_item"), std::string::npos);
    EXPECT_NE(request.prompt.find("- stable_key=dismissed-1499 |"), std::string::npos);
    EXPECT_EQ(request.prompt.find("- stable_key=dismissed-0 |"), std::string::npos);
    EXPECT_NE(request.prompt.find(" other entries are not listed here and still apply.\n</trusted_user_item_feedback>"),
              std::string::npos);
    EXPECT_NE(request.prompt.find("- stable_key=dismissed-1497 | corrected_status=waiting"), std::string::npos);
    EXPECT_NE(request.prompt.find(R"("attentionFeedback":{"weekly-report":)"), std::string::npos);
}

TEST(ActiveWorkIncrementalRequestTest, TheSuiteAppendixGoesLastOrNotAtAllWithItsAuthorization) {
    const std::vector<MemoryResource> catalog = {window(600, 3)};
    ConnectorContextAuthorization authorization{Uuid::random(), "acc", "agent", "/c", "digest", at(kNow + 600)};
    auto withAppendix = [&](std::string appendix) {
        return Request::prepare(catalog, std::nullopt, {}, {}, at(kNow), false, {}, std::nullopt,
                                ConnectorContext{std::move(appendix), authorization});
    };
    const Request without = Request::prepare(catalog, std::nullopt, {}, {}, at(kNow), false, {}, std::nullopt);
    EXPECT_FALSE(without.context.connectorAuthorization);

    const std::string small = "\n<connector_data>\n{\"title\":\"周报\"}\n</connector_data>";
    const Request kept = withAppendix(small);
    EXPECT_EQ(kept.prompt, without.prompt + small);
    EXPECT_EQ(kept.context.connectorAuthorization, authorization);

    // One that would take the prompt past the limit goes with its authorization.
    const Request dropped = withAppendix(std::string(static_cast<size_t>(kLimit - characters(without.prompt) + 1), 'x'));
    EXPECT_EQ(dropped.prompt, without.prompt);
    EXPECT_FALSE(dropped.context.connectorAuthorization);
}
