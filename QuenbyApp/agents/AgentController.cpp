#include "QuenbyApp/agents/AgentController.h"

#include <cstdio>
#include <exception>
#include <memory>

#include "QuenbyApp/common/AmbrelLog.h"
#include "QuenbyCore/agents/AgentAutomaticRecoveryPolicy.h"
#include "QuenbyCore/agents/LocalAgentAuthentication.h"
#include "QuenbyCore/agents/LocalAgentDiscovery.h"

namespace quenby::app {

using Impact = AmbrelDiagnosticIssue::Impact;

AgentController::AgentController(AgentControllerHost& host, AgentBindingSettingsStore& store,
                                 const AgentToolkit& toolkit, AmbrelRuntime& runtime, CloudAccountAccess* cloud,
                                 SettingsSaveChain& saves, Scheduler& main, BackgroundJobs& jobs)
    : host_(host),
      store_(store),
      toolkit_(toolkit),
      runtime_(runtime),
      cloud_(cloud),
      saves_(saves),
      main_(main),
      jobs_(jobs, main, "agent") {}

AgentController::~AgentController() {
    jobs_.retire();
    stopAgentJob();
}

template <class R>
void AgentController::offMain(const char* name, std::function<R(std::stop_token)> work,
                              std::function<void(JobOutcome<R>)> then) {
    jobs_.run<R>(name, std::move(work), std::move(then), agentJobStop_.get_token());
}

void AgentController::stopAgentJob() {
    agentJobStop_.request_stop();
    agentJobStop_ = std::stop_source();  // later jobs run unstopped
}

void AgentController::recordJobFailure(const std::string& description) {
    AmbrelLog::agent().error("Agent job failed: " + privateValue(description));
    host_.recordDiagnosticIssue("agent", kJobFailedSummary, description, Impact::background);
}

// ---- Gates ----

CloudGateState AgentController::cloudState() const {
    if (!cloud_) return {true, {}};
    return {cloud_->hasLoaded(), cloud_->snapshot()};
}

bool AgentController::modelContentAuthorized() const {
    return AgentReadiness::modelContentAuthorized(cloudState(), settings_);
}

bool AgentController::selectedModelConnectionIsReady() const {
    return AgentReadiness::selectedModelConnectionIsReady(cloudState(), settings_, statuses_, now());
}

bool AgentController::selectedAgentConnectionIsReady() const {
    return AgentReadiness::selectedAgentConnectionIsReady(settings_, statuses_, now());
}

std::optional<std::string> AgentController::selectedModelDestinationID() const {
    return AgentReadiness::selectedModelDestinationID(cloudState(), settings_);
}

AgentConnectionStatus AgentController::connectionStatus(const LocalAgentConfiguration& agent) const {
    return AgentReadiness::connectionStatus(agent, statuses_, now());
}

std::optional<std::string> AgentController::agentInteractionLockHint() const {
    return AgentReadiness::agentInteractionLockHint(isAgentWorking_, activeOperationID_, settings_);
}

const LocalAgentConfiguration* AgentController::agent(const std::string& id) const {
    for (const auto& a : settings_.agents)
        if (a.id == id) return &a;
    return nullptr;
}

// ---- Selection and consent ----

void AgentController::setSelectedAgentID(const std::string& id) {
    if (host_.isPreparingForTermination() || isAgentWorking_) return;
    const LocalAgentConfiguration* chosen = agent(id);
    if (!chosen || connectionStatus(*chosen).state != AgentConnectionState::ready) return;
    if (cloud_ && isCloudMode()) {
        cloud_->invalidateForUserAction();
        CloudAccountAccess* cloud = cloud_;
        OwnerGuard::Token alive = jobs_.guard();
        main_.post([cloud, alive] {
            if (OwnerGuard::alive(alive)) cloud->selectMode(ModelExecutionMode::local, [] {});
        });
    }
    if (settings_.selectedAgentID == id) return;
    settings_.selectedAgentID = id;
    changed();
    setAllowObservedContent(false);
}

void AgentController::setAllowObservedContent(bool allowed) {
    if (host_.isPreparingForTermination()) return;
    settings_.allowObservedContent = allowed;
    changed();
    host_.refreshModelAuthorization();
    const bool local = !isCloudMode();
    if (!allowed) {
        if (local) host_.setRuntimeEnabled(false);
        persistAgentSettings();
        host_.configureAutomaticSummaryTimer();
        return;
    }
    persistAgentSettings();
    host_.configureAutomaticSummaryTimer();
    if (local) {
        OwnerGuard::Token alive = jobs_.guard();
        AgentControllerHost* host = &host_;
        main_.post([alive, host] {
            if (OwnerGuard::alive(alive)) host->startAutomaticSummaryPass();
        });
    }
}

void AgentController::loadAgentBindings(Done done) {
    struct Loaded {
        AgentBindingSettings settings;
        std::vector<LocalAgentConfiguration> discovered;
    };
    AgentBindingSettingsStore* store = &store_;
    const AgentToolkit* toolkit = &toolkit_;
    offMain<Loaded>(
        "load agent settings",
        [store, toolkit](std::stop_token) { return Loaded{store->load(), toolkit->discover()}; },
        [this, done](JobOutcome<Loaded> outcome) {
            if (!outcome.value) {
                host_.setErrorMessage(outcome.errorDescription);
                done();
                return;
            }
            const Loaded& loaded = *outcome.value;
            const AgentBindingSettings& saved = loaded.settings;
            settings_ = LocalAgentDiscovery::merge(saved, loaded.discovered);
            settingsLoaded_ = true;
            if (saved.allowObservedContent && settings_.selectedAgentID != saved.selectedAgentID) {
                settings_.allowObservedContent = false;
                if (!isCloudMode()) host_.setRuntimeEnabled(false);
            }
            changed();
            host_.refreshModelAuthorization();
            AgentBindingSettingsStore* store = &store_;
            OwnerGuard::Token alive = jobs_.guard();
            saves_.enqueue(kSettingsFile, [store, copy = settings_] { store->save(copy); },
                           [this, alive, done](const std::optional<std::string>& error) {
                               if (!OwnerGuard::alive(alive)) return;
                               if (error)
                                   host_.setErrorMessage(*error);
                               else
                                   host_.configureAutomaticSummaryTimer();
                               done();
                           });
        });
}

void AgentController::persistAgentSettings() {
    AgentBindingSettings copy = settings_;
    if (host_.isPreparingForTermination()) return;
    AgentBindingSettingsStore* store = &store_;
    OwnerGuard::Token alive = jobs_.guard();
    saves_.enqueue(kSettingsFile, [store, copy = std::move(copy)] { store->save(copy); },
                   [this, alive](const std::optional<std::string>& error) {
                       if (OwnerGuard::alive(alive) && error) host_.setErrorMessage(*error);
                   });
}

void AgentController::updateLastVerifiedAt(std::optional<Timestamp> date, const std::string& id) {
    for (auto& a : settings_.agents) {
        if (a.id == id) {
            a.lastVerifiedAt = date;
            changed();
            return;
        }
    }
}

void AgentController::updateSettings(const std::function<void(AgentBindingSettings&)>& change) {
    change(settings_);
    changed();
}

bool AgentController::beginAgentJob() {
    if (isAgentWorking_) return false;
    isAgentWorking_ = true;
    changed();
    return true;
}

void AgentController::endAgentJob() {
    isAgentWorking_ = false;
    changed();
}

bool AgentController::beginAgentOperation(const std::string& id) {
    if (isAgentWorking_) return false;
    isAgentWorking_ = true;
    activeOperationID_ = id;
    changed();
    return true;
}

void AgentController::endAgentOperation() {
    activeOperationID_.reset();
    isAgentWorking_ = false;
    changed();
}

void AgentController::setAgentOperationMessage(std::optional<std::string> message) {
    operationMessage_ = std::move(message);
    changed();
}

void AgentController::setConnectionStatus(const std::string& id, const AgentConnectionStatus& status) {
    statuses_[id] = status;
    changed();
}

// ---- Inspection ----

void AgentController::rediscover(Done then) {
    const AgentToolkit* toolkit = &toolkit_;
    offMain<std::vector<LocalAgentConfiguration>>(
        "discover agents", [toolkit](std::stop_token) { return toolkit->discover(); },
        [this, then](JobOutcome<std::vector<LocalAgentConfiguration>> discovered) {
            // A failed discovery keeps the agents as they are.
            if (!discovered.value) {
                recordJobFailure(discovered.errorDescription);
                then();
                return;
            }
            // Before the saved settings are loaded there is nothing to merge into: a
            // save now would write empty choices over the user's. The load discovers too.
            if (!settingsLoaded_) {
                then();
                return;
            }
            settings_ = LocalAgentDiscovery::merge(settings_, *discovered.value);
            changed();
            // A failed save here is not reported; the next save writes again.
            AgentBindingSettingsStore* store = &store_;
            saves_.enqueue(kSettingsFile, [store, copy = settings_] { store->save(copy); });
            then();
        });
}

void AgentController::refreshAgentConnections(Done done) {
    if (host_.isPreparingForTermination() || isAgentWorking_) {
        done();
        return;
    }
    isAgentWorking_ = true;
    changed();
    rediscover([this, done] {
        const auto agents = settings_.agents;
        activeOperationID_ = "all";
        for (const auto& a : agents) statuses_[a.id] = AgentConnectionStatus::checking(now());
        changed();
        auto finish = [this, done] {
            operationMessage_ = "已更新 Agent 的安装与登录状态。";
            activeOperationID_.reset();
            isAgentWorking_ = false;
            changed();
            host_.configureAutomaticSummaryTimer();
            done();
        };
        if (agents.empty()) {
            finish();
            return;
        }
        auto remaining = std::make_shared<size_t>(agents.size());
        for (const auto& a : agents) {
            const AgentToolkit* toolkit = &toolkit_;
            const Clock* clock = &main_.clock();
            offMain<AgentConnectionStatus>(
                "inspect agent",
                [toolkit, clock, a](std::stop_token stop) { return toolkit->inspect(a, clock->now(), stop); },
                [this, id = a.id, remaining, finish](JobOutcome<AgentConnectionStatus> status) {
                    applyInspectionOutcome(status, id);
                    if (--*remaining == 0) finish();
                });
        }
    });
}

void AgentController::refreshAgentConnection(const std::string& id, Done done) {
    if (host_.isPreparingForTermination() || isAgentWorking_) {
        done();
        return;
    }
    rediscover([this, id, done] {
        const LocalAgentConfiguration* found = agent(id);
        if (!found || isAgentWorking_) {
            done();
            return;
        }
        isAgentWorking_ = true;
        activeOperationID_ = id;
        statuses_[id] = AgentConnectionStatus::checking(now());
        changed();
        const AgentToolkit* toolkit = &toolkit_;
        const Clock* clock = &main_.clock();
        offMain<AgentConnectionStatus>(
            "inspect agent",
            [toolkit, clock, a = *found](std::stop_token stop) { return toolkit->inspect(a, clock->now(), stop); },
            [this, id, done](JobOutcome<AgentConnectionStatus> inspected) {
                if (const auto applied = applyInspectionOutcome(inspected, id)) {
                    const LocalAgentConfiguration* a = agent(id);
                    operationMessage_ = (a ? a->displayName : id) + ": " + applied->detail;
                }
                activeOperationID_.reset();
                isAgentWorking_ = false;
                changed();
                done();
            });
    });
}

std::optional<AgentConnectionStatus> AgentController::applyInspectionOutcome(
    const JobOutcome<AgentConnectionStatus>& outcome, const std::string& id) {
    if (outcome.stopRequested) {
        // An inspection cut short says nothing about the agent.
        statuses_.erase(id);
        changed();
        return std::nullopt;
    }
    if (!outcome.value) {
        recordJobFailure(outcome.errorDescription);
        return applyInspectedAgentStatus(LocalAgentAuthentication::classifyFailure(outcome.errorDescription, now()), id);
    }
    return applyInspectedAgentStatus(*outcome.value, id);
}

AgentConnectionStatus AgentController::applyInspectedAgentStatus(const AgentConnectionStatus& inspected,
                                                                 const std::string& id) {
    const LocalAgentConfiguration* found = agent(id);
    if (!found) {
        statuses_[id] = inspected;
        changed();
        return inspected;
    }
    if (LocalAgentAuthentication::invalidatesPersistedVerification(inspected.state)) {
        updateLastVerifiedAt(std::nullopt, id);
        persistAgentSettings();
        found = agent(id);
    }
    const AgentConnectionStatus reconciled = LocalAgentAuthentication::reconcileInspection(inspected, *found);
    statuses_[id] = reconciled;
    changed();
    return reconciled;
}

// ---- Connection test and recovery ----

std::string AgentController::connectionTestPrompt() {
    return std::string("This is an Quenby connection test. Do not use tools or read files.\nReply with exactly: ") +
           LocalAgentAuthentication::syntheticMarker;
}

void AgentController::verifyAgent(const std::string& id, bool automaticRecovery, Done done) {
    if (automaticRecovery && !runtime_.allowsAutomaticWork()) {
        done();
        return;
    }
    const LocalAgentConfiguration* found = agent(id);
    if (host_.isPreparingForTermination() || isAgentWorking_ || !found) {
        done();
        return;
    }
    std::optional<Uuid> operation;
    if (automaticRecovery) operation = runtime_.beginOperation(true);
    isAgentWorking_ = true;
    activeOperationID_ = id;
    AmbrelLog::agent().notice("Agent verification started for " + id +
                              "; automatic=" + (automaticRecovery ? "true" : "false"));
    if (!automaticRecovery) host_.setErrorMessage(std::nullopt);
    operationMessage_ = "正在验证 " + found->displayName + " 的连接，完成前其他 Agent 操作会暂时不可用。";
    changed();
    const AgentToolkit* toolkit = &toolkit_;
    offMain<LocalAgentResponse>(
        "connection test",
        [toolkit, a = *found](std::stop_token stop) { return toolkit->complete(a, connectionTestPrompt(), stop); },
        [this, id, automaticRecovery, operation, done](JobOutcome<LocalAgentResponse> outcome) {
            finishVerification(id, automaticRecovery, operation, outcome, done);
        });
}

void AgentController::finishVerification(const std::string& id, bool automaticRecovery,
                                         std::optional<Uuid> operation, const JobOutcome<LocalAgentResponse>& outcome,
                                         Done done) {
    const std::string summary = automaticRecovery ? "Agent 自动恢复失败" : "Agent 连接验证失败";
    const LocalAgentConfiguration* found = agent(id);
    const std::string name = found ? found->displayName : id;
    if (!outcome.value && outcome.stopRequested) {
        // Stopped (the application is quitting): says nothing about the agent.
        AmbrelLog::agent().notice("Agent verification stopped for " + id);
    } else if (outcome.value) {
        const AgentConnectionStatus result = LocalAgentAuthentication::verified(*outcome.value, now());
        statuses_[id] = result;
        operationMessage_ = name + ": " + result.detail;
        if (result.state == AgentConnectionState::ready) {
            if (!automaticRecovery) host_.setErrorMessage(std::nullopt);
            updateLastVerifiedAt(result.checkedAt, id);
            if (!selectedAgentConnectionIsReady()) {
                const bool changedSelection = settings_.selectedAgentID != id;
                settings_.selectedAgentID = id;
                if (changedSelection) setAllowObservedContent(false);
            }
            persistAgentSettings();
            host_.configureAutomaticSummaryTimer();
            if (host_.runtimeEnabled() && settings_.selectedAgentID == id) {
                OwnerGuard::Token alive = jobs_.guard();
                AgentControllerHost* host = &host_;
                main_.post([alive, host] {
                    if (OwnerGuard::alive(alive)) host->startAutomaticSummaryPass();
                });
            }
            AmbrelLog::agent().notice("Agent verification succeeded for " + id);
        } else {
            host_.recordDiagnosticIssue("agent", summary, result.detail,
                                        automaticRecovery ? Impact::background : Impact::needsAttention);
            if (!automaticRecovery) host_.setErrorMessage(result.detail);
        }
    } else {
        const AgentConnectionStatus status = LocalAgentAuthentication::classifyFailure(outcome.errorDescription, now());
        statuses_[id] = status;
        operationMessage_ = name + ": " + status.detail;
        const bool invalidates = LocalAgentAuthentication::invalidatesPersistedVerification(status.state);
        if (invalidates) {
            updateLastVerifiedAt(std::nullopt, id);
            persistAgentSettings();
        }
        host_.recordDiagnosticIssue("agent", summary, outcome.errorDescription,
                                    invalidates || !automaticRecovery ? Impact::needsAttention : Impact::background);
        if (!automaticRecovery) host_.setErrorMessage(status.detail);
        AmbrelLog::agent().error("Agent verification failed for " + id + ": " +
                                 privateValue(outcome.errorDescription));
    }
    activeOperationID_.reset();
    isAgentWorking_ = false;
    if (operation) runtime_.finishOperation(*operation);
    changed();
    done();
}

void AgentController::recoverSelectedAgentReadinessIfNeeded(bool force, Done done) {
    if (!runtime_.allowsAutomaticWork()) {
        done();
        return;
    }
    if (cloud_ && isCloudMode()) {
        const Timestamp at = now();
        if (!cloud_->isBusy() &&
            (force || !lastCloudRefreshAt_ || at.secondsSince(*lastCloudRefreshAt_) >= kCloudRefreshInterval)) {
            lastCloudRefreshAt_ = at;
            cloud_->refresh(done);
            return;
        }
        done();
        return;
    }
    const auto selected = settings_.selectedAgent();
    if (!settings_.allowObservedContent || selectedAgentConnectionIsReady() || isAgentWorking_ || !selected) {
        done();
        return;
    }
    const Timestamp at = now();
    if (!AgentAutomaticRecoveryPolicy::shouldAttempt(settings_, connectionStatus(*selected), at,
                                                     lastAutomaticAgentRecoveryAttemptAt_, force,
                                                     host_.runtimeEnabled())) {
        done();
        return;
    }
    lastAutomaticAgentRecoveryAttemptAt_ = at;
    verifyAgent(selected->id, true, std::move(done));
}

}  // namespace quenby::app
