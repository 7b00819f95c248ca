#pragma once

// The shared world the reply fixtures are written against: four supplied
// memories of one morning (M1 newest; M2 seen only on a screen locker; M4
// without a resource file), the earlier memory M0 that only the previous
// snapshot cites, and a previous snapshot of three items: "weekly-report"
// (active an hour ago), "stale-item" (49 hours ago) and "recent-item" (47
// hours ago, paused). The reply fuzzer runs in the same world.

#include <map>
#include <string>
#include <vector>

#include "QuenbyCore/activework/reply/ActiveWorkResponseParser.h"
#include "QuenbyCore/foundation/Json.h"

namespace quenby::testing {

inline const Uuid kM0 = *Uuid::parse("00000000-0000-4000-8000-000000000001");
inline const Uuid kM1 = *Uuid::parse("11111111-1111-4111-8111-111111111111");
inline const Uuid kM2 = *Uuid::parse("22222222-2222-4222-8222-222222222222");
inline const Uuid kM3 = *Uuid::parse("33333333-3333-4333-8333-333333333333");
inline const Uuid kM4 = *Uuid::parse("44444444-4444-4444-8444-444444444444");
inline const char* const kObservedEvent = "aaaaaaaa-aaaa-4aaa-8aaa-aaaaaaaaaaaa";

inline Timestamp utc(const char* text) { return *parseISO8601(text); }
inline Timestamp generatedAt() { return utc("2026-03-02T10:00:00Z"); }

inline MemoryResource worldMemory(const Uuid& id, const char* start, const char* end,
                                  std::vector<std::string> applications, std::string markdown) {
    MemoryResource::Fields f;
    f.id = id;
    f.createdAt = utc(end);
    f.windowStartedAt = utc(start);
    f.windowEndedAt = utc(end);
    f.providerID = "local";
    f.eventCount = 3;
    f.title = "上午的工作";
    f.description = "整理周报";
    f.applications = std::move(applications);
    f.markdown = std::move(markdown);
    return MemoryResource(std::move(f));
}

inline std::vector<MemoryResource> worldMemories() {
    return {
        worldMemory(kM1, "2026-03-02T09:40:00Z", "2026-03-02T09:50:00Z", {"org.gnome.TextEditor"},
                    "- 正在整理第三季度销售数据，准备周报图表。\n- 周报初稿已完成并已发送给王经理确认。"),
        worldMemory(kM2, "2026-03-02T09:30:00Z", "2026-03-02T09:40:00Z", {"xscreensaver"},
                    "- 在锁屏界面前继续思考周报第二节的图表说明。"),
        worldMemory(kM3, "2026-03-02T09:20:00Z", "2026-03-02T09:30:00Z", {"org.gnome.TextEditor"},
                    "- 继续修改周报第二节的图表说明文字。"),
        worldMemory(kM4, "2026-03-02T09:10:00Z", "2026-03-02T09:20:00Z", {"org.gnome.Calculator"},
                    "- 预算表还没有开始。"),
    };
}

// The prompt as sent: one element per memory, as the prompt builder writes them.
inline std::string worldPrompt(const std::vector<MemoryResource>& memories) {
    std::string prompt = "Active work.\n";
    for (const MemoryResource& m : memories)
        prompt += "<memory id=\"" + m.id().string() + "\" granularity=\"10 minutes\">\n" + m.markdown() +
                  "\n</memory>\n";
    return prompt;
}

inline ActiveWorkItem previousItem(const char* id, std::string key, std::string title, ActiveWorkItemStatus status,
                                   Timestamp activity, double confidence) {
    ActiveWorkItem i;
    i.id = *Uuid::parse(id);
    i.stableKey = std::move(key);
    i.title = std::move(title);
    i.status = status;
    i.currentMilestone = "整理销售数据";
    i.lastMeaningfulActivityAt = activity;
    i.confidence = confidence;
    return i;
}

inline ActiveWorkSnapshot worldPrevious() {
    ActiveWorkItem weekly = previousItem("eeeeeeee-0000-4000-8000-000000000001", "weekly-report", "第三季度周报", ActiveWorkItemStatus::progressing,
                                         utc("2026-03-02T09:00:00Z"), 0.8);
    weekly.evidence = {ActiveWorkEvidence::make(kM0, "/memories/m0.md", utc("2026-03-02T08:50:00Z"),
                                                utc("2026-03-02T09:00:00Z"), "更早", "周报开始", {}, 2)};
    ActiveWorkOrganizationProposal proposal;
    proposal.action = ActiveWorkOrganizationProposalAction::shelve;
    proposal.basis = ActiveWorkOrganizationProposalBasis::deprioritized;
    proposal.reason = "新的计划把周报排到下周";
    proposal.confidence = 0.7;
    proposal.proof = {kM0, "周报开始", utc("2026-03-02T08:50:00Z"), utc("2026-03-02T09:00:00Z")};
    weekly.organizationProposal = proposal;
    ActiveWorkItem stale = previousItem("eeeeeeee-0000-4000-8000-000000000002", "stale-item", "旧的报销单", ActiveWorkItemStatus::progressing,
                                        generatedAt().addingSeconds(-49 * 3600), 0.6);
    ActiveWorkItem recent = previousItem("eeeeeeee-0000-4000-8000-000000000003", "recent-item", "合同审阅", ActiveWorkItemStatus::paused,
                                         generatedAt().addingSeconds(-47 * 3600), 0.7);
    return ActiveWorkSnapshot::make(ActiveWorkSnapshot::currentSchemaVersion, utc("2026-03-02T09:05:00Z"), "local",
                                    {kM0}, utc("2026-03-02T09:00:00Z"), {weekly, stale, recent});
}

inline ActiveWorkInferenceContext worldContext() {
    ActiveWorkInferenceContext context;
    context.observations = {LatestObservationRecord{
        {kObservedEvent}, "legacy_event_excerpt", {{"time", "2026-03-02T09:59:00Z"}, {"window_title", "周报.odt"}}}};
    context.cutoff = generatedAt();
    return context;
}

// The world's inputs; `withPrevious`/`withMemories` take parts away.
inline ActiveWorkResponseParser::Inputs worldInputs(bool withContext = false, bool withPrevious = true,
                                                    bool withMemories = true) {
    ActiveWorkResponseParser::Inputs in;
    if (withMemories) {
        in.memories = worldMemories();
        for (const MemoryResource& m : in.memories)
            if (m.id() != kM4) in.memoryResourcePaths[m.id()] = "/memories/" + m.id().string() + ".md";
        in.suppliedPrompt = worldPrompt(in.memories);
    }
    if (withPrevious) in.previousSnapshot = worldPrevious();
    in.providerID = "local-agent";
    if (withContext) in.inferenceContext = worldContext();
    in.generatedAt = generatedAt();
    in.segmentsFolder = "/nonexistent/segments";
    return in;
}

}  // namespace quenby::testing
