// The reply's suggestion: when a card is refused, which items it names, its
// kind, and when a restated card keeps its identity.

#include <gtest/gtest.h>

#include "QuenbyCore/foundation/UnicodeText.h"
#include "ReplyWorld.h"

namespace quenby::testing {
namespace {

using Parser = ActiveWorkResponseParser;

ActiveWorkItem listed(const char* key, std::vector<Uuid> evidence = {kM1}) {
    ActiveWorkItem item;
    item.id = Uuid::random();
    item.stableKey = key;
    item.title = key;
    item.currentMilestone = "整理图表";
    item.lastMeaningfulActivityAt = generatedAt();
    item.confidence = 0.9;
    for (const Uuid& id : evidence)
        item.evidence.push_back(ActiveWorkEvidence::make(id, "/m.md", generatedAt().addingSeconds(-600),
                                                         generatedAt().addingSeconds(-300), "t", "d", {}, 1));
    return item;
}

Parser::SuggestionCandidate candidate(std::vector<std::string> related, std::vector<std::string> evidence = {
                                                                            kM1.string()}) {
    Parser::SuggestionCandidate c;
    c.kind = "next_step";
    c.title = "补完周报图表";
    c.message = "先打开周报第二节补上图表。";
    c.reason = "图表是周报里唯一缺的部分。";
    c.relatedStableKeys = std::move(related);
    c.evidenceMemoryIDs = std::move(evidence);
    return c;
}

std::vector<ActiveWorkObservationReference> citing(const char* eventID) {
    ActiveWorkObservationReference reference;
    reference.sourceEventIDs = {eventID};
    reference.field = "window_title";
    return {reference};
}

struct Card {
    std::vector<ActiveWorkItem> items{listed("weekly-report"), listed("chart-notes", {kM0})};
    std::set<Uuid> allowed{kM1, kM2};
    std::optional<ActiveWorkSnapshot> previous;
    std::map<std::string, std::string> aliases;
    std::optional<ActiveWorkInferenceContext> context;
    std::set<std::string> unresolved;

    std::optional<AmbrelSuggestion> make(const std::optional<Parser::SuggestionCandidate>& c) const {
        return Parser::makeSuggestion(c, items, allowed, previous, generatedAt(), aliases,
                                      context ? &*context : nullptr, unresolved);
    }
};

TEST(ReplySuggestion, RefusedWhenNotGrounded) {
    struct Case {
        const char* name;
        std::function<void(Card&, Parser::SuggestionCandidate&)> change;
    };
    const Case cases[] = {
        {"no evidence at all", [](Card&, Parser::SuggestionCandidate& c) { c.evidenceMemoryIDs = {}; }},
        {"only memories not supplied",
         [](Card&, Parser::SuggestionCandidate& c) { c.evidenceMemoryIDs = {kM3.string(), "not-a-uuid"}; }},
        {"blank message", [](Card&, Parser::SuggestionCandidate& c) { c.message = "   \n"; }},
        {"blank title", [](Card&, Parser::SuggestionCandidate& c) { c.title = ""; }},
        {"blank reason", [](Card&, Parser::SuggestionCandidate& c) { c.reason = " "; }},
        {"unknown kind", [](Card&, Parser::SuggestionCandidate& c) { c.kind = "reminder"; }},
        {"context: about an unreconciled item",
         [](Card& w, Parser::SuggestionCandidate&) {
             w.context = worldContext();
             w.unresolved = {"weekly-report"};
         }},
        {"context: one cited memory not allowed",
         [](Card& w, Parser::SuggestionCandidate& c) {
             w.context = worldContext();
             c.evidenceMemoryIDs = {kM1.string(), kM3.string()};
         }},
        {"context: one memory in two spellings",
         [](Card& w, Parser::SuggestionCandidate& c) {
             const Uuid lettered = *Uuid::parse("ABCDEFAB-CDEF-4ABC-8DEF-ABCDEFABCDEF");
             w.context = worldContext();
             w.allowed.insert(lettered);
             c.evidenceMemoryIDs = {lettered.string(), text::lowercased(lettered.string())};
         }},
        {"context: an observation that does not resolve",
         [](Card& w, Parser::SuggestionCandidate& c) {
             w.context = worldContext();
             c.latestEvidence = citing("bbbbbbbb-bbbb-4bbb-8bbb-bbbbbbbbbbbb");
         }},
        {"observations count only with a context",
         [](Card&, Parser::SuggestionCandidate& c) {
             c.evidenceMemoryIDs = {};
             c.latestEvidence = citing(kObservedEvent);
         }},
    };
    for (const Case& c : cases) {
        Card world;
        Parser::SuggestionCandidate s = candidate({"weekly-report"});
        c.change(world, s);
        EXPECT_EQ(world.make(s), std::nullopt) << c.name;
    }
    EXPECT_EQ(Card{}.make(std::nullopt), std::nullopt);
}

TEST(ReplySuggestion, NamesOnlyItemsInTheSnapshot) {
    Card world;
    world.aliases = {{"charts", "chart-notes"}};
    // Spelling, case, aliases and repeats all lead to the listed items; unknown keys are ignored.
    auto card = world.make(candidate({"Chart Notes", "weekly report", "ghost", "charts", "weekly-report"}));
    ASSERT_TRUE(card);
    EXPECT_EQ(card->relatedWorkItemIDs, (std::vector<Uuid>{world.items[1].id, world.items[0].id}));

    // A card whose items were all dropped still stands on an allowed memory.
    card = world.make(candidate({"ghost"}));
    ASSERT_TRUE(card);
    EXPECT_TRUE(card->relatedWorkItemIDs.empty());

    // Without a context a memory outside the request is dropped, not fatal.
    card = world.make(candidate({"weekly-report"}, {kM3.string(), kM1.string(), kM1.string(), "x"}));
    ASSERT_TRUE(card);
    EXPECT_EQ(card->evidenceMemoryIDs, std::vector<Uuid>{kM1});

    // With a context, the related items' own evidence is allowed too; an observation backs a card alone.
    world.context = worldContext();
    card = world.make(candidate({"chart-notes"}, {kM0.string()}));
    ASSERT_TRUE(card);
    EXPECT_EQ(card->evidenceMemoryIDs, std::vector<Uuid>{kM0});
    Parser::SuggestionCandidate observed = candidate({"weekly-report"}, {});
    observed.latestEvidence = citing(kObservedEvent);
    card = world.make(observed);
    ASSERT_TRUE(card);
    ASSERT_TRUE(card->latestEvidence);
    EXPECT_EQ(card->latestEvidence->front().quote, "周报.odt");
}

TEST(ReplySuggestion, BoundsTextsAndPromotesCommitments) {
    Card world;
    Parser::SuggestionCandidate s = candidate({"weekly-report"});
    s.title = "  " + std::string(40, 'T') + "  ";
    s.message = "明天上午前把周报发给王经理。";
    auto card = world.make(s);
    ASSERT_TRUE(card);
    EXPECT_EQ(card->title, std::string(30, 'T'));
    EXPECT_EQ(card->kind, AmbrelSuggestionKind::nextStep);  // nobody is owed the report yet

    world.items[0].commitmentParty = "王经理";
    EXPECT_EQ(world.make(s)->kind, AmbrelSuggestionKind::commitmentDue);
    s.message = "先把图表补上。";
    EXPECT_EQ(world.make(s)->kind, AmbrelSuggestionKind::nextStep);
    world.items[0].evidenceSummary = "王经理要求 by end of day 收到";
    EXPECT_EQ(world.make(s)->kind, AmbrelSuggestionKind::commitmentDue);
    s.kind = "progress_risk";
    EXPECT_EQ(world.make(s)->kind, AmbrelSuggestionKind::progressRisk);
}

TEST(ReplySuggestion, ARestatedCardKeepsItsIdentity) {
    Card world;
    const AmbrelSuggestion first = *world.make(candidate({"weekly-report"}));
    EXPECT_EQ(Timestamp(first.createdAt), generatedAt());
    world.previous = worldPrevious();
    world.previous->suggestion = first;
    world.previous->suggestion->createdAt = utc("2026-03-02T08:00:00Z");

    Parser::SuggestionCandidate restated = candidate({"weekly-report"});
    restated.title = "另一个标题";
    restated.reason = "另一个理由。";
    const auto same = world.make(restated);
    ASSERT_TRUE(same);
    EXPECT_EQ(same->id, first.id);
    EXPECT_EQ(formatISO8601(same->createdAt), "2026-03-02T08:00:00Z");
    EXPECT_EQ(same->title, "另一个标题");

    struct Case {
        const char* name;
        std::function<void(Parser::SuggestionCandidate&)> change;
    };
    const Case changes[] = {
        {"message", [](Parser::SuggestionCandidate& c) { c.message = "先打开周报。"; }},
        {"kind", [](Parser::SuggestionCandidate& c) { c.kind = "progress_risk"; }},
        {"related items", [](Parser::SuggestionCandidate& c) { c.relatedStableKeys.push_back("chart-notes"); }},
        {"evidence", [](Parser::SuggestionCandidate& c) { c.evidenceMemoryIDs.push_back(kM2.string()); }},
    };
    for (const Case& c : changes) {
        Parser::SuggestionCandidate s = candidate({"weekly-report"});
        c.change(s);
        const auto fresh = world.make(s);
        ASSERT_TRUE(fresh) << c.name;
        EXPECT_NE(fresh->id, first.id) << c.name;
        EXPECT_EQ(Timestamp(fresh->createdAt), generatedAt()) << c.name;
    }
}

TEST(ReplySuggestion, ParseGivesTheCardThisRequestsPermits) {
    const std::string reply = R"({"items":[{"stable_key":"weekly-report","title":"第三季度周报","status":"progressing",
        "current_milestone":"整理第三季度销售数据","confidence":0.9,"evidence_memory_ids":[")" +
                              kM1.string() + R"("]}],
        "suggestion":{"kind":"next_step","title":"补完周报图表","message":"先打开周报第二节补上图表。",
        "reason":"图表是周报里唯一缺的部分。","related_stable_keys":["weekly-report"],"evidence_memory_ids":[")" +
                              kM1.string() + R"("]}})";
    const auto local = Parser::parseResult(reply, worldInputs());
    ASSERT_TRUE(local.snapshot.suggestion);
    EXPECT_FALSE(local.snapshot.suggestion->connectorAuthorization);
    EXPECT_FALSE(local.snapshot.suggestion->proactivePermit);
    EXPECT_EQ(local.snapshot.suggestion->relatedWorkItemIDs, std::vector<Uuid>{worldPrevious().workItems[0].id});

    ActiveWorkResponseParser::Inputs incremental = worldInputs(true);
    ConnectorContextAuthorization authorization;
    authorization.revision = Uuid::random();
    authorization.accountID = "account";
    authorization.agentID = "agent";
    authorization.contentDigest = "digest";
    authorization.expiresAt = generatedAt().addingSeconds(600);
    incremental.inferenceContext->connectorAuthorization = authorization;
    const auto result = Parser::parseResult(reply, incremental);
    ASSERT_TRUE(result.snapshot.suggestion);
    EXPECT_EQ(result.snapshot.suggestion->connectorAuthorization, authorization);
    // No delivery assessment in the reply: the permit carries a denial, but it is there.
    ASSERT_TRUE(result.snapshot.suggestion->proactivePermit);
    EXPECT_TRUE(result.snapshot.suggestion->proactivePermit->denialReason);

    // A kind that names no kind costs only the card.
    std::string unknownKind = reply;
    unknownKind.replace(unknownKind.find("\"next_step\""), 11, "\"soon\"");
    const auto noCard = Parser::parseResult(unknownKind, worldInputs());
    EXPECT_FALSE(noCard.snapshot.suggestion);
    EXPECT_EQ(noCard.snapshot.workItems.size(), local.snapshot.workItems.size());
}

}  // namespace
}  // namespace quenby::testing
