#include <gtest/gtest.h>

#include "PromptFixtures.h"
#include "QuenbyCore/activework/model/inference/ActiveWorkInferenceContext.h"
#include "QuenbyCore/activework/prompt/LatestObservationSampler.h"
#include "QuenbyCore/foundation/UnicodeText.h"

using namespace quenby;
using namespace quenby::testing;
using Sampler = LatestObservationSampler;

namespace {

const Timestamp asOf = day(1800);

std::string lower(const Uuid& id) { return text::lowercased(id.string()); }

// An event `before` seconds before the cutoff.
HistoryEvent event(int n, double before, HistoryEventKind kind = HistoryEventKind::mouseScroll) {
    HistoryEvent e;
    e.id = uuid(n);
    e.timestamp = asOf.addingSeconds(-before);
    e.kind = kind;
    ApplicationContext app;
    app.name = "Editor";
    app.bundleIdentifier = "org.example.editor";
    e.application = app;
    return e;
}

HistoryEvent titled(int n, double before, std::string title) {
    HistoryEvent e = event(n, before, HistoryEventKind::windowChanged);
    WindowContext w;
    w.title = std::move(title);
    e.window = w;
    return e;
}

HistoryEvent keystroke(int n, double before, std::string text) {
    HistoryEvent e = event(n, before, HistoryEventKind::keyboardInput);
    e.keyboard = KeyboardContext{};
    e.keyboard->text = std::move(text);
    AccessibilityElementContext target;
    target.role = "AXTextArea";
    target.title = "Message";
    e.keyboard->target = target;
    return e;
}

Sampler::Sample sample(const std::vector<HistoryEvent>& events, std::optional<int64_t> maximum = 6000) {
    return Sampler::sample(events, asOf, 0, maximum);
}

std::vector<std::string> reasons(const Sampler::Sample& s) {
    std::vector<std::string> out;
    for (const auto& o : s.audit.omissions) out.push_back(o.reason);
    return out;
}

}  // namespace

TEST(LatestObservationSampler, BudgetFromMaximumOrPromptLength) {
    struct Case {
        int64_t promptCharacters;
        std::optional<int64_t> maximum;
        int64_t budget;
    } cases[] = {{0, 10000, 6000}, {0, 6000, 6000}, {0, 500, 500}, {0, -5, 0},        {25000, std::nullopt, 2500},
                 {-1, std::nullopt, 0}, {9, std::nullopt, 0}, {90000, std::nullopt, 6000}};
    for (const Case& c : cases)
        EXPECT_EQ(Sampler::sample({}, asOf, c.promptCharacters, c.maximum).audit.budgetCharacters, c.budget)
            << c.promptCharacters;
}

TEST(LatestObservationSampler, NothingToSampleGivesAnEmptyAppendix) {
    const auto none = sample({});
    EXPECT_EQ(none.appendix, "");
    EXPECT_TRUE(none.records.empty());
    EXPECT_EQ(none.audit.candidateRecords, 0);
    EXPECT_EQ(none.audit.appendixCharacters, 0);

    const auto old = sample({event(1, 181), event(2, 600)});
    EXPECT_EQ(old.appendix, "");
    EXPECT_EQ(reasons(old), (std::vector<std::string>{"outside_window", "outside_window"}));
    EXPECT_EQ(old.audit.inputEvents, 2);
}

TEST(LatestObservationSampler, EligibilityOmissionsInTimeOrder) {
    HistoryEvent atStart = event(1, 180);
    HistoryEvent atCutoff = event(2, 0);
    HistoryEvent login = event(3, 100);
    login.application->bundleIdentifier = "COM.Apple.LoginWindow";
    HistoryEvent typing = keystroke(4, 90, "abc");
    typing.keyboard->endedAt = asOf;
    HistoryEvent typingOpen = keystroke(5, 80, "def");
    HistoryEvent dragging = event(6, 70, HistoryEventKind::mouseDrag);
    dragging.mouse = MouseContext{};
    dragging.mouse->endedAt = asOf.addingSeconds(5);
    HistoryEvent future = event(7, -10);

    const auto s = sample({future, dragging, typingOpen, typing, login, atCutoff, atStart});
    EXPECT_EQ(s.audit.omissions,
              (std::vector<Sampler::Omission>{{{lower(uuid(3))}, "memory_evidence_policy"},
                                              {{lower(uuid(4))}, "interval_reaches_cutoff"},
                                              {{lower(uuid(6))}, "interval_reaches_cutoff"},
                                              {{lower(uuid(2))}, "outside_window"},
                                              {{lower(uuid(7))}, "outside_window"}}));
    EXPECT_EQ(s.audit.eligibleUniqueEvents, 2);
    EXPECT_EQ(s.audit.selectedSourceEventIDs, (std::vector<std::string>{lower(uuid(1)), lower(uuid(5))}));
}

TEST(LatestObservationSampler, RepeatedIdentifiersCollapseOrConflict) {
    const HistoryEvent copy = titled(1, 50, "Inbox");
    HistoryEvent other = titled(2, 40, "Draft");
    HistoryEvent changed = other;
    changed.window->title = "Draft v2";
    const auto s = sample({copy, other, copy, changed, copy});
    EXPECT_EQ(s.audit.omissions,
              (std::vector<Sampler::Omission>{{{lower(uuid(1))}, "duplicate_event_id"},
                                              {{lower(uuid(1))}, "duplicate_event_id"},
                                              {{lower(uuid(2))}, "conflicting_event_id"},
                                              {{lower(uuid(2))}, "conflicting_event_id"}}));
    EXPECT_EQ(s.audit.eligibleUniqueEvents, 1);
    ASSERT_EQ(s.records.size(), 1u);
    EXPECT_EQ(s.records[0].sourceEventIDs, std::vector<std::string>{lower(uuid(1))});
}

TEST(LatestObservationSampler, AtMostTwentyFourRecordsTheRestInPriorityOrder) {
    std::vector<HistoryEvent> events;
    for (int i = 1; i <= 30; ++i) {
        // Small records: all 30 would fit the budget.
        events.push_back(event(i, 170 - i * 5, HistoryEventKind::diagnostic));
        events.back().application.reset();
    }
    const auto s = sample(events);
    EXPECT_EQ(s.audit.candidateRecords, 30);
    EXPECT_EQ(s.records.size(), 24u);
    EXPECT_EQ(s.audit.selectedRecords, 24);
    EXPECT_EQ(reasons(s), std::vector<std::string>(6, "record_limit"));
    for (size_t i = 1; i < s.records.size(); ++i)
        EXPECT_LE(s.records[i - 1].fields.at("time"), s.records[i].fields.at("time"));
}

TEST(LatestObservationSampler, UnitOverBudgetIsSkippedAndALaterSmallerOneTaken) {
    // The typing burst outranks the window change.
    const auto s = sample({keystroke(1, 60, std::string(3000, 'x')), titled(2, 50, "Inbox")}, 2000);
    EXPECT_EQ(reasons(s), std::vector<std::string>{"appendix_budget"});
    ASSERT_EQ(s.records.size(), 1u);
    EXPECT_EQ(s.records[0].fields.at("window"), "Inbox");
    EXPECT_LE(s.audit.appendixCharacters, 2000);
}

TEST(LatestObservationSampler, AppendixExactlyAtTheBudgetFits) {
    const std::vector<HistoryEvent> one{titled(1, 50, "Inbox")};
    const auto wide = sample(one);
    const int64_t length = static_cast<int64_t>(text::characterCount(wide.appendix));
    EXPECT_EQ(wide.audit.appendixCharacters, length);
    EXPECT_EQ(sample(one, length).records.size(), 1u);
    const auto tight = sample(one, length - 1);
    EXPECT_TRUE(tight.records.empty());
    EXPECT_EQ(tight.appendix, "");
    EXPECT_EQ(reasons(tight), std::vector<std::string>{"appendix_budget"});

    // The wrapper alone costs 937 characters: a smaller budget takes nothing.
    EXPECT_EQ(text::characterCount(Sampler::preamble()), 918u);
    const auto small = sample(one, 936);
    EXPECT_TRUE(small.records.empty());
    EXPECT_EQ(small.audit.budgetCharacters, 936);
}

TEST(LatestObservationSampler, AppendixTextAndEscaping) {
    const auto s = sample({titled(1, 50, "<b>报告</b> a/b")});
    const std::string expected =
        Sampler::preamble() +
        "{\"policyVersion\":\"legacy-latest-observations-v1\",\"records\":[{\"evidenceForm\":\"legacy_event_excerpt\","
        "\"fields\":" +
        encodeCompact(json::encodeValue(s.records.at(0).fields)) + ",\"sourceEventIDs\":[\"" + lower(uuid(1)) +
        "\"]}],\"windowEndedAtExclusive\":\"2026-03-02T09:30:00Z\",\"windowStartedAt\":\"2026-03-02T09:27:00Z\"}"
        "\n</latest_context>\n";
    std::string escaped = expected;
    for (size_t at; (at = escaped.find("<b>")) != std::string::npos;) escaped.replace(at, 3, "\\u003cb\\u003e");
    for (size_t at; (at = escaped.find("</b>")) != std::string::npos;) escaped.replace(at, 4, "\\u003c/b\\u003e");
    EXPECT_EQ(s.appendix, escaped);
    EXPECT_NE(s.appendix.find("\\u003cb\\u003e报告\\u003c/b\\u003e a/b"), std::string::npos);
    EXPECT_TRUE(s.appendix.starts_with("\n\nRecent raw observations supplement, never replace, the supplied work "
                                       "memories.\n"));
    EXPECT_EQ(s.records.at(0).fields.at("window"), "<b>报告</b> a/b");
}

TEST(LatestObservationSampler, KeyboardAggregateAndChronologicalRecords) {
    // A burst of three keystrokes outranks the window changes but prints in time order.
    const std::vector<HistoryEvent> events{keystroke(9, 29, "he"), keystroke(7, 28, "l"), keystroke(8, 27, "lo"),
                                           titled(3, 100, "A"), titled(2, 100, "B")};
    const auto s = sample(events);
    ASSERT_EQ(s.records.size(), 3u);
    EXPECT_EQ(s.records[0].fields.at("window"), "B");  // equal seconds: by identifier list
    EXPECT_EQ(s.records[1].fields.at("window"), "A");
    const Sampler::Record& burst = s.records[2];
    EXPECT_EQ(burst.evidenceForm, "legacy_keyboard_aggregate");
    EXPECT_EQ(burst.sourceEventIDs, (std::vector<std::string>{lower(uuid(7)), lower(uuid(8)), lower(uuid(9))}));
    EXPECT_EQ(s.records[0].evidenceForm, "legacy_event_excerpt");

    // What the request then carries resolves only by the burst's complete set of identifiers.
    const ActiveWorkInferenceContext context{s.records, asOf, std::nullopt, false};
    EXPECT_TRUE(context.resolve({{uuid(9).string(), uuid(7).string(), uuid(8).string()}, "typed_text"}));
    EXPECT_FALSE(context.resolve({{uuid(9).string(), uuid(7).string()}, "typed_text"}));
}

TEST(LatestObservationSampler, AuditCodingRequiresEveryKey) {
    const auto s = sample({titled(1, 50, "Inbox"), event(2, 500)});
    const Json encoded = json::encodeValue(s.audit);
    EXPECT_EQ(json::decodeValue<Sampler::Audit>(encoded, {}), s.audit);
    EXPECT_EQ(encoded["omissions"], Json::parse(R"([{"reason":"outside_window","sourceEventIDs":[")" +
                                                lower(uuid(2)) + R"("]}])"));
    for (const char* key : {"policyVersion", "inputEvents", "eligibleUniqueEvents", "candidateRecords",
                            "selectedRecords", "selectedSourceEventIDs", "budgetCharacters", "appendixCharacters",
                            "omissions"}) {
        Json missing = encoded;
        missing.erase(key);
        EXPECT_THROW(json::decodeValue<Sampler::Audit>(missing, {}), DecodingError) << key;
    }
    Json mistyped = encoded;
    mistyped["inputEvents"] = "2";
    EXPECT_THROW(json::decodeValue<Sampler::Audit>(mistyped, {}), DecodingError);
}
