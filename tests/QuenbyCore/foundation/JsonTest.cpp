#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>

#include "QuenbyCore/foundation/Json.h"
#include "QuenbyCore/foundation/StoredDate.h"
#include "support/DeepJSON.h"

using namespace quenby;

namespace {
enum class Color { red, darkBlue };
QUENBY_JSON_ENUM(Color, {{Color::red, "red"}, {Color::darkBlue, "dark_blue"}})

struct Sample {
    std::string b;
    int64_t a = 0;
    std::optional<std::string> url;
    Timestamp when;
    Color color = Color::red;
    bool operator==(const Sample&) const = default;
};
void to_json(Json& j, const Sample& s) {
    j = Json::object();
    json::put(j, "b", s.b);
    json::put(j, "a", s.a);
    json::putOptional(j, "url", s.url);
    json::put(j, "when", s.when);
    json::put(j, "color", s.color);
}
void from_json(const Json& j, Sample& s) {
    s.b = json::require<std::string>(j, "b");
    s.a = json::require<int64_t>(j, "a");
    s.url = json::optional<std::string>(j, "url");
    s.when = json::require<Timestamp>(j, "when");
    s.color = json::require<Color>(j, "color");
}
}  // namespace

TEST(Json, CompactFormSortsKeysKeepsSlashesAndDropsDateFractions) {
    Sample s{"x", 1, "https://example.com/a/b", Timestamp::fromUnixSeconds(1740821400.75), Color::darkBlue};
    EXPECT_EQ(encodeJSON(s),
              R"({"a":1,"b":"x","color":"dark_blue","url":"https://example.com/a/b","when":"2025-03-01T09:30:00Z"})");
    Sample noUrl = s;
    noUrl.url.reset();
    EXPECT_EQ(encodeJSON(noUrl).find("url"), std::string::npos) << "absent optionals are omitted, not null";
}

TEST(Json, EqualValuesGiveIdenticalBytesWhateverTheInsertionOrder) {
    Json a = Json::object();
    a["zeta"] = 1;
    a["alpha"] = Json{{"y", 2}, {"x", Json::array({3, "é/"})}};
    Json b = Json::object();
    b["alpha"] = Json{{"x", Json::array({3, "é/"})}, {"y", 2}};
    b["zeta"] = 1;
    EXPECT_EQ(encodeCompact(a), encodeCompact(b));
    EXPECT_EQ(encodePretty(a), encodePretty(b));
    EXPECT_EQ(encodeCompact(a), R"({"alpha":{"x":[3,"é/"],"y":2},"zeta":1})");
}

TEST(Json, PrettyAndEscapedForms) {
    Json j = {{"b", "a/b"}, {"a", Json::array({1, 2})}, {"e", Json::object()}};
    EXPECT_EQ(encodePretty(j), "{\n  \"a\" : [\n    1,\n    2\n  ],\n  \"b\" : \"a/b\",\n  \"e\" : {}\n}");
    EXPECT_EQ(writeJSON(j, {.escapeSlashes = true}), R"({"a":[1,2],"b":"a\/b","e":{}})");
}

TEST(Json, AnArrayBuiltElementByElementIsThePrettyFormOfTheWholeArray) {
    const std::vector<Json> elements{
        Json{{"b", "line\none"}, {"a", Json::array({1, Json::object({{"x", Json::array()}})})}},
        "text", 2.5, Json::object(), Json::array({Json::array({true})})};
    for (size_t n = 0; n <= elements.size(); ++n) {
        const Json whole(std::vector<Json>(elements.begin(), elements.begin() + static_cast<std::ptrdiff_t>(n)));
        PrettyJsonArray built;
        std::vector<std::pair<size_t, std::string>> placed;
        for (size_t i = 0; i < n; ++i) {
            const std::string text = PrettyJsonArray::elementText(elements[i]);
            placed.emplace_back(built.append(text), text);
        }
        const std::string bytes = built.take();
        EXPECT_EQ(bytes, encodePretty(whole)) << n;
        for (const auto& [offset, text] : placed) EXPECT_EQ(bytes.substr(offset, text.size()), text);
        // Copied element texts give the same array again.
        PrettyJsonArray copied;
        for (const auto& [offset, text] : placed) copied.append(std::string_view(bytes).substr(offset, text.size()));
        EXPECT_EQ(copied.take(), bytes);
    }
}

TEST(Json, NumbersAndStringsHaveOneFixedForm) {
    struct Case {
        Json value;
        std::string text;
    } cases[] = {
        {1.0, "1"},
        {-3.0, "-3"},
        {0.1, "0.1"},
        {1.5, "1.5"},
        {1e300, "1e+300"},
        {int64_t{-42}, "-42"},
        {"line\nbreak\t\"q\"\\", R"("line\nbreak\t\"q\"\\")"},
        {std::string("\x01", 1), R"("\u0001")"},
        {std::string("bad\xff", 4), "\"bad\xEF\xBF\xBD\""},  // invalid UTF-8 replaced
        // Escapes at either end, back to back, between multi-byte text; DEL and "/" pass as they are.
        {std::string("\"\x1f\b\f\r") + "记录/" + "\x7f\\", std::string(R"("\"\u001f\b\f\r)") + "记录/" + "\x7f" + R"(\\")"},
        {"", R"("")"},
    };
    for (const auto& c : cases) EXPECT_EQ(encodeCompact(c.value), c.text);
    EXPECT_THROW(encodeCompact(Json(std::numeric_limits<double>::infinity())), EncodingError);
    EXPECT_THROW(encodeCompact(Json(std::nan(""))), EncodingError);
}

TEST(Json, DecodingRejectsWhatTheModelDoesNotAllow) {
    const char* good = R"({"a":1,"b":"x","color":"red","when":"2025-03-01T09:30:00Z","extra":true})";
    EXPECT_EQ(decodeJSON<Sample>(good).a, 1);
    EXPECT_EQ(decodeJSON<Sample>(R"({"a":1,"b":"x","color":"red","when":"2025-03-01T09:30:00Z","url":null})").url,
              std::nullopt);
    const char* bad[] = {
        R"({"b":"x","color":"red","when":"2025-03-01T09:30:00Z"})",               // missing required
        R"({"a":null,"b":"x","color":"red","when":"2025-03-01T09:30:00Z"})",      // null required
        R"({"a":"1","b":"x","color":"red","when":"2025-03-01T09:30:00Z"})",       // wrong type
        R"({"a":1.5,"b":"x","color":"red","when":"2025-03-01T09:30:00Z"})",       // not an integer
        R"({"a":1,"b":"x","color":"blue","when":"2025-03-01T09:30:00Z"})",        // unknown raw value
        R"({"a":1,"b":"x","color":"red","when":"2025-03-01T09:30:00.5Z"})",       // fractional date
        R"({"a":1,"b":"x","color":"red","when":"2025-03-01T09:30:00Z","url":3})",  // wrong optional type
        R"([1,2])",
        R"({"a":1,)",
    };
    for (const char* text : bad) EXPECT_THROW(decodeJSON<Sample>(text), DecodingError) << text;
}

TEST(Json, DecodingErrorsNameThePathOfTheFailingValue) {
    struct Case {
        const char* text;
        const char* path;
    } cases[] = {
        {R"({"list":[{"a":1,"b":"x","color":"red","when":"2025-03-01T09:30:00Z"},{"a":1,"b":"x","color":"blue","when":"2025-03-01T09:30:00Z"}]})",
         "list[1].color"},
        {R"({"list":[],"byKey":{"k.1":{"b":"x","color":"red","when":"2025-03-01T09:30:00Z"}}})", "byKey[\"k.1\"].a"},
        {R"({"list":[],"byKey":{"k":[]}})", "byKey[\"k\"]"},
        {R"({"list":{}})", "list"},
        {R"([])", ""},
    };
    struct Holder {
        std::vector<Sample> list;
        std::map<std::string, Sample> byKey;
    };
    for (const auto& c : cases) {
        try {
            const Json j = parseJSON(c.text);
            json::requireObject(j, {});
            Holder h{json::require<std::vector<Sample>>(j, "list"),
                     json::optional<std::map<std::string, Sample>>(j, "byKey").value_or(std::map<std::string, Sample>{})};
            ADD_FAILURE() << c.text << " decoded " << h.list.size();
        } catch (const DecodingError& e) {
            EXPECT_EQ(e.path(), c.path) << e.what();
            EXPECT_FALSE(e.reason().empty());
        }
    }
}

// Copying, comparing and writing a value recurse once per level: text nested
// deeper than the limit is malformed, however it nests, and is refused as
// malformed text is.
TEST(Json, NestingPastTheLimitIsMalformed) {
    using quenby::testing::nestedArrays;
    using quenby::testing::nestedObjects;
    const std::string brackets(2 * kMaxJSONDepth, '[');
    struct Case {
        const char* name;
        std::string text;
        bool accepted;
    };
    const Case cases[] = {
        {"arrays to the limit", nestedArrays(kMaxJSONDepth, "1"), true},
        {"objects to the limit", nestedObjects(kMaxJSONDepth, "a", "null"), true},
        {"brackets inside strings do not nest", "[\"" + brackets + "\",\"\\\"" + brackets + "\"]", true},
        {"siblings do not add up", "[" + nestedArrays(kMaxJSONDepth - 1) + "," + nestedArrays(kMaxJSONDepth - 1) + "]",
         true},
        {"arrays one past the limit", nestedArrays(kMaxJSONDepth + 1), false},
        {"objects one past the limit", nestedObjects(kMaxJSONDepth + 1, "a", "{}"), false},
        {"arrays and objects one past the limit",
         nestedObjects(kMaxJSONDepth / 2, "k", nestedArrays(kMaxJSONDepth / 2 + 1)), false},
        {"deep in a member after others", R"({"a":1,"b":)" + nestedArrays() + "}", false},
        {"deep and unterminated", std::string(quenby::testing::kCrashingJSONDepth, '['), false},
        {"deep", nestedArrays(), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<Json> quiet = parseJSONIfWellFormed(c.text);
        EXPECT_EQ(quiet.has_value(), c.accepted);
        if (c.accepted) {
            ASSERT_TRUE(quiet);
            EXPECT_EQ(encodeCompact(parseJSON(c.text)), c.text);
            EXPECT_EQ(*quiet, parseJSON(c.text));
            continue;
        }
        try {
            parseJSON(c.text);
            ADD_FAILURE() << "parsed";
        } catch (const DecodingError& e) {
            EXPECT_TRUE(e.path().empty());
            EXPECT_TRUE(e.reason().starts_with("malformed JSON: ")) << e.reason();
        }
    }
    // Malformed text is refused by both as before.
    for (const std::string text : {"", "{", "[1,]", "1 2", "\"unterminated"}) {
        EXPECT_THROW(parseJSON(text), DecodingError) << text;
        EXPECT_FALSE(parseJSONIfWellFormed(text)) << text;
    }
    EXPECT_EQ(parseJSONIfWellFormed(R"( {"a":[1,2.5,"x",true,null]} )"),
              Json({{"a", Json::array({1, 2.5, "x", true, nullptr})}}));
}

TEST(Json, StoredDatesAreWholeSecondsWhenMade) {
    struct Record {
        StoredDate at;
        std::optional<StoredDate> maybe;
    };
    const Timestamp fractional = Timestamp::fromUnixSeconds(1740821400.75);
    Record r{fractional, fractional};
    EXPECT_EQ(r.at, Timestamp::fromWholeUnixSeconds(1740821400));
    EXPECT_EQ(*r.maybe, r.at);
    r.at = Timestamp::fromUnixSeconds(-0.5);
    EXPECT_EQ(r.at, Timestamp::fromWholeUnixSeconds(-1)) << "towards minus infinity, as the file form reads back";
    EXPECT_EQ(json::decodeValue<StoredDate>(json::encodeValue(StoredDate(fractional)), {}), StoredDate(fractional));
}

TEST(Json, IntegerRangesAreChecked) {
    Json j = {{"n", 300}};
    EXPECT_EQ(json::require<int32_t>(j, "n"), 300);
    EXPECT_THROW(json::require<uint8_t>(j, "n"), DecodingError);
    Json neg = {{"n", -1}};
    EXPECT_THROW(json::require<uint32_t>(neg, "n"), DecodingError);
    Json whole = {{"n", 2.0}};
    EXPECT_EQ(json::require<int64_t>(whole, "n"), 2);
}
