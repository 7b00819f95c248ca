#include <gtest/gtest.h>

#include <fstream>

#include "QuenbyCore/events/SegmentStore.h"
#include "QuenbyCore/recommendations/WorkContextAddress.h"
#include "QuenbyCore/recommendations/WorkContextEvidenceIndex.h"
#include "QuenbyCore/recommendations/WorkContextSnapshotEnricher.h"
#include "RecommendationFixtures.h"
#include "support/TempDir.h"

using namespace quenby;
using namespace quenby::testing;
using Index = WorkContextEvidenceIndex;
namespace fs = std::filesystem;

namespace {

HistoryEvent event(int64_t second, std::optional<std::string> bundle, std::optional<std::string> name,
                   std::optional<std::string> title, std::optional<std::string> url = std::nullopt) {
    HistoryEvent e;
    e.id = Uuid::random();
    e.timestamp = at(second);
    e.kind = HistoryEventKind::windowChanged;
    e.application = ApplicationContext{std::move(name), 1, std::move(bundle)};
    e.window = WindowContext{std::move(title), std::move(url), std::nullopt};
    return e;
}

// A segments folder with segment files of events, and memories over them.
struct Segments {
    TempDir dir;
    fs::path folder = dir / "event-stream/segments";

    Segments() { fs::create_directories(folder); }

    std::string write(const std::string& segment, const std::vector<HistoryEvent>& events,
                      const std::string& extraLine = "") {
        fs::create_directories(folder / segment);
        std::ofstream out(folder / segment / "events.jsonl");
        for (const auto& e : events) out << Json(e).dump() << "\n";
        out << extraLine;
        return (folder / segment / "events.jsonl").string();
    }

    static MemoryResource memory(std::vector<std::string> paths, std::vector<Uuid> eventIDs = {},
                                 int64_t from = 0, int64_t to = 1'000'000, Uuid id = Uuid::random()) {
        MemoryResource::Fields f;
        f.id = id;
        f.windowStartedAt = at(from);
        f.windowEndedAt = at(to);
        f.title = "m";
        f.description = "m";
        f.sourceSegmentPaths = std::move(paths);
        f.sourceEventIDs = std::move(eventIDs);
        return MemoryResource(std::move(f));
    }
};

std::vector<std::string> titles(const std::vector<WorkContextTarget>& targets) {
    std::vector<std::string> out;
    for (const auto& t : targets) out.push_back(t.displayTitle);
    return out;
}

}  // namespace

TEST(WorkContextEvidenceIndex, TakesTheMemoryEventsByIdentifierOrByWindow) {
    Segments s;
    const auto a = event(100, "org.example.Editor", "Editor", "PROJ-1 plan");
    const auto b = event(200, "org.example.Editor", "Editor", "PROJ-2 plan");
    const auto c = event(300, "org.example.Editor", "Editor", "PROJ-3 plan");
    const std::string path = s.write("2027-01-01T00-00-00Z", {a, b, c}, "not json\n");
    // Repeated path: the file is read once and each event kept once.
    const auto byIDs = Segments::memory({path, path}, {c.id, a.id});
    const auto byWindow = Segments::memory({path, s.folder.string() + "/2027-01-01T00-00-00Z/metadata.json"}, {}, 100, 300);
    const auto onlyMetadata = Segments::memory({s.folder.string() + "/x/metadata.json"});
    const Index index({byIDs, byWindow, onlyMetadata}, s.folder);

    auto ids = [&](const Uuid& memory) {
        std::vector<Uuid> out;
        for (const auto& e : index.eventsByMemoryID().at(memory)) out.push_back(e.id);
        return out;
    };
    EXPECT_EQ(ids(byIDs.id()), (std::vector<Uuid>{a.id, c.id})) << "file order, each event once";
    EXPECT_EQ(ids(byWindow.id()), (std::vector<Uuid>{a.id, b.id})) << "start included, end excluded";
    EXPECT_TRUE(ids(onlyMetadata.id()).empty());
}

// Paths come from stored memories: only events files inside the segments
// folder are read, whatever links or dots they take.
TEST(WorkContextEvidenceIndex, ReadsOnlySegmentFilesInsideTheSegmentsFolder) {
    Segments s;
    const auto e = event(100, "org.example.Editor", "Editor", "PROJ-1 plan");
    const std::string inside = s.write("seg", {e});
    fs::create_directories(s.dir / "outside");
    fs::copy_file(inside, s.dir / "outside/events.jsonl");
    fs::create_directory_symlink(s.dir / "outside", s.folder / "link");
    fs::create_directory_symlink(s.folder / "seg", s.dir / "inward");

    const struct {
        std::string path;
        bool read;
    } cases[] = {
        {inside, true},
        {(s.folder / "seg/../seg/events.jsonl").string(), true},
        {(s.dir / "inward/events.jsonl").string(), true},  // a link from outside that resolves inside
        {(s.dir / "outside/events.jsonl").string(), false},
        {(s.folder / "../../outside/events.jsonl").string(), false},
        {(s.folder / "link/events.jsonl").string(), false},
        {"event-stream/segments/seg/events.jsonl", false},  // relative
    };
    for (const auto& c : cases) {
        const auto memory = Segments::memory({c.path});
        const Index index({memory}, s.folder);
        EXPECT_EQ(index.eventsByMemoryID().at(memory.id()).size(), c.read ? 1u : 0u) << c.path;
    }
}

TEST(WorkContextEvidenceIndex, TurnsEventsIntoPlaces) {
    TempDir dir;
    const fs::path file = dir / "季度 报告.txt";
    std::ofstream(file) << "x";
    const std::string fileURL = WorkContextAddress::fileURL(file).string();
    using K = WorkContextTargetKind;
    const struct {
        HistoryEvent e;
        std::optional<K> kind;
        std::string title;
        std::optional<std::string> destination;
    } cases[] = {
        {event(1, "org.mozilla.firefox", "Firefox", "Release notes - Q3 - Firefox", "https://example.com/notes?a=1"),
         K::webPage, "Release notes - Q3", "https://example.com/notes?a=1"},
        {event(1, "org.mozilla.firefox", "Firefox", "\u200b - 内存用量", "https://example.com/x"), K::webPage,
         "example.com", "https://example.com/x"},
        {event(1, "org.gnome.TextEditor", "Text", "报告", file.string()), K::file, "季度 报告.txt", fileURL},
        {event(1, "org.gnome.TextEditor", "Text", "报告", fileURL), K::file, "季度 报告.txt", fileURL},
        // A deleted file yields nothing, even with a good window.
        {event(1, "org.gnome.TextEditor", "Text", "PROJ-7 design", WorkContextAddress::fileURL(dir / "gone.txt").string()),
         std::nullopt, "", {}},
        // A plain path that does not exist is no address: the window counts.
        {event(1, "org.gnome.TextEditor", "Text", "PROJ-7 design", (dir / "gone.txt").string()), K::applicationWindow,
         "PROJ-7 design", std::nullopt},
        // Rejected addresses fall back to the window rules.
        {event(1, "org.mozilla.firefox", "Firefox", "PROJ-7 ticket", "https://user:pw@example.com/"),
         K::applicationWindow, "PROJ-7 ticket", std::nullopt},
        {event(1, "org.mozilla.firefox", "Firefox", "PROJ-7 ticket", "javascript:alert(1)"), K::applicationWindow,
         "PROJ-7 ticket", std::nullopt},
        {event(1, "org.mozilla.firefox", "Firefox", "PROJ-7 ticket", "ftp://example.com/a"), K::applicationWindow,
         "PROJ-7 ticket", std::nullopt},
        {event(1, "com.quenby.app", "Ambrel", "PROJ-7 ticket"), std::nullopt, "", {}},
        {event(1, "org.example.helper", "Helper", "PROJ-7 ticket"), std::nullopt, "", {}},
        {event(1, "org.example.Editor", "Editor", "Untitled Document 1"), std::nullopt, "", {}},
        {event(1, "org.example.Editor", "Editor", "a-b"), std::nullopt, "", {}},
        {event(1, "org.example.Editor", "Editor", "editor"), std::nullopt, "", {}},
        {event(1, std::nullopt, "Editor", "PROJ-7 ticket"), std::nullopt, "", {}},
    };
    for (const auto& c : cases) {
        const auto t = Index::target(c.e);
        ASSERT_EQ(t.has_value(), c.kind.has_value()) << c.e.window->title.value_or("");
        if (!t) continue;
        EXPECT_EQ(t->kind, *c.kind);
        EXPECT_EQ(t->displayTitle, c.title);
        EXPECT_EQ(t->destination, c.destination);
        EXPECT_EQ(t->observedAt, c.e.timestamp);
    }
}

TEST(WorkContextEvidenceIndex, TermsOfTheItemText) {
    EXPECT_EQ(Index::normalized("Q3 报告 - Final.Draft"), "q3报告finaldraft");
    EXPECT_EQ(Index::identifierTerms("修复 PROJ-1234 与 a1 和 2024 及 x"), (std::set<std::string>{"proj1234", "2024"}));
    EXPECT_EQ(Index::relevanceTerms("继续处理报销单据 chrome"),
              (std::set<std::string>{"chrome", "续处", "理报", "报销", "销单", "单据"}));
    EXPECT_TRUE(Index::relevanceTerms(" - ").empty());
}

TEST(WorkContextEvidenceIndex, RanksPlacesByTheItemsWords) {
    Segments s;
    std::vector<HistoryEvent> events;
    // Two specific identifiers in the page, seen 5 times: 110 + 5 + 88 + 36.
    for (int i = 0; i < 5; ++i)
        events.push_back(event(100 + i, "org.mozilla.firefox", "Firefox", "ABC-12 review - Firefox",
                               "https://tracker.example.com/ABC-12/deploy-gate"));
    // One identifier, twice, the later observation kept: 110 + 2 + 44 + 18; so
    // is the same address under another title, observed later.
    events.push_back(event(110, "org.mozilla.firefox", "Firefox", "old", "https://wiki.example.com/deploy-gate"));
    events.push_back(event(120, "org.mozilla.firefox", "Firefox", "old", "https://wiki.example.com/deploy-gate"));
    events.push_back(event(130, "org.mozilla.firefox", "Firefox", "new", "https://wiki.example.com/deploy-gate"));
    events.push_back(event(135, "org.mozilla.firefox", "Firefox", "new", "https://wiki.example.com/deploy-gate"));
    // A window whose application matches a Chinese bigram of the query: 90 + 1 + 8.
    events.push_back(event(140, "org.example.Mail", "报销助手", "收件箱 (3)"));
    // Unrelated page: not admitted.
    events.push_back(event(150, "org.mozilla.firefox", "Firefox", "News", "https://news.example.com/"));
    const std::string path = s.write("seg", events);
    const auto first = Segments::memory({path}, {}, 0, 125);
    const auto second = Segments::memory({path}, {}, 100, 1000);  // overlaps: shared events count once
    const Index index({first, second}, s.folder);

    const auto targets = index.targets("ABC-12 deploy-gate", "报销", std::nullopt, {first.id(), second.id(), Uuid::random()});
    ASSERT_EQ(targets.size(), 3u);
    EXPECT_EQ(titles(targets), (std::vector<std::string>{"ABC-12 review", "new", "old"}))
        << "equal scores: the later observed first";
    EXPECT_EQ(targets[2].observedAt, at(120));
    EXPECT_TRUE(index.targets("", "", std::nullopt, {first.id()}).empty());
    EXPECT_TRUE(index.targets("ABC-12", "", std::nullopt, {Uuid::random()}).empty());
    EXPECT_EQ(titles(index.targets("报销", "", std::nullopt, {second.id()})), (std::vector<std::string>{"收件箱 (3)"}));
}

TEST(WorkContextSnapshotEnricher, ReplacesTheTargetsOfItemsCitingTheGivenMemories) {
    Segments s;
    const std::string path = s.write("seg", {event(100, "org.example.Editor", "Editor", "ABC-12 notes")});
    const auto given = Segments::memory({path});
    const auto other = Segments::memory({path});
    auto cite = [](const MemoryResource& m) { return ActiveWorkEvidence::make(m.id(), "/m.md", at(0), at(1), "t", "d", {}, 1); };
    const auto kept = WorkContextTarget::make(WorkContextTargetKind::webPage, "kept", "https://a.example", {}, {}, {}, at(5));
    ActiveWorkItem citing = workItem("ABC-12");
    citing.evidence = {cite(given)};
    citing.contextTargets = std::vector{kept};
    ActiveWorkItem unrelated = workItem("ABC-12 too");
    unrelated.evidence = {cite(other)};
    unrelated.contextTargets = std::vector{kept};
    ActiveWorkItem nothingFound = workItem("zzz");
    nothingFound.evidence = {cite(given)};
    nothingFound.contextTargets = std::vector{kept};
    const auto snapshot = ActiveWorkSnapshot::make(8, at(10), "local", {given.id(), given.id()}, at(9),
                                                   {citing, unrelated, nothingFound});

    const auto enriched = WorkContextSnapshotEnricher::enrich(snapshot, {given}, s.folder);
    ASSERT_TRUE(enriched.workItems[0].contextTargets);
    EXPECT_EQ(titles(*enriched.workItems[0].contextTargets), (std::vector<std::string>{"ABC-12 notes"}));
    EXPECT_EQ(enriched.workItems[1], unrelated);
    EXPECT_FALSE(enriched.workItems[2].contextTargets);
    EXPECT_EQ(enriched.sourceMemoryIDs, snapshot.sourceMemoryIDs);
    EXPECT_EQ(enriched.generatedAt, snapshot.generatedAt);
}
