#include "QuenbyCore/memory/store/MemoryResource.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "QuenbyCore/memory/store/MemoryPreview.h"
#include "QuenbyCore/memory/worker/MemoryWorkerError.h"
#include "QuenbyCore/memory/store/LocalizedDateText.h"
#include "QuenbyCore/foundation/UnicodeText.h"

namespace quenby {
namespace {

const Uuid kID = *Uuid::parse("3F2A0000-0000-4000-8000-000000000001");
const Timestamp kStart = *parseISO8601("2024-05-01T09:20:00Z");
const Timestamp kEnd = *parseISO8601("2024-05-01T09:30:00Z");

MemoryResource::Fields baseFields() {
    MemoryResource::Fields f;
    f.id = kID;
    f.createdAt = *parseISO8601("2024-05-01T09:31:05Z");
    f.windowStartedAt = kStart;
    f.windowEndedAt = kEnd;
    f.providerID = "codex";
    f.eventCount = 7;
    f.title = "Title";
    f.description = "Description";
    f.markdown = "Body";
    return f;
}

TEST(MemoryResource, GoldenDocument) {
    auto f = baseFields();
    f.providerID = "codex/cli";
    f.eventCount = 42;
    f.title = "项目 \"Alpha\" / 发布";
    f.description = "Reviewed notes";
    f.applications = {"Safari", "", "Mail", "Safari"};
    f.suggestion = MemorySuggestion{"app", "Notes/Plan", "打开 \"计划\""};
    f.sourceSegmentPaths = {"/seg/a.jsonl", "/seg/a.jsonl", "/m/x.md"};
    f.sourceMemoryPaths = {"/m/x.md", "/m/y.md"};
    f.markdown = "\n\n## 进展\n完成了 review\n\n## citations\n- old\n";
    const MemoryResource m(f);

    EXPECT_EQ(m.applications(), (std::vector<std::string>{"Mail", "Safari"}));
    EXPECT_EQ(m.sourceSegmentPaths(), (std::vector<std::string>{"/seg/a.jsonl", "/m/x.md"}));
    EXPECT_EQ(m.citationPaths(), (std::vector<std::string>{"/seg/a.jsonl", "/m/x.md", "/m/y.md"}));
    EXPECT_EQ(m.documentMarkdown(),
              "---\n"
              "title: \"项目 \\\"Alpha\\\" \\/ 发布\"\n"
              "description: \"Reviewed notes\"\n"
              "applications: [\"Mail\", \"Safari\"]\n"
              "granularity: 10min\n"
              "window_started_at: \"2024-05-01T09:20:00Z\"\n"
              "window_ended_at: \"2024-05-01T09:30:00Z\"\n"
              "provider_id: \"codex\\/cli\"\n"
              "event_count: 42\n"
              "suggestion:\n"
              "  type: \"app\"\n"
              "  name: \"Notes\\/Plan\"\n"
              "  description: \"打开 \\\"计划\\\"\"\n"
              "---\n"
              "\n"
              "## 进展\n"
              "完成了 review\n"
              "\n"
              "## Citations\n"
              "\n"
              "- /seg/a.jsonl\n"
              "- /m/x.md\n"
              "- /m/y.md\n");
}

TEST(MemoryResource, MinimalDocumentEndsAtFrontMatter) {
    auto f = baseFields();
    f.markdown = "  \n";
    f.granularity = MemoryGranularity::sixHours;
    const std::string doc = MemoryResource(f).documentMarkdown();
    EXPECT_TRUE(doc.ends_with("event_count: 7\n---\n")) << doc;
    EXPECT_NE(doc.find("applications: []\ngranularity: 6h\n"), std::string::npos);
    EXPECT_EQ(doc.find("suggestion"), std::string::npos);
}

TEST(MemoryResource, RemovingGeneratedCitations) {
    struct Case {
        std::string body, expected;
    };
    const Case cases[] = {
        {"Text\n## Citations\n- a", "Text"},
        {"A\n## citations\n- a\nB\n## CITATIONS\n- b", "A\n## citations\n- a\nB"},
        {"A\n## Citations and sources\n- a", "A"},
        {"A\n# Citations\n- a", "A"},
        {"## Citations\n- a", "## Citations\n- a"},
        {"  plain  ", "plain"},
    };
    for (const auto& c : cases) EXPECT_EQ(MemoryResource::removingGeneratedCitations(c.body), c.expected) << c.body;
}

TEST(MemoryResource, FileNames) {
    EXPECT_EQ(MemoryResource::makeFilename(kStart, kID, MemoryGranularity::tenMinutes),
              "2024-05-01T09-20-00-DPCK-10min-memory-summary.md");
    EXPECT_EQ(MemoryResource::makeFilename(kStart, kID, MemoryGranularity::sixHours),
              "2024-05-01T09-20-00-DPCK-6h-memory-summary.md");

    struct Case {
        std::optional<std::string> given;
        std::string expected;
    };
    const std::string made = "2024-05-01T09-20-00-DPCK-10min-memory-summary.md";
    const Case cases[] = {
        {std::nullopt, made},   {"custom.md", "custom.md"}, {"../x", made},      {"/etc/passwd", made},
        {"a/b", made},          {"..", made},               {".", made},         {"", made},
        {std::string("a\0b", 3), made},
    };
    for (const auto& c : cases) {
        auto f = baseFields();
        f.resourceFilename = c.given;
        EXPECT_EQ(MemoryResource(f).resourceFilename(), c.expected) << c.given.value_or("<none>");
    }
}

TEST(MemoryResource, CleaningTitlesAndDescriptions) {
    const std::string fallback = MemoryResource::cleanedTitle(" \n\t ", kStart);
    EXPECT_EQ(fallback, "Activity " + localizedDateText::abbreviatedDateShortTime(kStart));
    EXPECT_EQ(MemoryResource::cleanedTitle(std::nullopt, kStart), fallback);
    const std::string longTitle(150, 'x');
    EXPECT_EQ(MemoryResource::cleanedTitle(longTitle, kStart), std::string(100, 'x'));
    std::string chinese;
    for (int i = 0; i < 120; ++i) chinese += "字";
    EXPECT_EQ(text::characterCount(MemoryResource::cleanedTitle(chinese, kStart)), 100u);

    struct Case {
        std::optional<std::string> description;
        std::string markdown, expected;
    };
    const Case cases[] = {
        {std::nullopt, "# Heading\n\n## Sub\n  First line  \nSecond", "First line"},
        {"  ", "# Only\n## Headings", "Activity memory"},
        {std::string(301, 'd'), "x", std::string(300, 'd')},
        {" given \n", "ignored", "given"},
        // A cut that ends on a blank loses the blank, so the text cleans to itself again.
        {std::string(299, 'd') + "  tail", "x", std::string(299, 'd')},
        {std::nullopt, "# H\n" + std::string(299, 'l') + " \u3000more", std::string(299, 'l')},
    };
    for (const auto& c : cases) {
        const std::string cleaned = MemoryResource::cleanedDescription(c.description, c.markdown);
        EXPECT_EQ(cleaned, c.expected) << c.markdown;
        EXPECT_EQ(MemoryResource::cleanedDescription(cleaned, c.markdown), cleaned) << c.markdown;
    }

    // The same for titles, and the memory saved equals the one read back from its JSON.
    const std::string spaced = std::string(99, 't') + " \t\n" + std::string(20, 'u');
    EXPECT_EQ(MemoryResource::cleanedTitle(spaced, kStart), std::string(99, 't'));
    auto f = baseFields();
    f.title = spaced;
    f.description = std::string(299, 'd') + "\u3000" + std::string(9, 'e');
    const MemoryResource m(f);
    EXPECT_EQ(memoryResourceFromJSON(parseJSON(encodePretty(memoryResourceToJSON(m)))), m);
}

TEST(MemoryResource, SourceListsKeepFirstOccurrences) {
    const Uuid a = Uuid::random(), b = Uuid::random();
    auto f = baseFields();
    f.sourceEventIDs = {b, a, b, a};
    f.sourceMemoryIDs = {a, a};
    f.sourceMemoryPaths = {"/2", "/1", "/2"};
    f.applications = {" ", "b", "a", "b"};
    const MemoryResource m(f);
    EXPECT_EQ(m.sourceEventIDs(), (std::vector<Uuid>{b, a}));
    EXPECT_EQ(m.sourceMemoryIDs(), (std::vector<Uuid>{a}));
    EXPECT_EQ(m.sourceMemoryPaths(), (std::vector<std::string>{"/2", "/1"}));
    EXPECT_EQ(m.applications(), (std::vector<std::string>{" ", "a", "b"}));
}

// Every field given, none of them a default.
MemoryResource::Fields fullFields() {
    auto f = baseFields();
    f.granularity = MemoryGranularity::sixHours;
    f.applications = {"Mail", "Safari"};
    f.suggestion = MemorySuggestion{"t", "n", "d"};
    f.sourceEventIDs = {Uuid::random()};
    f.sourceSegmentPaths = {"/seg/a.jsonl"};
    f.sourceMemoryIDs = {Uuid::random()};
    f.sourceMemoryPaths = {"/m/x.md"};
    f.resourceFilename = "given.md";
    f.workActivities = std::vector<MemoryWorkActivity>{MemoryWorkActivity("Plan", "Wrote it", f.sourceEventIDs)};
    WorkMarker marker;
    marker.id = Uuid::random();
    marker.occurredAt = kStart.addingSeconds(30);
    marker.observedAt = kStart.addingSeconds(31);
    marker.window = WindowContext{"Doc", std::nullopt, 7u};
    f.workMarkers = std::vector<MemoryWorkMarker>{{marker, "Seen", f.sourceEventIDs}};
    return f;
}

TEST(MemoryResource, JSONRoundTrip) {
    const MemoryResource m(fullFields());

    const Json j = memoryResourceToJSON(m);
    EXPECT_EQ(j["id"], "3F2A0000-0000-4000-8000-000000000001");
    EXPECT_EQ(j["windowStartedAt"], "2024-05-01T09:20:00Z");
    EXPECT_EQ(memoryResourceFromJSON(parseJSON(encodePretty(j))), m);

    const Json plain = memoryResourceToJSON(MemoryResource(baseFields()));
    for (const char* key : {"suggestion", "workActivities", "workMarkers"}) EXPECT_FALSE(plain.contains(key)) << key;
}

TEST(MemoryResource, JSONDefaultsAndBadTypes) {
    Json minimal = {{"id", kID.string()},
                    {"createdAt", "2024-05-01T09:31:00Z"},
                    {"windowStartedAt", "2024-05-01T09:20:00Z"},
                    {"windowEndedAt", "2024-05-01T09:30:00Z"},
                    {"providerID", "p"},
                    {"eventCount", 3},
                    {"markdown", "# H\nFirst"},
                    {"title", nullptr},
                    {"applications", nullptr},
                    {"workActivities", "garbage"}};
    const MemoryResource m = memoryResourceFromJSON(minimal);
    EXPECT_EQ(m.granularity(), MemoryGranularity::tenMinutes);
    EXPECT_TRUE(m.title().starts_with("Activity "));
    EXPECT_EQ(m.description(), "First");
    EXPECT_TRUE(m.applications().empty());
    EXPECT_TRUE(m.sourceEventIDs().empty() && m.sourceSegmentPaths().empty() && m.sourceMemoryIDs().empty() &&
                m.sourceMemoryPaths().empty());
    EXPECT_FALSE(m.workActivities());
    EXPECT_EQ(m.resourceFilename(), "2024-05-01T09-20-00-DPCK-10min-memory-summary.md");

    struct Case {
        const char* key;
        Json value;  // null = remove the key
    };
    const Case unreadable[] = {
        {"id", nullptr},           {"markdown", nullptr},         {"eventCount", "3"},
        {"granularity", "1h"},     {"suggestion", {{"type", "a"}}}, {"workMarkers", "garbage"},
        {"applications", {1, 2}},  {"createdAt", "2024-05-01T09:31:00.5Z"},
    };
    for (const auto& c : unreadable) {
        Json j = minimal;
        if (c.value.is_null()) j.erase(c.key);
        else j[c.key] = c.value;
        EXPECT_THROW(memoryResourceFromJSON(j), DecodingError) << c.key;
    }
}

TEST(MemoryResource, RecoversAReplyStoredAsText) {
    const std::string fenced =
        "```json\n{\"title\":\"Real title\",\"description\":\"Real description\",\"applications\":[\"Xcode\"],"
        "\"suggestion\":{\"type\":\"a\",\"name\":\"b\",\"description\":\"c\"},\"body\":\"Real body\"}\n```";
    Json stored = memoryResourceToJSON(MemoryResource(baseFields()));
    stored["title"] = "Activity May 1, 2024 at 9:20 AM";
    stored["description"] = "```json";
    stored["applications"] = {"Terminal"};
    stored["markdown"] = fenced;
    const MemoryResource recovered = memoryResourceFromJSON(stored);
    EXPECT_EQ(recovered.title(), "Real title");
    EXPECT_EQ(recovered.description(), "Real description");
    EXPECT_EQ(recovered.applications(), (std::vector<std::string>{"Xcode"}));
    EXPECT_EQ(recovered.suggestion(), (MemorySuggestion{"a", "b", "c"}));
    EXPECT_EQ(recovered.markdown(), "Real body");
    EXPECT_EQ(recovered.id(), kID);

    // Unparsable, or a title that is not a fallback title: read as stored.
    Json unparsable = stored;
    unparsable["markdown"] = "```\nnot json\n```";
    EXPECT_EQ(memoryResourceFromJSON(unparsable).title(), "Activity May 1, 2024 at 9:20 AM");
    Json named = stored;
    named["title"] = "Named";
    EXPECT_EQ(memoryResourceFromJSON(named).markdown(), fenced);
}

// A record read from the index, written back and read again is the same
// record: recovery sees the record as built, so a missing or blank title is
// already the fallback title, and a reply whose body is a reply again is
// recovered all the way on the first read.
TEST(MemoryResource, ReadingWhatWasWrittenGivesTheSameRecord) {
    const std::string reply =
        "{\"title\":\"Real title\",\"description\":\"Real description\",\"applications\":[\"Xcode\"],"
        "\"body\":\"Real body\"}";
    const std::string fenced = "```json\n" + reply + "\n```";
    const Json outer = {{"title", "Activity outer"}, {"description", "```json"}, {"body", fenced}};
    const std::string nested = "```json\n" + outer.dump() + "\n```";
    const std::string fallback = MemoryResource::cleanedTitle(std::nullopt, kStart);

    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::optional<Json>>> stored;  // nullopt removes the key
        std::string title, markdown;
    };
    const Case cases[] = {
        {"no title, fenced body", {{"title", std::nullopt}, {"markdown", fenced}}, "Real title", "Real body"},
        {"null title, fenced body", {{"title", Json()}, {"markdown", fenced}}, "Real title", "Real body"},
        {"blank title, fenced body", {{"title", " \n"}, {"markdown", fenced}}, "Real title", "Real body"},
        {"fallback title, fenced body", {{"title", "Activity May 1"}, {"markdown", fenced}}, "Real title", "Real body"},
        {"no title, body fenced after blank lines", {{"title", std::nullopt}, {"markdown", "\n\n" + fenced}}, "Real title",
         "Real body"},
        {"no title or description, fence under a heading",
         {{"title", std::nullopt}, {"description", std::nullopt}, {"markdown", "# Reply\n" + fenced}}, "Real title", "Real body"},
        {"a reply inside a reply", {{"title", std::nullopt}, {"markdown", nested}}, "Real title", "Real body"},
        {"a title of its own", {{"title", "Named"}, {"markdown", fenced}}, "Named", fenced},
        {"no title, unparsable fence", {{"title", std::nullopt}, {"markdown", "```\nnot json\n```"}}, fallback,
         "```\nnot json\n```"},
        {"no title, plain body", {{"title", std::nullopt}, {"markdown", "Plain body"}}, fallback, "Plain body"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Json stored = memoryResourceToJSON(MemoryResource(baseFields()));
        for (const auto& [key, value] : c.stored) {
            if (value) stored[key] = *value;
            else stored.erase(key);
        }
        const MemoryResource read = memoryResourceFromJSON(stored);
        EXPECT_EQ(read.title(), c.title);
        EXPECT_EQ(read.markdown(), c.markdown);
        const MemoryResource again = memoryResourceFromJSON(parseJSON(encodePretty(memoryResourceToJSON(read))));
        EXPECT_EQ(again, read);
        EXPECT_EQ(again.description(), read.description());
    }
}

// Copies share their fields: equality must still look at what the fields hold.
TEST(MemoryResource, EqualityComparesEveryFieldByValue) {
    const auto fields = fullFields();
    const MemoryResource a(fields);
    const MemoryResource b(fields);  // built apart: no field is shared with `a`
    EXPECT_EQ(a, b);
    EXPECT_EQ(MemoryResource(a), b);

    using Change = void (*)(MemoryResource::Fields&);
    const std::pair<const char*, Change> changes[] = {
        {"id", [](auto& f) { f.id = Uuid::random(); }},
        {"createdAt", [](auto& f) { f.createdAt = f.createdAt.addingSeconds(1); }},
        {"windowStartedAt", [](auto& f) { f.windowStartedAt = f.windowStartedAt.addingSeconds(1); }},
        {"windowEndedAt", [](auto& f) { f.windowEndedAt = f.windowEndedAt.addingSeconds(1); }},
        {"granularity", [](auto& f) { f.granularity = MemoryGranularity::tenMinutes; }},
        {"providerID", [](auto& f) { f.providerID += "x"; }},
        {"eventCount", [](auto& f) { ++f.eventCount; }},
        {"title", [](auto& f) { *f.title += "x"; }},
        {"description", [](auto& f) { *f.description += "x"; }},
        {"applications", [](auto& f) { f.applications.push_back("Zed"); }},
        {"suggestion", [](auto& f) { f.suggestion->name += "x"; }},
        {"sourceEventIDs", [](auto& f) { f.sourceEventIDs.push_back(Uuid::random()); }},
        {"sourceSegmentPaths", [](auto& f) { f.sourceSegmentPaths.push_back("/seg/b.jsonl"); }},
        {"sourceMemoryIDs", [](auto& f) { f.sourceMemoryIDs.push_back(Uuid::random()); }},
        {"sourceMemoryPaths", [](auto& f) { f.sourceMemoryPaths.push_back("/m/y.md"); }},
        {"markdown", [](auto& f) { f.markdown += "x"; }},
        {"resourceFilename", [](auto& f) { f.resourceFilename = "other.md"; }},
        {"workActivities", [](auto& f) { f.workActivities.reset(); }},
        {"workMarkers", [](auto& f) { *f.workMarkers->front().observation += "x"; }},
    };
    for (const auto& [name, change] : changes) {
        auto changed = fields;
        change(changed);
        EXPECT_NE(MemoryResource(changed), a) << name;
        EXPECT_EQ(MemoryResource(changed), MemoryResource(changed)) << name;
    }
}

// The construction rules, checked against the text helpers they stand for:
// blanks of any script, text that is not valid UTF-8, lists long and short.
TEST(MemoryResource, NormalisesAsTheTextRulesSay) {
    const std::string texts[] = {
        "plain",
        "  \t padded \n",
        "\u3000\u00A0全角 空白\u2028",
        "\n\n",
        "\xff\xfe broken \xc3",
        " \xe2\x80 cut blank",
        std::string(150, 'x') + "  ",
        " " + std::string(120 * 3, '\xe5'),  // not valid: cut after sanitising
    };
    for (const auto& text : texts) {
        auto f = baseFields();
        f.title = text;
        f.description = text;
        f.markdown = text;
        const MemoryResource m(f);
        const std::string trimmed = text::trimmed(text);
        EXPECT_EQ(m.markdown(), trimmed) << text;
        EXPECT_EQ(m.title(), trimmed.empty() ? MemoryResource::cleanedTitle(std::nullopt, kStart)
                                             : text::characterPrefix(trimmed, 100))
            << text;
        EXPECT_EQ(m.description(), trimmed.empty() ? "Activity memory" : text::characterPrefix(trimmed, 300)) << text;
    }

    // Order-keeping removal of repeats, for lists below and above the size
    // where a set is used.
    for (size_t size : {0u, 1u, 2u, 16u, 17u, 60u}) {
        std::vector<std::string> paths;
        for (size_t i = 0; i < size; ++i) paths.push_back("/p/" + std::to_string((i * 7) % 11));
        std::vector<std::string> expected;
        for (const auto& p : paths)
            if (std::find(expected.begin(), expected.end(), p) == expected.end()) expected.push_back(p);
        auto f = baseFields();
        f.sourceSegmentPaths = paths;
        f.sourceMemoryPaths = paths;
        const MemoryResource m(f);
        EXPECT_EQ(m.sourceSegmentPaths(), expected) << size;
        EXPECT_EQ(m.sourceMemoryPaths(), expected) << size;
        EXPECT_EQ(m.citationPaths(), expected) << size;
        EXPECT_EQ(MemoryResource::unique(paths), expected) << size;
    }
}

// The index is read by taking its parsed records apart; that must read every
// record as reading a copy does, failures included.
TEST(MemoryResource, ReadingARecordInPlaceMatchesReadingACopy) {
    struct Outcome {
        std::optional<MemoryResource> memory;
        std::string error;  // path and reason
    };
    auto outcome = [](const std::function<MemoryResource()>& read) -> Outcome {
        try {
            return {read(), {}};
        } catch (const DecodingError& e) {
            return {std::nullopt, e.path() + " | " + e.reason()};
        }
    };
    const Json full = memoryResourceToJSON(MemoryResource(fullFields()));
    auto with = [&](std::initializer_list<std::pair<const char*, Json>> changes) {
        Json j = full;
        for (const auto& [key, value] : changes) j[key] = value;
        return j;
    };
    Json withoutID = full;
    withoutID.erase("id");
    Json repeated = full;
    repeated["sourceSegmentPaths"] = Json::array();
    for (int i = 0; i < 40; ++i) repeated["sourceSegmentPaths"].push_back("/s/" + std::to_string(i % 9));

    struct Case {
        const char* name;
        Json record;
        bool readable;
    };
    const Case cases[] = {
        {"every field", full, true},
        {"nulls and defaults",
         with({{"title", nullptr}, {"description", nullptr}, {"applications", nullptr}, {"suggestion", nullptr},
               {"granularity", nullptr}, {"resourceFilename", nullptr}, {"workMarkers", nullptr}}),
         true},
        {"padded texts", with({{"title", " \u3000T\u00A0"}, {"description", "\n d \u2028"}, {"markdown", "\t b \n"},
                               {"applications", {"", "b", "a", "b"}}}),
         true},
        {"texts not valid UTF-8", with({{"title", "\xff T "}, {"markdown", "b\xc3"}, {"providerID", "p\xfe"}}), true},
        {"keys that are not read", with({{"aaa", 1}, {"Title", "x"}, {"zzz", {{"id", 2}}}}), true},
        {"tampered file name", with({{"resourceFilename", "../x"}}), true},
        {"unreadable work activities", with({{"workActivities", "garbage"}}), true},
        {"more repeats than a pairwise check", repeated, true},
        {"reply stored as text",
         with({{"title", "Activity May 1"},
               {"description", "```json"},
               {"markdown", "```json\n{\"title\":\"T\",\"description\":\"D\",\"body\":\"B\"}\n```"}}),
         true},
        {"missing id", withoutID, false},
        {"null markdown", with({{"markdown", nullptr}}), false},
        {"number as provider", with({{"providerID", 5}}), false},
        {"number as title", with({{"title", 5}}), false},
        {"text as applications", with({{"applications", "Mail"}}), false},
        {"number among applications", with({{"applications", {"Mail", 2}}}), false},
        {"number among segment paths", with({{"sourceSegmentPaths", {"/a", 3}}}), false},
        {"bad work markers", with({{"workMarkers", "garbage"}}), false},
        {"bad date", with({{"createdAt", "yesterday"}}), false},
        {"not an object", Json::array({full}), false},
    };
    for (const auto& c : cases) {
        const Outcome copied = outcome([&] { return memoryResourceFromJSON(c.record); });
        const Outcome taken = outcome([&] { return memoryResourceFromJSON(Json(c.record)); });
        EXPECT_EQ(copied.memory.has_value(), c.readable) << c.name << ": " << copied.error;
        EXPECT_EQ(taken.error, copied.error) << c.name;
        EXPECT_EQ(taken.memory, copied.memory) << c.name;
        if (taken.memory && copied.memory) {
            EXPECT_EQ(encodeCompact(memoryResourceToJSON(*taken.memory)),
                      encodeCompact(memoryResourceToJSON(*copied.memory)))
                << c.name;
        }
    }

    // A whole index: the same memories, or the same failure naming the record.
    const Json bad = with({{"applications", {"Mail", 2}}});
    for (const Json& index : {Json::array({full, cases[2].record}), Json::array({full, bad}), Json::array(),
                              Json::object({{"id", 1}})}) {
        std::vector<MemoryResource> copied, taken;
        std::string copiedError, takenError;
        try {
            copied = json::decodeValue<std::vector<MemoryResource>>(index, "index.json");
        } catch (const DecodingError& e) {
            copiedError = e.what();
        }
        try {
            taken = memoryResourcesFromJSON(Json(index), "index.json");
        } catch (const DecodingError& e) {
            takenError = e.what();
        }
        EXPECT_EQ(takenError, copiedError) << index.dump();
        EXPECT_EQ(taken, copied) << index.dump();
    }
}

TEST(MemoryWorkActivity, NormalisesAndDerivesItsIdentifier) {
    const Uuid a = *Uuid::parse("AAAAAAAA-0000-4000-8000-000000000000");
    const Uuid b = *Uuid::parse("0BBBBBBB-0000-4000-8000-000000000000");
    const MemoryWorkActivity one("  " + std::string(100, 't'), std::string(500, 's'), {a, b, a});
    EXPECT_EQ(one.title, std::string(90, 't'));
    EXPECT_EQ(one.summary.size(), 420u);
    EXPECT_EQ(one.sourceEventIDs, (std::vector<Uuid>{b, a}));
    EXPECT_EQ(one.id, sha256Hex(b.string() + "/" + a.string() + "/" + std::string(90, 't')).substr(0, 24));

    EXPECT_EQ(MemoryWorkActivity("T", "one", {b, a}).id, MemoryWorkActivity("T", "two", {a, b, b}).id);
    EXPECT_NE(MemoryWorkActivity("T", "one", {a}).id, MemoryWorkActivity("U", "one", {a}).id);

    Json lower = one;
    lower["sourceEventIDs"] = {text::lowercased(b.string()), text::lowercased(a.string())};
    EXPECT_EQ(json::decodeValue<MemoryWorkActivity>(lower, "activity"), one);
}

TEST(MemoryPreview, JSONFormAndRequiredKeys) {
    const MemoryResource m(baseFields());
    const MemoryPreview p(m);
    const Json j = p;
    EXPECT_FALSE(j.contains("suggestion"));
    EXPECT_EQ(json::decodeValue<MemoryPreview>(j, "preview"), p);
    Json missing = j;
    missing.erase("resourceFilename");
    EXPECT_THROW(json::decodeValue<MemoryPreview>(missing, "preview"), DecodingError);
    Json memoryWithout = memoryResourceToJSON(m);
    memoryWithout.erase("resourceFilename");
    EXPECT_NO_THROW(memoryResourceFromJSON(memoryWithout));
}

TEST(MemoryWorkerError, Messages) {
    const auto start = *parseISO8601("2024-05-01T09:20:00Z");
    const auto end = *parseISO8601("2024-05-01T09:30:00Z");
    EXPECT_EQ(MemoryWorkerError::noEvents(start, end).errorDescription(),
              "No observed events were found between " + localizedDateText::numericDateShortTime(start) + " and " +
                  localizedDateText::numericDateShortTime(end) + ".");
    EXPECT_TRUE(std::string(MemoryWorkerError::noChildMemories(start, end).what())
                    .starts_with("No 10-minute memories were found between "));
    EXPECT_EQ(MemoryWorkerError::noRelevantEvidence("").errorDescription(),
              "No relevant local evidence was found for: ");
    EXPECT_EQ(MemoryWorkerError::noAgentSelected().errorDescription(),
              "Select a local agent before creating a memory.");
}

}  // namespace
}  // namespace quenby
