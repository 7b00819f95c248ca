#pragma once

// Scripted collaborators for the memory worker and history tests: a work gate,
// a local agent and a cloud service that answer from a script, and markers.

#include <deque>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "EvidenceTestSupport.h"
#include "QuenbyCore/agents/AgentBindingSettingsStore.h"
#include "QuenbyCore/agents/CloudModelProvider.h"
#include "QuenbyCore/agents/LocalAgentError.h"
#include "QuenbyCore/agents/LocalAgentProvider.h"
#include "QuenbyCore/foundation/Clock.h"
#include "QuenbyCore/memory/questions/HistorySegmentStore.h"
#include "QuenbyCore/memory/store/MemoryStore.h"
#include "QuenbyCore/memory/prompts/MemoryStructuredReply.h"
#include "QuenbyCore/memory/worker/MemoryWorkPolicy.h"
#include "QuenbyCore/markers/WorkMarkerSource.h"
#include "support/TempDir.h"

namespace quenby::worker_testing {

inline const std::string kValidReply =
    R"({"title":"Release notes","description":"Edited notes.","applications":["com.reply.app"],)"
    R"("suggestion":{"type":"skill","name":"notes","description":"Reuse"},"body":"## Memory summary\nEdited."})";

struct OpenGate final : MemoryWorkPolicy {
    mutable std::vector<std::string> requests;
    void check(std::stop_token) const override {}
    void checkBeforeRequest(std::string_view label, const std::optional<std::string>& agentID,
                            std::stop_token) const override {
        requests.push_back(std::string(label) + ":" + agentID.value_or(""));
    }
};

// The configuration of the fake agent "fake" the scripted agents answer as.
inline LocalAgentConfiguration fakeAgentConfiguration() {
    LocalAgentConfiguration c;
    c.id = "fake";
    c.kind = LocalAgentKind::customCLI;
    c.displayName = "Fake";
    c.executablePath = "/bin/true";
    return c;
}

// Answers each prompt with the next scripted reply; "!timeout" throws a time-out.
class ScriptedAgent final : public LocalAgentProvider {
public:
    explicit ScriptedAgent(std::deque<std::string> replies)
        : configuration_(fakeAgentConfiguration()), replies_(std::move(replies)) {}
    const LocalAgentConfiguration& configuration() const override { return configuration_; }
    LocalAgentProbeResult probe(std::stop_token) const override { return {true, "ok"}; }
    LocalAgentResponse complete(const std::string& prompt, std::stop_token) const override {
        prompts.push_back(prompt);
        if (replies_.empty()) throw std::runtime_error("no scripted reply");
        std::string reply = replies_.front();
        replies_.pop_front();
        if (reply == "!timeout") throw LocalAgentError::timedOut(10800);
        return {reply, 0.1, configuration_.id, std::nullopt};
    }
    mutable std::vector<std::string> prompts;

private:
    LocalAgentConfiguration configuration_;
    mutable std::deque<std::string> replies_;
};

// A cloud service in cloud mode whose model jobs answer from a script.
class ScriptedCloud final : public CloudModelAccount, public std::enable_shared_from_this<ScriptedCloud> {
public:
    std::shared_ptr<CloudAuthorizationGuard> guard = std::make_shared<CloudAuthorizationGuard>();
    ModelExecutionMode mode = ModelExecutionMode::cloud;
    std::deque<std::function<std::string(const ModelRequest&)>> jobs;
    std::vector<ModelRequest> submitted;
    std::vector<std::pair<std::string, bool>> acknowledged;

    bool isCloudSelected() override { return mode == ModelExecutionMode::cloud; }
    void refreshAccount(std::stop_token) override {
        if (!guard->identity()) guard->adopt("cloud:user-1");
    }
    CloudBinding binding(bool) override {
        return CloudBinding{"u1", "d1", "w1", "consent-1",
                            ModelCommitAuthorization{guard, guard->generation(), *guard->identity(), std::nullopt},
                            1 << 20};
    }
    ModelExecutionResult complete(const ModelRequest& request, const CloudBinding& binding,
                                  std::stop_token) override {
        submitted.push_back(request);
        auto job = jobs.front();
        jobs.pop_front();
        ModelExecutionResult result;
        result.response = LocalAgentResponse{job(request), 1, CloudModelProvider::kProviderLabel, std::nullopt};
        result.authorization = binding.authorization;
        result.authorization->resultKey = "key-" + std::to_string(submitted.size());
        result.cloud = shared_from_this();
        result.ticket = CloudResultTicket{*result.authorization->resultKey, "job", binding};
        return result;
    }
    void cancel(const ModelRequest&, const CloudBinding&) noexcept override {}
    void acknowledge(const CloudResultTicket& ticket, bool applied) noexcept override {
        acknowledged.emplace_back(ticket.key, applied);
    }
};

struct Markers final : WorkMarkerSource {
    std::vector<WorkMarker> markers;
    bool fails = false;
    std::vector<WorkMarker> loadAll() const override {
        if (fails) throw std::runtime_error("unreadable marker");
        return markers;
    }
};

inline AgentBindingSettings agentSettings() {
    AgentBindingSettings s;
    s.allowObservedContent = true;
    s.selectedAgentID = "fake";
    s.agents = {fakeAgentConfiguration()};
    return s;
}

// Temporary data root with an event store, a memory store and settings.
struct DataRoot {
    quenby::testing::TempDir dir;
    quenby::testing::ScopedEnv data{"XDG_DATA_HOME", (dir / "xdg").string()};
    ManualClock clock{evidence_testing::at(86400)};
    std::unique_ptr<SegmentStore> segments = makeHistorySegmentStore(dir / "event-stream", 600, clock);
    MemoryStore memories{dir / "memories"};
    AgentBindingSettingsStore settings{dir.path()};

    // One editor event at `seconds` after the fixture's origin.
    HistoryEvent record(int n, double seconds, const std::string& bundle = "org.gnome.TextEditor") {
        auto e = evidence_testing::event(n, seconds, HistoryEventKind::selectionChanged);
        e.application = evidence_testing::app("Editor", bundle);
        e.window = evidence_testing::window("notes.md");
        e.selection = SelectionContext{};
        e.selection->selectedText = "selected text " + std::to_string(n);
        segments->append(e);
        return e;
    }
};

// A ten-minute memory of the fake agent about the weekly report, ending at
// `endedAt`, its record lines after "## 记录".
inline MemoryResource weeklyReportMemory(const std::string& markdown, Timestamp endedAt, Uuid id = Uuid::random()) {
    MemoryResource::Fields f;
    f.id = id;
    f.windowEndedAt = endedAt;
    f.windowStartedAt = endedAt.addingSeconds(-600);
    f.createdAt = endedAt;
    f.providerID = "fake";
    f.eventCount = 3;
    f.title = "整理周报";
    f.description = "周报";
    f.applications = {"org.gnome.TextEditor"};
    f.markdown = "## 记录\n- " + markdown;
    return MemoryResource(std::move(f));
}

inline MemoryWindow tenMinutes(double startSeconds) {
    return {MemoryGranularity::tenMinutes, evidence_testing::at(startSeconds), evidence_testing::at(startSeconds + 600)};
}

}  // namespace quenby::worker_testing
