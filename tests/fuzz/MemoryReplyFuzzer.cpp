// libFuzzer target over the memory reply parser. The input is an agent's
// reply; the first byte says whether the prompt cited events by short
// handles or by identifiers. A structured reply, written again as the reply
// contract's JSON object (identifiers for the cited events), must parse to
// the same memory; any reply gives valid UTF-8 text.

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "QuenbyCore/memory/prompts/MemoryResponseParser.h"
#include "tests/fuzz/FuzzRoundTrip.h"

namespace {

using namespace quenby;
using fuzz::check;

const std::map<std::string, Uuid>& handles() {
    static const std::map<std::string, Uuid> map = {
        {"E1", *Uuid::parse("11111111-1111-4111-8111-111111111111")},
        {"E2", *Uuid::parse("22222222-2222-4222-8222-222222222222")},
        {"K1", *Uuid::parse("33333333-3333-4333-8333-333333333333")},
    };
    return map;
}

Json ids(const std::vector<Uuid>& list) {
    Json out = Json::array();
    for (const Uuid& id : list) out.push_back(json::encodeValue(id));
    return out;
}

Json contract(const ParsedMemoryResponse& parsed) {
    Json reply = {{"title", *parsed.title},
                  {"description", *parsed.description},
                  {"body", parsed.body},
                  {"applications", parsed.applications}};
    if (parsed.suggestion) reply["suggestion"] = *parsed.suggestion;
    Json activities = Json::array();
    for (const auto& a : parsed.workActivities)
        activities.push_back({{"title", a.title}, {"summary", a.summary}, {"source_event_ids", ids(a.sourceEventIDs)}});
    reply["work_activities"] = std::move(activities);
    Json markers = Json::array();
    for (const auto& m : parsed.markerContexts)
        markers.push_back(
            {{"marker_id", m.reference}, {"observation", m.observation}, {"source_event_ids", ids(m.sourceEventIDs)}});
    reply["marker_contexts"] = std::move(markers);
    return reply;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const fuzz::Input in = fuzz::split(data, size);
    static const std::map<std::string, Uuid> none;
    const std::vector<std::string> fallback = {"org.gnome.TextEditor"};
    const ParsedMemoryResponse parsed = MemoryResponseParser::parse(in.text, fallback, in.mode & 1 ? handles() : none);
    check(text::isValidUTF8(parsed.body));
    if (!parsed.isStructured) return 0;
    check(parsed.title && parsed.description && !parsed.body.empty() && !parsed.applications.empty());
    check(parsed.workActivities.size() <= MemoryResponseParser::maximumListElements);
    check(parsed.markerContexts.size() <= MemoryResponseParser::maximumListElements);
    const ParsedMemoryResponse again = MemoryResponseParser::parse(encodeCompact(contract(parsed)), fallback, none);
    check(again == parsed);
    return 0;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const std::string reply =
        "```json\n{\"title\":\" 写周报 \",\"description\":\"整理数据\",\"body\":\"- 完成第二节\\n\",\"applications\":"
        "[\"org.gnome.TextEditor\",\"\"],\"suggestion\":{\"type\":\"next\",\"name\":\"n\",\"description\":\"d\"},"
        "\"work_activities\":[{\"title\":\"t\",\"summary\":\"s\",\"source_event_ids\":[\"E1\"]}],"
        "\"marker_contexts\":[{\"marker_id\":\"K1\",\"observation\":\" o \",\"source_event_ids\":[\"E2\"]}],}\n```";
    std::string byIdentifiers = reply;
    for (const auto& [handle, id] : handles()) {
        const std::string quoted = "\"" + handle + "\"]";
        if (auto at = byIdentifiers.find(quoted); at != std::string::npos)
            byIdentifiers.replace(at, quoted.size(), "\"" + id.string() + "\"]");
    }
    fuzz::writeSeedsIfAsked({
        {1, reply},
        {0, byIdentifiers},
        {0, "Just a body, \"with\" quotes {not json"},
        {0, "\"{\\\"title\\\":\\\"t\\\",\\\"description\\\":\\\"d\\\",\\\"body\\\":\\\"b\\\"}\""},
    });
    return 0;
}
