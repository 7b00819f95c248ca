// libFuzzer target over the active-work reply parser. The input is the
// agent's reply text; the first byte chooses the incremental rules and the
// user's decisions. A parse either throws ActiveWorkInferenceError or returns
// a snapshot that the store can write and read back; anything else (another
// exception, a sanitizer report, an abort) is a finding.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string_view>

#include "QuenbyCore/activework/reply/ActiveWorkResponseParser.h"
#include "tests/QuenbyCore/activework/reply/ReplyWorld.h"

namespace {

using namespace quenby;
using namespace quenby::testing;

// The reply tests' world, with what a stored snapshot and the user may add:
// a repeated key, a previous card, evidence left open last time, the user's
// marks and a status correction.
ActiveWorkResponseParser::Inputs world(uint8_t mode) {
    ActiveWorkResponseParser::Inputs in = worldInputs((mode & 1) != 0);
    in.memories.push_back(worldMemory(*Uuid::parse("55555555-5555-4555-8555-555555555555"), "2026-03-02T09:50:00Z",
                                      "2026-03-02T09:58:00Z", {"org.gnome.TextEditor"},
                                      "- 王经理退回周报，第二节数据再次出现错误，需要重新处理。"));
    in.memoryResourcePaths[in.memories.back().id()] = "/memories/m5.md";
    in.suppliedPrompt = worldPrompt(in.memories);
    if (in.inferenceContext) in.inferenceContext->includesWorkActivities = (mode & 2) != 0;

    ActiveWorkSnapshot& previous = *in.previousSnapshot;
    ActiveWorkItem duplicate = previous.workItems.front();
    duplicate.id = *Uuid::parse("eeeeeeee-0000-4000-8000-0000000000ff");
    previous.workItems.push_back(duplicate);
    previous.suggestion = AmbrelSuggestion::make(*Uuid::parse("cccccccc-0000-4000-8000-000000000001"),
                                                 utc("2026-03-02T08:00:00Z"), AmbrelSuggestionKind::nextStep,
                                                 "补完周报图表", "先打开周报第二节补上图表。", "缺图表。",
                                                 {previous.workItems.front().id}, {kM1});
    ActiveWorkInferenceCoverage coverage;
    coverage.unresolvedByKey["weekly-report"] = {kM2};
    previous.inferenceCoverage = coverage;
    if (mode & 4) {
        ActiveWorkItemDisposition d;
        d.stableKey = "weekly-report";
        d.itemID = previous.workItems.front().id;
        d.title = previous.workItems.front().title;
        d.kind = (mode & 8) ? ActiveWorkItemDispositionKind::notAnItem : ActiveWorkItemDispositionKind::completed;
        d.createdAt = utc("2026-03-02T09:10:00Z");
        d.evidenceCutoffAt = utc("2026-03-02T09:10:00Z");
        in.dispositions["weekly-report"] = d;
    }
    if (mode & 16) in.completionProtectionCutoffs["weekly-report"] = utc("2026-03-02T09:50:00Z");
    return in;
}

void check(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const uint8_t mode = size > 0 ? data[0] : 0;
    const std::string_view reply(reinterpret_cast<const char*>(data) + (size > 0 ? 1 : 0), size > 0 ? size - 1 : 0);
    static const ActiveWorkResponseParser::Inputs worlds[32] = {
        world(0),  world(1),  world(2),  world(3),  world(4),  world(5),  world(6),  world(7),
        world(8),  world(9),  world(10), world(11), world(12), world(13), world(14), world(15),
        world(16), world(17), world(18), world(19), world(20), world(21), world(22), world(23),
        world(24), world(25), world(26), world(27), world(28), world(29), world(30), world(31)};
    try {
        const ActiveWorkInferenceResult result = ActiveWorkResponseParser::parseResult(reply, worlds[mode % 32]);
        std::set<std::string> keys;
        for (const ActiveWorkItem& item : result.snapshot.workItems) {
            check(keys.insert(item.stableKey).second);
            check(item.status != ActiveWorkItemStatus::toResume && item.status != ActiveWorkItemStatus::paused);
            check(item.confidence >= 0 && item.confidence <= 1);
        }
        // Whatever the reply said, the result must be storable as it stands.
        check(decodeActiveWorkFile(encodeActiveWorkFile(result.snapshot)) == result.snapshot);
    } catch (const ActiveWorkInferenceError&) {
    }
    return 0;
}
