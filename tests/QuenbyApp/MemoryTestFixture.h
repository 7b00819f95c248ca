#pragma once

// The model with a ready local agent and content sharing on, at
// 2024-05-01 10:05:30 UTC, over the scripted memory engine.

#include <sstream>

#include "AppModelTestSupport.h"

namespace quenby::app::model_testing {

struct MemoryFixture : AppModelFixture {
    static constexpr int64_t kDay = 1714521600;              // 2024-05-01 00:00:00 UTC
    static constexpr int64_t kEight = kDay + 8 * 3600;       // 08:00
    static constexpr int64_t kNow = kDay + 10 * 3600 + 330;  // 10:05:30

    static Timestamp at(int64_t seconds) { return Timestamp::fromWholeUnixSeconds(seconds); }
    static MemoryWindow ten(int64_t start) { return {MemoryGranularity::tenMinutes, at(start), at(start + 600)}; }
    static MemoryWindow six(int64_t start) { return {MemoryGranularity::sixHours, at(start), at(start + 21600)}; }

    void SetUp() override { clock.set(at(kNow)); }

    AgentBindingSettings readySettings() {
        AgentBindingSettings saved;
        saved.agents = {agent("a", clock.now())};
        saved.selectedAgentID = "a";
        saved.allowObservedContent = true;
        return saved;
    }
    // Builds the model and runs its start-up task, whose last step is one pass.
    void buildReady(std::optional<AgentBindingSettings> settings = std::nullopt) {
        const AgentBindingSettings saved = settings ? *settings : readySettings();
        saveAgents(saved);
        toolkit.agents = saved.agents;
        build();
        run();
    }
    // Starts a case of a table afresh: no model, no issues, an empty script.
    void reset() {
        run();
        model.reset();
        run();
        journal.clear();
        std::filesystem::remove_all(dir / "diagnostics");
        clock.set(at(kNow));
        withCloud = false;
        cloud.snap = {};
        memory.missing.clear();
        memory.missingError = nullptr;
        memory.stale.clear();
        memory.staleError = nullptr;
        memory.failures.clear();
        memory.sixHourHasChildren = false;
        memory.stored.clear();
        memory.loadError = nullptr;
        memory.beforeSummary = nullptr;
        memory.standing.clear();
        memory.summarized.clear();
        memory.forced.clear();
        memory.policies.clear();
        memory.saves.clear();
    }
    MemoryController& controller() { return *model->memory(); }
    std::vector<AmbrelDiagnosticIssue> issues() {
        std::vector<AmbrelDiagnosticIssue> out;
        const auto text = readFileIfExists(dir / "diagnostics" / "runtime-issues.jsonl");
        if (!text) return out;
        std::istringstream lines(*text);
        for (std::string line; std::getline(lines, line);)
            if (!line.empty()) out.push_back(decodeJSON<AmbrelDiagnosticIssue>(line));
        return out;
    }
    // The memory engine calls from the first pass on, in order.
    Journal memoryCalls() const {
        Journal calls;
        for (const auto& entry : journal)
            if (entry.rfind("memory.", 0) == 0 && (!calls.empty() || entry == "memory.missing"))
                calls.push_back(entry);
        return calls;
    }
};

}  // namespace quenby::app::model_testing
