#include <gtest/gtest.h>

#include "EvidenceTestSupport.h"
#include "QuenbyCore/memory/evidence/EvidenceText.h"
#include "QuenbyCore/memory/worker/MemoryWorkActivityPolicy.h"
#include "QuenbyCore/memory/store/WorkActivityReference.h"

namespace quenby {
namespace {

using namespace evidence_testing;
using Policy = MemoryWorkActivityPolicy;

MemoryWorkActivityCandidate candidate(const std::string& title, std::vector<int> events,
                                      const std::string& summary = "did things") {
    std::vector<Uuid> ids;
    for (int e : events) ids.push_back(uuid(e));
    return {title, summary, ids};
}

std::set<Uuid> allowed(int upTo) {
    std::set<Uuid> out;
    for (int i = 1; i <= upTo; ++i) out.insert(uuid(i));
    return out;
}

MemoryResource memoryWith(std::optional<std::vector<MemoryWorkActivity>> activities, int idNumber = 500) {
    MemoryResource::Fields f;
    f.id = uuid(idNumber);
    f.windowStartedAt = at(0);
    f.windowEndedAt = at(600);
    f.markdown = "body";
    f.workActivities = std::move(activities);
    return MemoryResource(f);
}

TEST(WorkActivityPolicyTest, ResolveDropsSharedEventsAndInvalidCandidates) {
    std::vector<MemoryWorkActivityCandidate> candidates{
        candidate("A", {1, 2}), candidate("B", {1, 3, 3}),   // share event 1
        candidate("C", {4}), candidate("D", {4}),             // only the shared event
        candidate("E", {5, 99}),                               // 99 not allowed
        candidate("F", {6}, "  "),                             // blank summary
        candidate(" ", {7}),                                   // blank title
        candidate("G", {}),                                    // no events
    };
    std::vector<int> many;
    for (int i = 8; i <= 40; ++i) many.push_back(i);  // 33 events
    candidates.push_back(candidate("H", many));
    candidates.push_back(candidate("I", {8}));  // H was dropped first, so 8 is not shared
    const auto out = Policy::resolve(candidates, allowed(50));
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[0], MemoryWorkActivity("A", "did things", {uuid(2)}));
    EXPECT_EQ(out[1], MemoryWorkActivity("B", "did things", {uuid(3)}));
    EXPECT_EQ(out[2], MemoryWorkActivity("I", "did things", {uuid(8)}));
}

TEST(WorkActivityPolicyTest, ResolveConsidersOnlyTheFirst24) {
    std::vector<MemoryWorkActivityCandidate> candidates;
    for (int i = 1; i <= 30; ++i) candidates.push_back(candidate("T" + std::to_string(i), {i}));
    EXPECT_EQ(Policy::resolve(candidates, allowed(30)).size(), 24u);
}

TEST(WorkActivityPolicyTest, PromptActivitiesBudgetAndEscapes) {
    EXPECT_EQ(Policy::promptActivities(memoryWith(std::nullopt)), "[]");
    const MemoryWorkActivity bracket("<b>/x</b>", "summary", {uuid(1)});
    const MemoryWorkActivity huge(repeated("题", 90), repeated("长", 420), {uuid(2)});
    const MemoryWorkActivity small("small", "s", {uuid(3)});
    const auto memory = memoryWith(std::vector<MemoryWorkActivity>{bracket, huge, huge, huge, huge, small});
    const auto text = Policy::promptActivities(memory);
    const std::string head = "[{\"id\":\"" + bracket.id + "\",\"title\":\"\\u003cb\\u003e\\/x\\u003c\\/b\\u003e\",\"summary\"";
    EXPECT_EQ(text.substr(0, head.size()), head);
    // Each huge entry is about 755 bytes: not all fit, and the small one after them still does.
    const auto entries = Policy::promptEntries(memory);
    ASSERT_LT(entries.size(), 6u);
    EXPECT_EQ(entries[1].summary, repeated("长", 140));
    EXPECT_EQ(entries.back().id, small.id);
    EXPECT_LE(Policy::encodeEntries(entries).size(), 1800u);
}

TEST(WorkActivityPolicyTest, SelectedIDs) {
    const MemoryWorkActivity a("a", "s", {uuid(1)});
    const MemoryWorkActivity b("b", "s", {uuid(2)});
    std::vector<MemoryWorkActivity> list{a, b};
    for (int i = 0; i < 4; ++i) list.push_back(MemoryWorkActivity(repeated("h", 89) + std::to_string(i), repeated("长", 400), {uuid(10 + i)}));
    const auto memory = memoryWith(list);
    const auto shown = Policy::promptEntries(memory);
    ASSERT_LT(shown.size(), list.size());
    const std::string hiddenID = list.back().id;

    WorkActivitySelection selection;
    selection.values[MemoryPromptBuilder::lowercaseUUID(memory.id())] = {b.id, "unknown", a.id, hiddenID};
    EXPECT_EQ(Policy::selectedIDs(selection, memory, std::nullopt),
              (std::vector<std::string>{std::min(a.id, b.id), std::max(a.id, b.id)}));
    selection.values.begin()->second = {};
    EXPECT_EQ(Policy::selectedIDs(selection, memory, std::nullopt), std::vector<std::string>{});

    ActiveWorkEvidence previous;
    previous.memoryID = memory.id();
    previous.activityIDs = std::vector<std::string>{hiddenID, "gone"};
    EXPECT_EQ(Policy::selectedIDs(std::nullopt, memory, previous), std::vector<std::string>{hiddenID});
    EXPECT_EQ(Policy::selectedIDs(WorkActivitySelection{}, memory, std::nullopt), std::vector<std::string>{});
    EXPECT_EQ(Policy::selectedIDs(selection, memoryWith(std::nullopt), previous), std::nullopt);
}

TEST(WorkActivityPolicyTest, SelectionDecodesLeniently) {
    EXPECT_EQ(json::decodeValue<WorkActivitySelection>(Json::parse(R"({"m":["a","b"]})"), "x").values.at("m"),
              (std::vector<std::string>{"a", "b"}));
    for (const char* bad : {R"("text")", R"(["a"])", R"({"m":"a"})", R"({"m":[1]})"})
        EXPECT_TRUE(json::decodeValue<WorkActivitySelection>(Json::parse(bad), "x").values.empty()) << bad;
}

TEST(WorkActivityPolicyTest, MergeEvidence) {
    auto evidence = [](int memory, std::optional<std::vector<std::string>> ids, std::vector<std::string> paths = {}) {
        ActiveWorkEvidence e;
        e.memoryID = uuid(memory);
        e.title = "t" + std::to_string(memory);
        e.activityIDs = std::move(ids);
        e.sourceSegmentPaths = std::move(paths);
        return e;
    };
    const auto merged = Policy::mergeEvidence({evidence(1, std::vector<std::string>{"b"}, {"p", "q", "p"}),
                                               evidence(2, std::nullopt), evidence(1, std::nullopt),
                                               evidence(1, std::vector<std::string>{"a"})});
    ASSERT_EQ(merged.size(), 2u);
    EXPECT_EQ(merged[0].activityIDs, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(merged[0].sourceSegmentPaths, (std::vector<std::string>{"p", "q"}));
    EXPECT_EQ(merged[1].memoryID, uuid(2));
    const auto absent = Policy::mergeEvidence({evidence(3, std::nullopt, {"x", "x"}), evidence(3, std::nullopt)});
    ASSERT_EQ(absent.size(), 1u);
    EXPECT_EQ(absent[0], evidence(3, std::nullopt, {"x", "x"}));
}

TEST(WorkActivityPolicyTest, ReferenceCoding) {
    const WorkActivityReference r(uuid(1), "abc");
    Json j;
    to_json(j, r);
    EXPECT_EQ(encodeCompact(j), R"({"activityID":"abc","memoryID":"00000000-0000-4000-8000-000000000001"})");
    EXPECT_EQ(json::decodeValue<WorkActivityReference>(j, "r"), r);
    EXPECT_EQ(std::hash<WorkActivityReference>{}(r), std::hash<WorkActivityReference>{}(WorkActivityReference(uuid(1), "abc")));
}

}  // namespace
}  // namespace quenby
