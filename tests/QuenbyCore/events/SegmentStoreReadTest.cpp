#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "QuenbyCore/events/SegmentStore.h"
#include "QuenbyCore/foundation/Clock.h"
#include "SegmentStoreTestSupport.h"
#include "support/DeepJSON.h"
#include "support/TempDir.h"

namespace quenby {
namespace {

namespace fs = std::filesystem;
using testing::at;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::lineOf;
using testing::makeEvent;
using testing::readMetadataFile;
using testing::segmentDir;

std::vector<Timestamp> timesOf(const std::vector<HistoryEvent>& events) {
    std::vector<Timestamp> out;
    for (const auto& e : events) out.push_back(e.timestamp);
    return out;
}

class SegmentStoreReadTest : public ::testing::Test {
protected:
    quenby::testing::TempDir temp;
    fs::path root = temp / "event-stream";
    ManualClock clock{at(0)};
    SegmentStore store{root, 600, clock};
};

TEST_F(SegmentStoreReadTest, MissingHistoryGivesEmptyResultsAndUnlistableSegmentsThrow) {
    EXPECT_THAT(store.loadEvents(at(0), at(600)), IsEmpty());
    EXPECT_THAT(store.loadRecentEvents(10), IsEmpty());
    EXPECT_THAT(store.evidencePaths(at(0), at(600)), IsEmpty());
    EXPECT_THAT(store.recordedWindows(MemoryGranularity::tenMinutes, at(6000)), IsEmpty());

    fs::create_directories(root);
    writeFileAtomically(root / "segments", "not a folder");
    EXPECT_ANY_THROW(store.loadEvents(at(0), at(600)));
    EXPECT_ANY_THROW(store.loadRecentEvents(1));
}

TEST_F(SegmentStoreReadTest, LoadEventsIsHalfOpenSortedAndPicksSegmentsByNameOnly) {
    for (double s : {0.0, 300.0, 599.0, 600.0, 1199.0}) store.append(makeEvent(at(s)));
    store.append(makeEvent(at(120)));  // late: sorted into place on reading

    EXPECT_THAT(timesOf(store.loadEvents(at(0), at(600))), ElementsAre(at(0), at(120), at(300), at(599)));
    EXPECT_THAT(timesOf(store.loadEvents(at(300), at(1199))), ElementsAre(at(300), at(599), at(600)));
    EXPECT_THAT(store.loadEvents(at(600), at(600)), IsEmpty());
    EXPECT_THAT(store.loadEvents(at(900), at(0)), IsEmpty());

    // An event filed under the 10:20 segment is not seen by a 10:05-10:15 range:
    // only the 10:00 and 10:10 folders are candidates.
    testing::writeSegmentFile(segmentDir(root, at(1200)), lineOf(makeEvent(at(700))));
    EXPECT_THAT(timesOf(store.loadEvents(at(300), at(900))), ElementsAre(at(300), at(599), at(600)));

    // A copy of a segment folder is read for every range, so its events repeat.
    fs::copy(segmentDir(root, at(0)), root / "segments" / "2025-03-04T10-00-00Z copy");
    fs::create_directories(root / "segments" / ".hidden");
    writeFileAtomically(root / "segments" / ".hidden" / "events.jsonl", lineOf(makeEvent(at(310))));
    EXPECT_THAT(timesOf(store.loadEvents(at(300), at(301))), ElementsAre(at(300), at(300)));
}

TEST_F(SegmentStoreReadTest, DamagedLinesCostOnlyThemselves) {
    const HistoryEvent a = makeEvent(at(10));
    const HistoryEvent b = makeEvent(at(20));
    const HistoryEvent c = makeEvent(at(30));
    // A line with a stray byte that is not UTF-8, then a last line cut inside "数".
    std::string invalidLine = encodeJSON(makeEvent(at(15), "com.example.editor", "bad"));
    invalidLine.replace(invalidLine.find("bad"), 3,
                        "b\xff"
                        "d");
    const std::string cut = encodeJSON(makeEvent(at(40), "com.example.editor", "数据"));
    const std::string cutInsideCharacter = cut.substr(0, cut.find("数") + 1);
    // A whole event but for a member nested too deep to copy.
    std::string deepLine = encodeJSON(makeEvent(at(25)));
    deepLine.insert(1, "\"detail\":" + testing::nestedArrays() + ",");
    testing::writeSegmentFile(segmentDir(root, at(0)), lineOf(a) + invalidLine + "\n" + lineOf(b) + "\n\n" + deepLine +
                                                           "\n" + lineOf(c) + cutInsideCharacter);

    EXPECT_THAT(store.loadEvents(at(0), at(600)), ElementsAre(a, b, c));
    EXPECT_THAT(store.loadRecentEvents(10), ElementsAre(c, b, a));
    EXPECT_THAT(store.evidencePaths(at(0), at(600)), ElementsAre((segmentDir(root, at(0)) / "events.jsonl").string()));
    EXPECT_THAT(store.recordedWindows(MemoryGranularity::tenMinutes, at(600)),
                ElementsAre(MemoryWindow{MemoryGranularity::tenMinutes, at(0), at(600)}));
}

// An event with every context and every free text filled; the window title
// itself reads like a text member, which must stay whole.
HistoryEvent textRichEvent(Timestamp t) {
    const AccessibilityElementContext target{.role = "AXTextField", .title = "正文", .value = "值 \"引号\" \\ / \n"};
    MouseContext mouse{.button = "left", .clickCount = 1, .x = 3, .y = 4, .target = target};
    mouse.startedAt = t;
    mouse.endedAt = t.addingSeconds(2);
    KeyboardContext keyboard{.keyCode = 36, .text = "键入的文字 \t", .modifiers = {"ctrl"}, .target = target};
    keyboard.startedAt = t;
    keyboard.endedAt = t.addingSeconds(5);
    return HistoryEvent(
        Uuid::random(), t.truncatedToSeconds(), HistoryEventKind::keyboardTextInput,
        ApplicationContext{.name = "Editor", .processIdentifier = 7, .bundleIdentifier = "org.example"},
        WindowContext{.title = "\"text\":\"标题\"", .url = "https://example.org/a", .windowIdentifier = 9}, mouse,
        keyboard, SelectionContext{.selectedText = "选中的文字", .target = target},
        AccessibilityTreeContext{.mode = AccessibilityTreeMode::full, .text = std::string(3000, 'n') + "树"}, "诊断");
}

// The event as loadEventsWithoutTexts gives it.
HistoryEvent textless(HistoryEvent e) {
    const auto empty = [](std::optional<std::string>& text) {
        if (text) text->clear();
    };
    const auto emptyTarget = [&](std::optional<AccessibilityElementContext>& target) {
        if (target) empty(target->value);
    };
    if (e.mouse) emptyTarget(e.mouse->target);
    if (e.keyboard) {
        empty(e.keyboard->text);
        emptyTarget(e.keyboard->target);
    }
    if (e.selection) {
        empty(e.selection->selectedText);
        emptyTarget(e.selection->target);
    }
    if (e.accessibility) e.accessibility->text.clear();
    return e;
}

std::string replaced(std::string line, std::string_view from, std::string_view to) {
    const size_t at = line.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) line.replace(at, from.size(), to);
    return line;
}

TEST_F(SegmentStoreReadTest, EventsWithoutTextsDecodeTheSameLinesAndKeepAllButTheTexts) {
    const std::string tree = std::string(3000, 'n') + "树";
    const struct {
        const char* name;
        std::function<std::string(const std::string&)> edit;
        bool decodes;
        bool textsEmptied;  // false where a text is left for the parser to judge
    } cases[] = {
        {"as written", [](const std::string& l) { return l; }, true, true},
        {"spaced members", [&](const std::string& l) { return replaced(l, "\"text\":\"n", "\"text\" : \"n"); }, true,
         true},
        {"a \\u escape in the tree",
         [&](const std::string& l) { return replaced(l, "\"text\":\"n", "\"text\":\"\\u00e9n"); }, true, false},
        {"a byte that is not UTF-8 in the tree",
         [&](const std::string& l) { return replaced(l, "\"text\":\"n", "\"text\":\"\xff"); }, false, false},
        {"a surrogate in the tree",
         [&](const std::string& l) { return replaced(l, "\"text\":\"n", "\"text\":\"\xed\xa0\x80"); }, false, false},
        {"a control byte in the tree",
         [&](const std::string& l) { return replaced(l, "\"text\":\"n", "\"text\":\"\x01"); }, false, false},
        {"an unknown escape in the tree",
         [&](const std::string& l) { return replaced(l, "\"text\":\"n", "\"text\":\"\\q"); }, false, false},
        {"a tree of the wrong type", [&](const std::string& l) { return replaced(l, "\"" + tree + "\"", "5"); }, false,
         false},
        {"an unknown tree mode",
         [&](const std::string& l) { return replaced(l, "\"mode\":\"full\"", "\"mode\":\"x\""); }, false, false},
        {"a line cut inside the tree", [&](const std::string& l) { return l.substr(0, l.find(tree) + 100); }, false,
         false},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        const Timestamp t = at(600.0 * double(i) + 10);
        const HistoryEvent plain = makeEvent(t.addingSeconds(1));
        testing::writeSegmentFile(segmentDir(root, t),
                                  cases[i].edit(encodeJSON(textRichEvent(t))) + "\n" + lineOf(plain));
        const auto full = store.loadEvents(t, t.addingSeconds(600));
        const auto light = store.loadEventsWithoutTexts(t, t.addingSeconds(600));
        ASSERT_EQ(full.size(), cases[i].decodes ? 2u : 1u);
        ASSERT_EQ(light.size(), full.size());
        for (size_t n = 0; n < full.size(); ++n) EXPECT_EQ(textless(light[n]), textless(full[n]));
        if (cases[i].textsEmptied) EXPECT_EQ(light.front(), textless(full.front()));
        if (cases[i].decodes) EXPECT_EQ(light.front().window->title, "\"text\":\"标题\"");
    }
}

// A flaw deep inside a long run of plain text, at every offset within a
// machine word: the text-free load must stop at it as the parser would.
TEST_F(SegmentStoreReadTest, EventsWithoutTextsFindAFlawAnywhereInALongText) {
    const struct {
        const char* name;
        std::string flaw;
        bool decodes;
    } flaws[] = {
        {"a control byte", "\x01", false},
        {"an unknown escape", "\\q", false},
        {"a byte that is not UTF-8", "\xff", false},
        {"a quote cut short", "\"", false},
        {"an escaped quote", "\\\"", true},
        {"an escaped backslash", "\\\\", true},
        {"a two-byte character", "\xc3\xa9", true},
        {"a \\u escape", "\\u00e9", true},
        {"a DEL byte", "\x7f", true},
    };
    int segment = 0;
    for (const auto& flaw : flaws) {
        for (size_t offset = 0; offset < 17; ++offset) {
            SCOPED_TRACE(std::string(flaw.name) + " at " + std::to_string(offset));
            const Timestamp t = at(600.0 * segment++ + 10);
            const std::string line = replaced(encodeJSON(textRichEvent(t)), "\"text\":\"n",
                                              "\"text\":\"" + std::string(offset, 'n') + flaw.flaw + "n");
            testing::writeSegmentFile(segmentDir(root, t), line + "\n" + lineOf(makeEvent(t.addingSeconds(1))));
            const auto full = store.loadEvents(t, t.addingSeconds(600));
            const auto light = store.loadEventsWithoutTexts(t, t.addingSeconds(600));
            ASSERT_EQ(full.size(), flaw.decodes ? 2u : 1u);
            ASSERT_EQ(light.size(), full.size());
            for (size_t n = 0; n < full.size(); ++n) EXPECT_EQ(textless(light[n]), textless(full[n]));
        }
    }
}

// A range of many segments (read on several threads) holding every kind of
// event, late lines, damaged and cut lines and a stray folder reads as the
// segments' files decoded one after another in name order and sorted by time.
TEST_F(SegmentStoreReadTest, AWideRangeReadsAsItsSegmentsDecodedInTurn) {
    constexpr int kSegments = 40;
    const auto& kinds = allHistoryEventKinds();
    size_t kind = 0;
    for (int n = 0; n < kSegments; ++n) {
        std::string bytes;
        for (const double second : {30.0, 500.0, 200.0}) {  // the last line is late
            HistoryEvent e = textRichEvent(at(600.0 * n + second));
            e.kind = kinds[kind++ % kinds.size()];
            bytes += lineOf(e);
        }
        if (n % 7 == 3) bytes.insert(bytes.find('\n') + 1, "{\"id\": damaged\n");
        if (n % 9 == 4) bytes += lineOf(makeEvent(at(600.0 * n + 590))).substr(0, 40);
        if (n % 5 == 2) bytes += std::string(64, '\n');  // the writer's room
        testing::writeSegmentFile(segmentDir(root, at(600.0 * n)), bytes);
    }
    testing::writeSegmentFile(root / "segments" / "copy", lineOf(makeEvent(at(1000))));

    const Timestamp from = at(300), to = at(600.0 * (kSegments - 1) + 300);
    std::vector<HistoryEvent> expected;
    std::vector<std::string> expectedPaths;
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(root / "segments")) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    for (const auto& name : names) {
        const fs::path file = root / "segments" / name / "events.jsonl";
        bool covers = false;
        for (auto& e : SegmentStore::decodeEventLines(readFile(file)))
            if (from <= e.timestamp && e.timestamp < to) {
                expected.push_back(std::move(e));
                covers = true;
            }
        if (covers) expectedPaths.push_back(file.string());
    }
    std::stable_sort(expected.begin(), expected.end(),
                     [](const HistoryEvent& a, const HistoryEvent& b) { return a.timestamp < b.timestamp; });
    ASSERT_EQ(expected.size(), size_t(3 * kSegments - 3 + 1));  // less the ends, with the copy

    EXPECT_EQ(store.loadEvents(from, to), expected);
    EXPECT_EQ(store.evidencePaths(from, to), expectedPaths);
    const auto light = store.loadEventsWithoutTexts(from, to);
    ASSERT_EQ(light.size(), expected.size());
    for (size_t n = 0; n < light.size(); ++n) EXPECT_EQ(light[n], textless(expected[n])) << n;
}

TEST_F(SegmentStoreReadTest, LoadRecentEventsWalksBackAcrossSegments) {
    std::vector<HistoryEvent> older, newer;
    for (int i = 0; i < 5; ++i) older.push_back(makeEvent(at(10 + i)));
    for (int i = 0; i < 3; ++i) newer.push_back(makeEvent(at(610 + i)));
    for (const auto& e : older) store.append(e);
    for (const auto& e : newer) store.append(e);

    EXPECT_THAT(store.loadRecentEvents(4), ElementsAre(newer[2], newer[1], newer[0], older[4]));
    EXPECT_EQ(store.loadRecentEvents(100).size(), 8u);
    EXPECT_THAT(store.loadRecentEvents(0), IsEmpty());
}

TEST(SegmentSearchTermsTest, WordsAndIdeographBigrams) {
    using V = std::vector<std::string>;
    EXPECT_EQ(SegmentStore::searchTerms("数据库"), (V{"数据库", "数据", "据库"}));
    EXPECT_EQ(SegmentStore::searchTerms("ai模型"), (V{"ai模型", "模型"}));
    EXPECT_EQ(SegmentStore::searchTerms("数 据"), (V{"数据"}));
    EXPECT_EQ(SegmentStore::searchTerms("a/b c++ hello, world hello"), (V{"hello", "world"}));
    EXPECT_EQ(SegmentStore::searchTerms("é1 naïve"), (V{"é1", "naïve"}));
    // Numbers of every kind belong to the word, not only decimal digits.
    EXPECT_EQ(SegmentStore::searchTerms("m² ½l ⅳv ³"), (V{"m²", "½l", "ⅳv"}));

    std::string many;
    for (char c = 'a'; c <= 'z'; ++c) many += std::string(2, c) + " ";
    EXPECT_EQ(SegmentStore::searchTerms(many).size(), 20u);
}

// Evidence lines under the test's control: the diagnostic note is the line.
std::string diagnosticLine(const HistoryEvent& e) {
    return e.diagnostic.value_or("");
}

class SegmentSearchTest : public ::testing::Test {
protected:
    quenby::testing::TempDir temp;
    ManualClock clock{at(0)};
    SegmentStore store{temp / "event-stream", 600, clock, &diagnosticLine};

    HistoryEvent add(double seconds, const std::string& line, std::string bundle = "com.example.editor") {
        HistoryEvent e = makeEvent(at(seconds), bundle, line);
        store.append(e);
        return e;
    }
};

TEST_F(SegmentSearchTest, ScoresWholeQueryAndTermsThenReturnsInTimeOrder) {
    const HistoryEvent whole = add(10, "Notes: HELLO World");     // 12 + 2 + 2 = 16
    const HistoryEvent bothTerms = add(20, "world, then hello");  // 4
    const HistoryEvent oneTermOld = add(30, "hello there");       // 2
    const HistoryEvent oneTermNew = add(700, "the world");        // 2, newer
    add(40, "nothing to see");                                    // 0
    add(50, "hello world", "com.apple.loginwindow");              // never evidence

    EXPECT_THAT(store.searchEvents("  Hello World\n", at(0), at(1200), 10),
                ElementsAre(whole, bothTerms, oneTermOld, oneTermNew));
    // Rank decides who stays; equal scores keep the newer; the result is in time order.
    EXPECT_THAT(store.searchEvents("hello world", at(0), at(1200), 3), ElementsAre(whole, bothTerms, oneTermNew));
    EXPECT_THAT(store.searchEvents("hello world", at(0), at(1200), 1), ElementsAre(whole));
    EXPECT_THAT(store.searchEvents("hello world", at(15), at(600), 10), ElementsAre(bothTerms, oneTermOld));
}

TEST_F(SegmentSearchTest, IdeographQueriesMatchByBigram) {
    const HistoryEvent whole = add(10, "打开数据库连接");  // 12 + 3 terms = 18
    const HistoryEvent bigram = add(20, "数据分析");       // 2
    add(30, "库存");                                       // 0: a single ideograph is no term
    EXPECT_THAT(store.searchEvents("数据库", at(0), at(600), 10), ElementsAre(whole, bigram));
    EXPECT_THAT(store.searchEvents("数据库", at(0), at(600), 1), ElementsAre(whole));
}

TEST_F(SegmentSearchTest, EmptyQueryReturnsNewestEligibleEventsAscending) {
    const HistoryEvent a = add(10, "a");
    const HistoryEvent b = add(20, "b");
    add(30, "c", "com.apple.loginwindow");
    const HistoryEvent d = add(40, "d");
    EXPECT_THAT(store.searchEvents(" \n\t", at(0), at(600), 2), ElementsAre(b, d));
    EXPECT_THAT(store.searchEvents("", at(0), at(600), 10), ElementsAre(a, b, d));
}

TEST(SegmentDefaultEvidenceLineTest, SortedFieldsWithEscapedSlashes) {
    HistoryEvent e = makeEvent(at(5), "com.example.browser", "note");
    e.window = WindowContext{.title = "Docs", .url = "https://example.com/a"};
    const std::string line = SegmentStore::defaultEvidenceLine(e);
    EXPECT_NE(line.find(R"("url":"https:\/\/example.com\/a")"), std::string::npos) << line;
    EXPECT_NE(line.find(R"("kind":"accessibility.changed")"), std::string::npos) << line;
    EXPECT_LT(line.find("\"app\""), line.find("\"bundle\""));
    EXPECT_LT(line.find("\"diagnostic\""), line.find("\"window\""));
}

TEST_F(SegmentStoreReadTest, EvidencePathsListSegmentsWithEventsInRange) {
    store.append(makeEvent(at(10)));
    store.append(makeEvent(at(700)));
    store.close();
    testing::writeSegmentFile(segmentDir(root, at(1200)), lineOf(makeEvent(at(1300))));  // no metadata
    const fs::path s0 = segmentDir(root, at(0)), s1 = segmentDir(root, at(600)), s2 = segmentDir(root, at(1200));

    EXPECT_THAT(
        store.evidencePaths(at(0), at(1800)),
        ElementsAre((s0 / "events.jsonl").string(), (s0 / "metadata.json").string(), (s1 / "events.jsonl").string(),
                    (s1 / "metadata.json").string(), (s2 / "events.jsonl").string()));
    // The 10:10 segment overlaps the range but holds no event inside it.
    EXPECT_THAT(store.evidencePaths(at(20), at(650)), IsEmpty());

    // One read gives what the two separate calls give.
    for (const auto& [from, to] : {std::pair{at(0), at(1800)}, {at(20), at(650)}, {at(5), at(1250)}, {at(9), at(9)}}) {
        const auto range = store.loadEventsWithEvidencePaths(from, to);
        EXPECT_EQ(range.events, store.loadEvents(from, to));
        EXPECT_EQ(range.evidencePaths, store.evidencePaths(from, to));
    }
}

TEST_F(SegmentStoreReadTest, RecordedWindowsUseTheCacheAndRecountWhenItLacksTheCount) {
    store.append(makeEvent(at(10)));
    store.append(makeEvent(at(610)));
    store.append(makeEvent(at(1210), "com.apple.loginwindow"));  // no eligible event
    store.close();

    const MemoryWindow w0{MemoryGranularity::tenMinutes, at(0), at(600)};
    const MemoryWindow w1{MemoryGranularity::tenMinutes, at(600), at(1200)};
    EXPECT_THAT(store.recordedWindows(MemoryGranularity::tenMinutes, at(1800)), ElementsAre(w0, w1));
    // A cut-off exactly at a window's end keeps it.
    EXPECT_THAT(store.recordedWindows(MemoryGranularity::tenMinutes, at(1199)), ElementsAre(w0));
    EXPECT_THAT(store.recordedWindows(MemoryGranularity::tenMinutes, at(1200)), ElementsAre(w0, w1));
    // Six-hour windows gather segments.
    const Timestamp day = parseISO8601("2025-03-04T06:00:00Z").value();
    EXPECT_THAT(store.recordedWindows(MemoryGranularity::sixHours, day.addingSeconds(21600)),
                ElementsAre(MemoryWindow{MemoryGranularity::sixHours, day, day.addingSeconds(21600)}));

    // Fast path: the cache's zero eligible count is believed; the file is not read.
    writeFileAtomically(segmentDir(root, at(600)) / "metadata.json",
                        encodeJSON(SegmentMetadata(at(600), at(610), 12, 0), {.pretty = true}));
    EXPECT_THAT(store.recordedWindows(MemoryGranularity::tenMinutes, at(1800)), ElementsAre(w0));

    // A cache without the count (or that does not decode) is rebuilt from the file.
    writeFileAtomically(segmentDir(root, at(600)) / "metadata.json",
                        encodeJSON(SegmentMetadata(at(600), at(610), 1, std::nullopt), {.pretty = true}));
    writeFileAtomically(segmentDir(root, at(1200)) / "metadata.json", "{ torn");
    EXPECT_THAT(store.recordedWindows(MemoryGranularity::tenMinutes, at(1800)), ElementsAre(w0, w1));
    EXPECT_EQ(readMetadataFile(segmentDir(root, at(600))), SegmentMetadata(at(600), at(610), 1, 1));
    EXPECT_EQ(readMetadataFile(segmentDir(root, at(1200))), SegmentMetadata(at(1210), at(1210), 1, 0));
}

TEST_F(SegmentStoreReadTest, RecordedWindowsFailWhenAnEventsFileCannotBeRead) {
    fs::create_directories(segmentDir(root, at(0)) / "events.jsonl");  // a folder where the file should be
    EXPECT_ANY_THROW(store.recordedWindows(MemoryGranularity::tenMinutes, at(600)));
    EXPECT_THAT(store.loadEvents(at(0), at(600)), IsEmpty());  // text readers skip it
}

TEST_F(SegmentStoreReadTest, ClearAllHistoryDeletesTheRootAndStartsAfresh) {
    store.append(makeEvent(at(10)));
    fs::create_directories(root / "activity-usage");
    store.clearAllHistory();
    EXPECT_FALSE(fs::exists(root));
    EXPECT_THAT(store.loadRecentEvents(10), IsEmpty());
    EXPECT_THAT(store.loadEvents(at(0), at(600)), IsEmpty());

    const HistoryEvent again = makeEvent(at(20));
    store.append(again);
    EXPECT_EQ(testing::linesOf(segmentDir(root, at(0)) / "events.jsonl"), lineOf(again));
}

TEST_F(SegmentStoreReadTest, ClearAllHistoryRefusesARootThatIsNotAnEventStream) {
    for (const fs::path& wrong : {temp / "Documents", temp.path(), fs::path("/")}) {
        SegmentStore misconfigured(wrong, 600, clock);
        fs::create_directories(temp / "Documents");
        try {
            misconfigured.clearAllHistory();
            FAIL() << wrong;
        } catch (const SegmentStoreError& error) {
            EXPECT_EQ(error.code(), SegmentStoreError::Code::refusedRoot);
        }
        EXPECT_TRUE(fs::exists(temp / "Documents"));
    }
    SegmentStore trailingSlash(temp.path().string() + "/event-stream/", 600, clock);
    trailingSlash.append(makeEvent(at(1)));
    trailingSlash.clearAllHistory();
    EXPECT_FALSE(fs::exists(root));
}

TEST_F(SegmentStoreReadTest, ASecondInstanceReadsWhileTheWriterAppends) {
    SegmentStore reader(root, 600, clock);
    std::atomic<bool> done{false};
    std::thread readerThread([&] {
        while (!done) {
            const auto events = reader.loadEvents(at(0), at(3600));
            for (size_t i = 1; i < events.size(); ++i) ASSERT_LE(events[i - 1].timestamp, events[i].timestamp);
            (void)store.loadRecentEvents(5);  // the writer's own instance from another thread
        }
    });
    for (int i = 0; i < 200; ++i) store.append(makeEvent(at(i * 15)));
    done = true;
    readerThread.join();
    EXPECT_EQ(reader.loadEvents(at(0), at(3600)).size(), 200u);
}

}  // namespace
}  // namespace quenby
