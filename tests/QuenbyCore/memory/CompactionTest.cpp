#include <gtest/gtest.h>

#include "EvidenceTestSupport.h"
#include "QuenbyCore/memory/evidence/MemoryActivityTextSharing.h"
#include "QuenbyCore/memory/prompts/MemoryPromptInputCompaction.h"

namespace quenby {
namespace {

using namespace evidence_testing;

const std::string kHead =
    "Instructions.\nEach source_event_ids entry is a UUID copied from an ACTIVITY record id.\n"
    "Only cite literal event `id` values present in the current ACTIVITY block.\n";
const std::string kTail = "\nEND_UNTRUSTED_ACTIVITY\nReturn JSON.";

std::string promptWith(const std::vector<std::string>& lines, const std::string& head = kHead) {
    std::string body;
    for (const auto& l : lines) body += (body.empty() ? "" : "\n") + l;
    return head + "BEGIN_UNTRUSTED_ACTIVITY\n" + body + kTail;
}

std::string line(int n, const std::string& extra = "") {
    return R"({"app":"Mail","ax_coverage_sequence":"3","ax_coverage_session":"aaaaaaaa-0000-4000-8000-000000000000",)"
           R"("ax_remaining_frontier":"0","ax_total_visited_nodes":"9","ax_visited_nodes":"9","id":")" +
           MemoryPromptBuilder::lowercaseUUID(uuid(n)) + "\"" + extra + R"(,"kind":"mouse.click"})";
}

TEST(CompactionTest, ShortReferencesAndDroppedTelemetry) {
    const auto prompt = promptWith({line(1, R"(,"ax_coverage_complete":"true","ax_cutoff_reason":"complete")"),
                                    line(2, R"(,"ax_coverage_complete":"false","ax_cutoff_reason":"time_quantum")"),
                                    line(1, R"(,"diagnostic":"AX trigger: focus")"),
                                    line(3, R"(,"diagnostic":"ax trigger: focus")")});
    const auto candidate = MemoryPromptInputCompaction::prepare(prompt, false);
    ASSERT_TRUE(candidate);
    EXPECT_EQ(candidate->prompt,
              "Instructions.\nEach source_event_ids entry is a short ref copied from an ACTIVITY record id.\n"
              "Only cite literal short event `id` values present in the current ACTIVITY block.\n"
              "BEGIN_UNTRUSTED_ACTIVITY\n"
              R"({"app":"Mail","id":"r1","kind":"mouse.click"})"
              "\n"
              R"({"app":"Mail","ax_coverage_complete":"false","ax_cutoff_reason":"time_quantum","id":"r2","kind":"mouse.click"})"
              "\n"
              R"({"app":"Mail","id":"r1","kind":"mouse.click"})"
              "\n"
              R"({"app":"Mail","diagnostic":"ax trigger: focus","id":"r3","kind":"mouse.click"})" +
                  kTail);
    EXPECT_EQ(candidate->sourceRefToEventID,
              (std::map<std::string, Uuid>{{"r1", uuid(1)}, {"r2", uuid(2)}, {"r3", uuid(3)}}));
    EXPECT_EQ(candidate->allowedEventIDs(), (std::set<Uuid>{uuid(1), uuid(2), uuid(3)}));
}

TEST(CompactionTest, NoCandidate) {
    const std::vector<std::string> good{line(1), line(2)};
    ASSERT_TRUE(MemoryPromptInputCompaction::prepare(promptWith(good), false));
    const std::string cases[] = {
        promptWith({}),
        promptWith({line(1), R"({"id":"not-a-uuid"})"}),
        promptWith({line(1), R"({"id":")" + uuid(2).string() + R"(","n":1})"}),
        promptWith({line(1), "[1]"}),
        promptWith({line(1), "{broken"}),
        promptWith(good, "Only cite literal event `id` values present in the current ACTIVITY\n"),
        promptWith(good, "UUID copied from an ACTIVITY record id\n"),
        kHead + "BEGIN_UNTRUSTED_ACTIVITY\n" + line(1),                    // no end marker
        kHead + "\nEND_UNTRUSTED_ACTIVITY\nBEGIN_UNTRUSTED_ACTIVITY\n" + line(1),  // end before begin
        // Nothing to shorten: the rewritten head is longer than what the records save.
        promptWith({R"({"kind":"mouse.click"})"}),
    };
    for (const auto& p : cases) EXPECT_FALSE(MemoryPromptInputCompaction::prepare(p, false)) << p;
}

TEST(CompactionTest, SharesRepeatedTextsWhenAsked) {
    const std::string big = repeated("重复的编辑内容 ", 150);
    std::vector<std::string> lines;
    for (int i = 1; i <= 6; ++i)
        lines.push_back(R"({"editor_value":")" + big + R"(","id":")" + uuid(i).string() + R"(","kind":"keyboard.input"})");
    const auto literal = MemoryPromptInputCompaction::prepare(promptWith(lines), false);
    const auto shared = MemoryPromptInputCompaction::prepare(promptWith(lines), true);
    ASSERT_TRUE(literal && shared);
    EXPECT_LT(shared->prompt.size(), literal->prompt.size());
    const std::string prefix = MemoryActivityTextSharing::formatExplanation() + "\n\nBEGIN_UNTRUSTED_ACTIVITY\n";
    EXPECT_NE(shared->prompt.find(prefix), std::string::npos);
    EXPECT_EQ(literal->prompt.find(MemoryActivityTextSharing::formatExplanation()), std::string::npos);
}

TEST(CompactionTest, RestoresCitedReferences) {
    const auto candidate = MemoryPromptInputCompaction::prepare(promptWith({line(1), line(2)}), false);
    ASSERT_TRUE(candidate);
    EXPECT_EQ(candidate->restoringSourceIDs(
                  R"({"title":"a/b","work_activities":[{"title":"t","source_event_ids":["r2","r1"]}]})"),
              R"({"title":"a\/b","work_activities":[{"source_event_ids":["00000000-0000-4000-8000-000000000002","00000000-0000-4000-8000-000000000001"],"title":"t"}]})");
    EXPECT_EQ(candidate->restoringSourceIDs(R"({"work_activities":"none","b":1})"),
              R"({"b":1,"work_activities":"none"})");
    for (const char* reply : {R"({"work_activities":[{"source_event_ids":["r7"]}]})",
                              R"({"work_activities":[{"source_event_ids":["r1"]},{}]})",
                              R"({"work_activities":[{"source_event_ids":"r1"}]})",
                              R"({"work_activities":[{"source_event_ids":[1]}]})", "[1]", "not json"})
        EXPECT_EQ(candidate->restoringSourceIDs(reply), std::nullopt) << reply;
    MemoryPromptInputCompaction::Candidate empty;
    EXPECT_EQ(empty.restoringSourceIDs(R"({"work_activities":[{"source_event_ids":["r1"]}]})"), std::nullopt);
}

}  // namespace
}  // namespace quenby
