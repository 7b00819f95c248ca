#include "QuenbyApp/shell/MemoryController.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>
#include <utility>

#include "QuenbyApp/common/AmbrelLog.h"
#include "QuenbyCore/agents/LocalAgentAuthentication.h"
#include "QuenbyCore/foundation/UnicodeText.h"
#include "QuenbyCore/memory/worker/MemorySchedule.h"
#include "QuenbyCore/memory/worker/MemoryWorkerError.h"

namespace quenby::app {

using Impact = AmbrelDiagnosticIssue::Impact;

namespace {

bool sameWindowBounds(const MemoryPreview& a, const MemoryPreview& b) {
    return a.granularity == b.granularity &&
           std::fabs(a.windowStartedAt.secondsSince(b.windowStartedAt)) < 0.5 &&
           std::fabs(a.windowEndedAt.secondsSince(b.windowEndedAt)) < 0.5;
}

}  // namespace

struct MemoryController::Pass {
    Done done;
    std::stop_source stop;
    uint64_t revision = 0;
    BackgroundWorkPolicy policy = BackgroundWorkPolicy::productManual();
    Uuid operation;
    Timestamp now;
    MemoryWindow latest;
    std::vector<MemoryWindow> missing;  // oldest first
    std::vector<MemoryWindow> selected;
    size_t nextSelected = 0;
    bool resolved = false;
    bool tenMinuteStopped = false;
    bool tenMinuteFailed = false;
    bool settingsChanged = false;
    bool rollupStopped = false;
    bool rollupFailed = false;
};

MemoryController::MemoryController(MemoryControllerHost& host, AgentController& agents, MemoryEngine& engine,
                                   AmbrelRuntime& runtime, const AutomaticWorkAvailability& availability,
                                   SettingsSaveChain& saves, Scheduler& main, BackgroundJobs& jobs)
    : host_(host),
      agents_(agents),
      engine_(engine),
      runtime_(runtime),
      availability_(availability),
      saves_(saves),
      main_(main),
      jobs_(jobs, main, "memory") {}

MemoryController::~MemoryController() {
    jobs_.retire();
    stopAgentJob();
    if (timer_) main_.cancel(*timer_);
    if (retryTask_) main_.cancel(*retryTask_);
}

template <class R>
void MemoryController::offMain(const char* name, std::function<R(std::stop_token)> work, std::stop_token stop,
                               std::function<void(Outcome<R>)> then) {
    jobs_.run<R>(
        name, std::move(work),
        [then = std::move(then)](JobOutcome<R> result) {
            Outcome<R> outcome;
            outcome.value = std::move(result.value);
            if (result.error) classify(result.error, result.stopRequested, outcome);
            then(std::move(outcome));
        },
        stop);
}

void MemoryController::summarizeOffMain(const char* name, MemoryGranularity granularity, const MemoryWindow& window,
                                        bool force, BackgroundWorkPolicy policy, std::stop_token stop,
                                        std::function<void(Outcome<MemoryResource>)> then) {
    MemoryEngine* engine = &engine_;
    offMain<MemoryResource>(
        name,
        [engine, granularity, window, force, settings = agents_.agentSettings(),
         policy = std::move(policy)](std::stop_token stop) {
            return granularity == MemoryGranularity::sixHours
                       ? engine->summarizeSixHours(window, settings, force, policy, stop)
                       : engine->summarizeTenMinutes(window, settings, force, policy, stop);
        },
        stop, std::move(then));
}

void MemoryController::keepPassMemory(const MemoryResource& memory, const std::string& operation,
                                      const char* logLine) {
    insertOrReplaceMemory(memory);
    agents_.setAgentOperationMessage(operation + memory.title());
    AmbrelLog::memory().notice(logLine);
}

template <class R>
void MemoryController::classify(const std::exception_ptr& error, bool stopRequested, Outcome<R>& outcome) {
    try {
        std::rethrow_exception(error);
    } catch (const MemoryWorkerError& e) {
        outcome.kind = e.code() == MemoryWorkerError::Code::noEvents          ? OutcomeKind::noEvents
                       : e.code() == MemoryWorkerError::Code::noChildMemories ? OutcomeKind::noChildMemories
                                                                              : OutcomeKind::failed;
        outcome.description = e.errorDescription();
    } catch (const AutomaticWorkDeferred&) {
        outcome.kind = OutcomeKind::stopped;
    } catch (const CancellationError&) {
        outcome.kind = OutcomeKind::stopped;
    } catch (...) {
        // Work stopped at shutdown or by a quit may fail in any way; it is not a failure.
        outcome.kind = stopRequested ? OutcomeKind::stopped : OutcomeKind::failed;
        outcome.description = BackgroundJobs::describe(error);
    }
}

void MemoryController::stopAgentJob() {
    if (jobStop_) jobStop_->request_stop();
}

// ---- Memories list ----

void MemoryController::refreshMemories(Done done) {
    isMemoriesLoading_ = true;
    changed();
    MemoryEngine* engine = &engine_;
    offMain<std::vector<MemoryPreview>>(
        "load memory previews",
        [engine](std::stop_token) { return engine->loadRecentPreviews(kPreviewLimit); }, {},
        [this, done](Outcome<std::vector<MemoryPreview>> outcome) {
            if (outcome.value)
                memories_ = std::move(*outcome.value);
            else
                host_.setErrorMessage(outcome.description);
            isMemoriesLoading_ = false;
            changed();
            done();
        });
}

void MemoryController::clearMemories(Done done) {
    MemoryEngine* engine = &engine_;
    offMain<bool>(
        "clear memories",
        [engine](std::stop_token) {
            engine->clearAllMemories();
            return true;
        },
        {},
        [this, engine, done](Outcome<bool> outcome) {
            if (!outcome.value) {
                host_.setErrorMessage(outcome.description);
                done();
                return;
            }
            memories_.clear();
            historyAnswer_.reset();
            agents_.updateSettings([](AgentBindingSettings& s) {
                s.lastCompletedTenMinuteWindowEnd.reset();
                s.lastCompletedSixHourWindowEnd.reset();
                s.lastAutomaticSummaryAt.reset();
            });
            changed();
            // Through the settings chain, which writes the newest value: a save
            // requested earlier and still pending cannot bring the marks back.
            OwnerGuard::Token alive = jobs_.guard();
            saves_.enqueue(
                AgentController::kSettingsFile, [engine, copy = agents_.agentSettings()] { engine->saveSettings(copy); },
                [this, alive, done](const std::optional<std::string>& error) {
                    if (!OwnerGuard::alive(alive)) return;
                    if (error) host_.setErrorMessage(*error);
                    done();
                });
        });
}

void MemoryController::insertOrReplaceMemory(const MemoryResource& memory) {
    const MemoryPreview preview(memory);
    std::erase_if(memories_, [&](const MemoryPreview& entry) {
        return entry.id == preview.id || sameWindowBounds(entry, preview);
    });
    memories_.push_back(preview);
    std::stable_sort(memories_.begin(), memories_.end(), [](const MemoryPreview& a, const MemoryPreview& b) {
        if (a.windowStartedAt != b.windowStartedAt) return a.windowStartedAt > b.windowStartedAt;
        return duration(a.granularity) > duration(b.granularity);
    });
    changed();
}

// ---- Summarize now ----

bool MemoryController::beginManualJob(const Done& done) {
    if (!agents_.selectedModelConnectionIsReady()) {
        host_.setErrorMessage(std::string(kNotReadyMessage));
        done();
        return false;
    }
    agents_.beginAgentJob();
    return true;
}

void MemoryController::summarizeRecent(int minutes, bool automatic, Done done) {
    if (automatic) {
        runAutomaticSummaryIfDue(std::move(done));
        return;
    }
    summarizeNow(minutes, [done = std::move(done)](const ManualSummaryOutcome&) { done(); });
}

void MemoryController::summarizeNow(int minutes, ManualSummaryDone done) {
    using Kind = ManualSummaryOutcome::Kind;
    const MemoryGranularity granularity = minutes > 359 ? MemoryGranularity::sixHours : MemoryGranularity::tenMinutes;
    ManualSummaryOutcome outcome;
    outcome.window = MemorySchedule::latestCompletedWindow(granularity, now());
    if (host_.isPreparingForTermination() || agents_.isAgentWorking()) {
        done(outcome);
        return;
    }
    if (!beginManualJob([&] { done(outcome); })) return;
    jobStop_.emplace();
    summarizeOffMain(
        "summarize now", granularity, outcome.window, false, BackgroundWorkPolicy::productManual(),
        jobStop_->get_token(),
        [this, done, outcome](Outcome<MemoryResource> result) mutable {
            if (result.value) {
                const MemoryResource& memory = *result.value;
                // The worker hands back the window's memory unchanged when it still holds.
                const bool listed = std::any_of(memories_.begin(), memories_.end(), [&](const MemoryPreview& p) {
                    return p.id == memory.id() && p.createdAt == memory.createdAt();
                });
                insertOrReplaceMemory(memory);
                if (listed) {
                    outcome.kind = Kind::alreadyWritten;
                } else {
                    outcome.kind = Kind::created;
                    outcome.message = "Created " + std::string(rawValue(memory.granularity())) + " memory “" +
                                      memory.title() + "” from " + std::to_string(memory.eventCount()) + " events.";
                }
            } else if (result.kind == OutcomeKind::noEvents || result.kind == OutcomeKind::noChildMemories) {
                outcome.kind = Kind::nothingRecorded;
            } else if (result.kind != OutcomeKind::stopped) {  // stopped for a quit: nothing to show
                outcome.kind = Kind::failed;
                host_.setErrorMessage(result.description);
            }
            jobStop_.reset();
            agents_.endAgentJob();
            done(outcome);
        });
}

// ---- Questions ----

void MemoryController::clearHistoryAnswer() {
    if (!historyAnswer_) return;
    historyAnswer_.reset();
    changed();
}

void MemoryController::askHistory(const std::string& question, Done done) {
    const std::string trimmed = text::trimmed(question);
    if (host_.isPreparingForTermination() || trimmed.empty() || agents_.isAgentWorking()) {
        done();
        return;
    }
    if (!beginManualJob(done)) return;
    agents_.setAgentOperationMessage(
        std::string("Searching 6-hour memories, 10-minute memories, and raw local evidence…"));
    jobStop_.emplace();
    MemoryEngine* engine = &engine_;
    offMain<HistoryAnswer>(
        "history question",
        [engine, trimmed, settings = agents_.agentSettings(), at = now()](std::stop_token stop) {
            return engine->answer(trimmed, settings, at, BackgroundWorkPolicy::productManual(), stop);
        },
        jobStop_->get_token(),
        [this, done](Outcome<HistoryAnswer> outcome) {
            if (outcome.value) {
                HistoryAnswer& answer = *outcome.value;
                bool published = false;
                if (answer.cloudAuthorization) {
                    // A cloud answer is shown only while the account that produced it is unchanged.
                    try {
                        answer.cloudAuthorization->withValidity([&] {
                            historyAnswer_ = answer;
                            published = true;
                        });
                    } catch (const std::exception& e) {
                        host_.setErrorMessage(std::string(e.what()));
                    }
                } else {
                    historyAnswer_ = std::move(answer);
                    published = true;
                }
                if (published) {
                    changed();
                    agents_.setAgentOperationMessage("Answered from " +
                                                     std::to_string(historyAnswer_->citationPaths.size()) +
                                                     " verified local evidence resources.");
                }
            } else if (outcome.kind != OutcomeKind::stopped) {  // stopped for a quit: nothing to show
                host_.setErrorMessage(outcome.description);
            }
            jobStop_.reset();
            agents_.endAgentJob();
            done();
        });
}

// ---- The automatic pass ----

bool MemoryController::shouldContinue(const Pass& pass) const {
    return !pass.stop.stop_requested() && runtime_.allowsAutomaticWork() && agents_.modelContentAuthorized() &&
           agents_.selectedModelConnectionIsReady() && availability_.isAvailable() &&
           runtime_.permitsAutomaticWork(pass.revision);
}

void MemoryController::runAutomaticSummaryIfDue(Done done) {
    // Entry gates, in order; each ends the pass with nothing changed.
    if (!jobs_.guard().isAlive() || host_.isPreparingForTermination() || !runtime_.allowsAutomaticWork() ||
        !agents_.modelContentAuthorized() || !agents_.selectedModelConnectionIsReady() ||
        !availability_.isAvailable() || (retryAt_ && now() < *retryAt_) || agents_.isAgentWorking()) {
        done();
        return;
    }
    // Start: the marker is taken in the same step as the last gate.
    agents_.beginAgentJob();
    auto pass = std::make_shared<Pass>();
    pass->done = std::move(done);
    pass->revision = runtime_.revision();
    pass->policy = BackgroundWorkPolicy::automatic(runtime_);
    pass->operation = runtime_.beginOperation(true);
    pass->now = now();
    pass->latest = MemorySchedule::latestCompletedWindow(MemoryGranularity::tenMinutes, pass->now);
    jobStop_ = pass->stop;
    passLoadMissingWindows(pass);
}

void MemoryController::passLoadMissingWindows(std::shared_ptr<Pass> pass) {
    MemoryEngine* engine = &engine_;
    offMain<std::vector<MemoryWindow>>(
        "find missing windows",
        [engine, at = pass->now, end = pass->latest.endedAt, policy = pass->policy](std::stop_token stop) {
            return engine->missingTenMinuteWindows(at, end, std::numeric_limits<int64_t>::max(), policy, stop);
        },
        pass->stop.get_token(),
        [this, pass](Outcome<std::vector<MemoryWindow>> outcome) {
            if (outcome.kind == OutcomeKind::stopped) return passFinish(pass);
            if (!outcome.value) {
                host_.recordDiagnosticIssue("memory", "读取待补记忆窗口失败，已安排重试", outcome.description,
                                            Impact::background);
                scheduleAutomaticSummaryRetry();
                return passFinish(pass);
            }
            pass->missing = std::move(*outcome.value);
            pass->selected = MemorySchedule::prioritizedBackfillWindows(pass->missing, kTenMinuteWindowsPerPass);
            if (!pass->selected.empty())
                AmbrelLog::memory().notice("Automatic memory pass selected " + std::to_string(pass->selected.size()) +
                                           " of " + std::to_string(pass->missing.size()) +
                                           " missing recorded windows; newest first");
            passNextTenMinuteWindow(pass);
        });
}

void MemoryController::passNextTenMinuteWindow(std::shared_ptr<Pass> pass) {
    if (pass->nextSelected >= pass->selected.size() || !shouldContinue(*pass)) return passCloseTenMinuteWindows(pass);
    const MemoryWindow window = pass->selected[pass->nextSelected++];
    summarizeOffMain(
        "ten-minute memory", MemoryGranularity::tenMinutes, window, false, pass->policy, pass->stop.get_token(),
        [this, pass, window](Outcome<MemoryResource> outcome) {
            switch (outcome.kind) {
                case OutcomeKind::ok:
                    keepPassMemory(*outcome.value, "Automatic 10min memory: ", "10-minute memory completed");
                    [[fallthrough]];
                case OutcomeKind::noEvents:
                    std::erase(pass->missing, window);
                    pass->resolved = true;
                    return passNextTenMinuteWindow(pass);
                case OutcomeKind::stopped:
                    pass->tenMinuteStopped = true;
                    return passCloseTenMinuteWindows(pass);
                case OutcomeKind::noChildMemories:
                case OutcomeKind::failed:
                    recordAutomaticMemoryFailure(outcome.description, "自动记忆生成失败，已安排重试");
                    AmbrelLog::memory().error("10-minute memory failed: " + privateValue(outcome.description));
                    pass->tenMinuteFailed = true;
                    return passCloseTenMinuteWindows(pass);
            }
        });
}

void MemoryController::passCloseTenMinuteWindows(std::shared_ptr<Pass> pass) {
    const Timestamp completedThrough = pass->missing.empty() ? pass->latest.endedAt : pass->missing.front().startedAt;
    const auto& stored = agents_.agentSettings().lastCompletedTenMinuteWindowEnd;
    const bool advances = !stored || *stored < completedThrough;
    auto afterClose = [this, pass] {
        if (pass->tenMinuteStopped || !shouldContinue(*pass)) return passFinish(pass);
        if (pass->tenMinuteFailed) {
            scheduleAutomaticSummaryRetry();
            return passFinish(pass);
        }
        passRollUpSixHours(pass);
    };
    if (!advances && !pass->resolved) return afterClose();
    agents_.updateSettings([&](AgentBindingSettings& s) {
        if (advances) s.lastCompletedTenMinuteWindowEnd = completedThrough;
        s.lastAutomaticSummaryAt = pass->now.truncatedToSeconds();
    });
    pass->settingsChanged = true;
    saveSettingsAndReload(pass, afterClose);
}

void MemoryController::passRollUpSixHours(std::shared_ptr<Pass> pass) {
    const auto pending = MemorySchedule::pendingWindows(
        MemoryGranularity::sixHours, agents_.agentSettings().lastCompletedSixHourWindowEnd, pass->now, 1);
    if (pending.empty() || !shouldContinue(*pass)) return passCloseSixHourRollup(pass);
    const MemoryWindow window = pending.front();
    summarizeOffMain(
        "six-hour rollup", MemoryGranularity::sixHours, window, false, pass->policy, pass->stop.get_token(),
        [this, pass, window](Outcome<MemoryResource> outcome) {
            switch (outcome.kind) {
                case OutcomeKind::ok:
                    keepPassMemory(*outcome.value, "Automatic 6h rollup: ", "Six-hour memory completed");
                    [[fallthrough]];
                case OutcomeKind::noChildMemories:
                    agents_.updateSettings(
                        [&](AgentBindingSettings& s) { s.lastCompletedSixHourWindowEnd = window.endedAt; });
                    pass->settingsChanged = true;
                    break;
                case OutcomeKind::stopped:
                    pass->rollupStopped = true;
                    break;
                case OutcomeKind::noEvents:
                case OutcomeKind::failed:
                    recordAutomaticMemoryFailure(outcome.description, "阶段记忆生成失败，已安排重试");
                    AmbrelLog::memory().error("Six-hour memory failed: " + privateValue(outcome.description));
                    pass->rollupFailed = true;
                    break;
            }
            passCloseSixHourRollup(pass);
        });
}

void MemoryController::passCloseSixHourRollup(std::shared_ptr<Pass> pass) {
    auto afterClose = [this, pass] {
        if (pass->rollupStopped || !shouldContinue(*pass)) return passFinish(pass);
        if (pass->rollupFailed) {
            scheduleAutomaticSummaryRetry();  // the continuation check held just above
            return passFinish(pass);
        }
        passRepairStaleSixHours(pass);
    };
    if (!pass->settingsChanged) return afterClose();
    agents_.updateSettings([&](AgentBindingSettings& s) { s.lastAutomaticSummaryAt = pass->now.truncatedToSeconds(); });
    saveSettingsAndReload(pass, afterClose);
}

void MemoryController::passRepairStaleSixHours(std::shared_ptr<Pass> pass) {
    MemoryEngine* engine = &engine_;
    offMain<std::vector<MemoryWindow>>(
        "find stale six-hour memories",
        [engine, at = pass->now, policy = pass->policy](std::stop_token stop) {
            return engine->staleSixHourWindows(at, 1, policy, stop);
        },
        pass->stop.get_token(),
        [this, pass](Outcome<std::vector<MemoryWindow>> outcome) {
            if (outcome.kind == OutcomeKind::stopped) return passFinish(pass);
            if (!outcome.value) return passRepairFailed(pass, outcome.description);
            auto endOfPass = [this, pass] {
                // Only a pass that ran to its end with the gates open resets the back-off.
                if (shouldContinue(*pass)) clearAutomaticSummaryRetry();
                passFinish(pass);
            };
            if (outcome.value->empty() || !shouldContinue(*pass)) return endOfPass();
            summarizeOffMain(
                "repair six-hour memory", MemoryGranularity::sixHours, outcome.value->front(), true, pass->policy,
                pass->stop.get_token(),
                [this, pass, endOfPass](Outcome<MemoryResource> repaired) {
                    if (repaired.kind == OutcomeKind::stopped) return passFinish(pass);
                    if (!repaired.value) return passRepairFailed(pass, repaired.description);
                    keepPassMemory(*repaired.value, "Repaired 6h rollup: ", "Stale six-hour memory repaired");
                    endOfPass();
                });
        });
}

void MemoryController::passRepairFailed(std::shared_ptr<Pass> pass, const std::string& description) {
    recordAutomaticMemoryFailure(description, "阶段记忆更新失败，已安排重试");
    AmbrelLog::memory().error("Six-hour memory repair failed: " + privateValue(description));
    if (shouldContinue(*pass)) scheduleAutomaticSummaryRetry();
    passFinish(pass);
}

void MemoryController::passFinish(std::shared_ptr<Pass> pass) {
    jobStop_.reset();
    agents_.endAgentJob();
    runtime_.finishOperation(pass->operation);
    Done done = std::move(pass->done);
    if (done) done();
}

void MemoryController::saveSettingsAndReload(std::shared_ptr<Pass> pass, Done then) {
    MemoryEngine* engine = &engine_;
    OwnerGuard::Token alive = jobs_.guard();
    saves_.enqueue(
        AgentController::kSettingsFile, [engine, copy = agents_.agentSettings()] { engine->saveSettings(copy); },
        [this, alive, pass, then](const std::optional<std::string>& error) {
            if (!OwnerGuard::alive(alive)) return;
            if (error) AmbrelLog::memory().error("Could not save memory progress: " + privateValue(*error));
            MemoryEngine* engine = &engine_;
            offMain<std::vector<MemoryPreview>>(
                "reload memory previews",
                [engine](std::stop_token) { return engine->loadRecentPreviews(kPreviewLimit); },
                pass->stop.get_token(), [this, then](Outcome<std::vector<MemoryPreview>> outcome) {
                    if (outcome.value) {
                        memories_ = std::move(*outcome.value);
                        changed();
                    }
                    then();
                });
        });
}

// ---- Timer and back-off ----

void MemoryController::configureAutomaticSummaryTimer() {
    if (timer_) main_.cancel(*timer_);
    timer_.reset();
    ++timerGeneration_;
    if (!agents_.modelContentAuthorized()) {
        clearAutomaticSummaryRetry();
        return;
    }
    if (!runtime_.allowsAutomaticWork()) {
        // The back-off is kept: a later arm resumes it.
        if (retryTask_) main_.cancel(*retryTask_);
        retryTask_.reset();
        return;
    }
    startTimer();
}

void MemoryController::startTimer() {
    OwnerGuard::Token alive = jobs_.guard();
    const uint64_t generation = timerGeneration_;
    timer_ = main_.postAfter(
        kTimerInterval,
        [this, alive, generation] {
            if (!OwnerGuard::alive(alive) || generation != timerGeneration_) return;
            startTimer();  // repeating
            if (!runtime_.allowsAutomaticWork()) return;
            agents_.recoverSelectedAgentReadinessIfNeeded(false, [this, alive] {
                if (OwnerGuard::alive(alive)) runAutomaticSummaryIfDue([] {});
            });
        },
        TimerClock::wall);
}

void MemoryController::armAutomaticSummaryRetry() {
    if (retryTask_) main_.cancel(*retryTask_);
    retryTask_.reset();
    if (!agents_.modelContentAuthorized() || !runtime_.allowsAutomaticWork() || !retryAt_) return;
    const double delay = std::max(0.0, retryAt_->secondsSince(now()));
    OwnerGuard::Token alive = jobs_.guard();
    retryTask_ = main_.postAfter(
        delay,
        [this, alive] {
            if (!OwnerGuard::alive(alive)) return;
            retryTask_.reset();
            runAutomaticSummaryIfDue([] {});
        },
        TimerClock::wall);
}

void MemoryController::scheduleAutomaticSummaryRetry() {
    ++failures_;
    const double delay = kRetryDelays[std::min(failures_, 4) - 1];
    retryAt_ = now().addingSeconds(delay);
    armAutomaticSummaryRetry();
}

void MemoryController::clearAutomaticSummaryRetry() {
    failures_ = 0;
    retryAt_.reset();
    if (retryTask_) main_.cancel(*retryTask_);
    retryTask_.reset();
}

void MemoryController::recordAutomaticMemoryFailure(const std::string& description, const std::string& summary) {
    if (agents_.isCloudMode()) {
        host_.recordDiagnosticIssue("memory", summary, description,
                                    agents_.selectedModelConnectionIsReady() ? Impact::background
                                                                             : Impact::needsAttention);
        return;
    }
    const AgentConnectionStatus status = LocalAgentAuthentication::classifyFailure(description, now());
    const bool needsUser = status.state == AgentConnectionState::signedOut ||
                           status.state == AgentConnectionState::expired ||
                           status.state == AgentConnectionState::permissionRequired;
    if (!needsUser) {
        host_.recordDiagnosticIssue("memory", summary, description, Impact::background);
        return;
    }
    if (const auto selected = agents_.agentSettings().selectedAgentID) {
        agents_.setConnectionStatus(*selected, status);
        agents_.updateLastVerifiedAt(std::nullopt, *selected);
        agents_.persistAgentSettings();
    }
    host_.recordDiagnosticIssue("memory", "自动记忆暂停：Agent 需要处理", description, Impact::needsAttention);
}

}  // namespace quenby::app
