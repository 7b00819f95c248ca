#include "QuenbyApp/connectors/ConnectorController.h"

#include <algorithm>
#include <exception>
#include <mutex>
#include <utility>

#include "QuenbyCore/capture/AmbrelRuntime.h"

namespace quenby::app {

namespace {

constexpr const char* kJobArea = "connectors";

std::string trimmed(const std::string& text) {
    constexpr const char* kSpace = " \t\n\r\v\f";
    const size_t first = text.find_first_not_of(kSpace);
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(kSpace) - first + 1);
}

bool contains(const std::vector<std::string>& list, std::string_view item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}

bool holdsAll(const std::vector<std::string>& granted, const std::vector<std::string>& wanted) {
    return std::all_of(wanted.begin(), wanted.end(), [&](const std::string& s) { return contains(granted, s); });
}

// A ConnectorError's text and whether it asks for a new authorisation; none for other errors.
std::optional<std::pair<std::string, bool>> connectorFailure(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const ConnectorError& e) {
        return std::pair<std::string, bool>(e.what(), e.errorCase() == ConnectorError::Case::authorization);
    } catch (...) {
        return std::nullopt;
    }
}

bool isJobCancelled(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const ConnectorJobCancelled&) {
        return true;
    } catch (...) {
        return false;
    }
}

}  // namespace

struct ConnectorController::SyncJob {
    Uuid id;
    bool automatic = false;
    Uuid revision;
    ConnectorAccount account;
    std::optional<Uuid> operationID;
    ConnectorState working;
    TidewellCredentials credentials;
    std::vector<ConnectorCalendar> calendars;
};

// Where a connect's commit on the writer and a cancel on the main thread
// meet: whichever comes first wins, so a cancel either voids the commit or
// comes after it. The lock only guards the two flags, never the commit itself.
struct ConnectorController::CommitClaim {
    std::mutex mutex;
    bool voided = false;
    bool taken = false;

    // The writer, right before committing: false once the connect was voided.
    bool take() {
        std::lock_guard lock(mutex);
        if (voided) return false;
        taken = true;
        return true;
    }
    // The main thread: voids the commit unless it has already begun.
    void voidUnlessTaken() {
        std::lock_guard lock(mutex);
        if (!taken) voided = true;
    }
};

struct ConnectorController::ConnectJob {
    Uuid id;
    std::shared_ptr<CommitClaim> claim = std::make_shared<CommitClaim>();
    bool readCalendars = false;
    bool readTasks = false;
    std::string appID;
    std::string secret;
    std::vector<std::string> scopes;
    std::shared_ptr<TidewellAuthorizer> flow;
    TidewellCredentials credentials;
    ConnectorAccount account;
    std::vector<ConnectorCalendar> calendars;
    bool tasksGranted = false;
};

ConnectorStatus connectorStatus(const ConnectorControllerState& p, Timestamp now) {
    if (p.operation) return ConnectorStatus::working;
    if (!p.isLoaded) return ConnectorStatus::unreadable;
    if (!p.state.account) return ConnectorStatus::notConnected;
    if (p.state.needsReauthorization) return ConnectorStatus::needsReauthorization;
    if (p.state.failureMessage) return ConnectorStatus::failed;
    if (!p.state.snapshot) return ConnectorStatus::noSnapshot;
    if (p.isPaused) return ConnectorStatus::paused;
    if (now.secondsSince(p.state.snapshot->fetchedAt) > ConnectorController::kSnapshotAgeSeconds)
        return ConnectorStatus::outdated;
    return ConnectorStatus::connected;
}

std::string connectorStatusTitle(const ConnectorControllerState& p, Timestamp now) {
    switch (connectorStatus(p, now)) {
        case ConnectorStatus::working: return *p.operation;
        case ConnectorStatus::unreadable: return "读取失败";
        case ConnectorStatus::notConnected: return "未连接";
        case ConnectorStatus::needsReauthorization: return "需要重新授权";
        case ConnectorStatus::failed: return "同步待恢复";
        case ConnectorStatus::noSnapshot: return "请选择同步范围";
        case ConnectorStatus::paused: return "自动同步已暂停";
        case ConnectorStatus::outdated: return "内容待更新";
        case ConnectorStatus::connected: break;
    }
    return "已连接";
}

ConnectorController::ConnectorController(ConnectorControllerDependencies deps)
    : deps_(std::move(deps)), store_(deps_.rootPath), jobs_(deps_.jobs, deps_.main, kJobArea) {
    published_.isPaused = !deps_.runtime->isEnabled();
    reload();
    OwnerGuard::Token alive = jobs_.guard();
    runtimeObserver_ = deps_.center.addObserver(AmbrelRuntime::didChange, [this, alive](const Notification&) {
        // The runtime posts on the thread of its command, and also from our own
        // beginOperation: handled as a task of its own on the main thread.
        deps_.main.post([this, alive] {
            if (OwnerGuard::alive(alive)) onRuntimeChanged();
        });
    });
    scheduleTimer();
}

ConnectorController::~ConnectorController() {
    jobs_.retire();
    if (jobStop_) jobStop_->request_stop();
    if (timer_) deps_.main.cancel(*timer_);
    runtimeObserver_ = {};
    // A sync that will never resume must not keep the application from quitting.
    for (const Uuid& id : openOperations_) deps_.runtime->finishOperation(id);
}

Timestamp ConnectorController::now() const { return deps_.main.clock().now(); }

ConnectorStatus ConnectorController::status() const { return connectorStatus(published_, now()); }

std::string ConnectorController::statusTitle() const { return connectorStatusTitle(published_, now()); }

uint64_t ConnectorController::addChangeObserver(std::function<void()> observer) {
    const uint64_t token = nextObserverToken_++;
    observers_.emplace_back(token, std::move(observer));
    return token;
}

void ConnectorController::removeChangeObserver(uint64_t token) {
    std::erase_if(observers_, [token](const auto& entry) { return entry.first == token; });
}

void ConnectorController::changed() {
    if (holdingChanges_) {
        changePending_ = true;
        return;
    }
    // An observer may add or remove observers.
    const auto observers = observers_;
    for (const auto& [token, observer] : observers) observer();
}

// ---- Writer and jobs ----

void ConnectorController::onWriter(std::function<void(WriterResult&)> work,
                                   std::function<void(std::exception_ptr)> then) {
    OwnerGuard::Token alive = jobs_.guard();
    Scheduler* main = &deps_.main;
    deps_.writer.post([work = std::move(work), then = std::move(then), alive, main, mirror = deps_.mirror] {
        WriterResult result;
        std::exception_ptr error;
        try {
            work(result);
        } catch (...) {
            error = std::current_exception();
        }
        if (mirror && result.written) {
            mirror->publish(*result.written);
            // The store announced the save before the mirror held it: say it
            // again, so a reader woken by that notice sees the new state.
            NotificationCenter::shared().post(notifications::connectorChanged, mirror->folder());
        } else if (mirror && result.unreadable) {
            mirror->clear();
        }
        main->post([alive, then, error] {
            if (OwnerGuard::alive(alive)) then(error);
        });
    });
}

void ConnectorController::saveState(ConnectorState state, std::function<void(std::exception_ptr)> then) {
    ConnectorStore store = store_;
    auto shared = std::make_shared<ConnectorState>(std::move(state));
    onWriter(
        [store, shared](WriterResult& result) {
            store.save(*shared);
            result.written = *shared;
        },
        [this, shared, then = std::move(then)](std::exception_ptr error) {
            if (!error) publishState(*shared);
            then(error);
        });
}

template <class R>
void ConnectorController::onJob(const char* name, std::function<R(std::stop_token)> work,
                                std::function<void(JobOutcome<R>)> then) {
    const std::stop_token stop = jobStop_ ? jobStop_->get_token() : std::stop_token();
    jobs_.run<R>(
        name, std::move(work),
        [then = std::move(then)](JobOutcome<R> outcome) {
            // Whatever a stopped job threw, it was stopped: a cancellation.
            if (outcome.error && outcome.stopRequested)
                outcome.error = std::make_exception_ptr(ConnectorJobCancelled());
            then(std::move(outcome));
        },
        stop);
}

void ConnectorController::publishState(const ConnectorState& state) {
    published_.state = state;
    changed();
}

// ---- Job identity ----

void ConnectorController::check(const Uuid& id) const {
    if (jobID_ == id && jobStop_ && jobStop_->stop_requested()) throw ConnectorJobCancelled();
    if (jobID_ != id || deps_.runtime->isPreparingForTermination()) throw ConnectorError::staleOperation();
    if (automaticJob_ && !deps_.runtime->allowsAutomaticWork()) throw ConnectorJobCancelled();
}

void ConnectorController::finish(const Uuid& id) {
    if (jobID_ != id) return;
    connectClaim_.reset();
    const bool wasBusy = published_.operation.has_value();
    published_.operation.reset();
    jobStop_.reset();
    automaticJob_ = false;
    if (wasBusy) changed();
}

void ConnectorController::report(std::exception_ptr error, const Uuid& id, bool persistFailure,
                                 std::function<void()> done) {
    if (isJobCancelled(error) || jobID_ != id) return done();
    const auto known = connectorFailure(error);
    const std::string message = known ? known->first : kUnavailableMessage;
    const bool authorization = known && known->second;
    published_.errorMessage = message;
    changed();
    if (!persistFailure) return done();
    ConnectorState copy = published_.state;
    copy.failureMessage = message;
    if (authorization) copy.needsReauthorization = true;
    saveState(std::move(copy), [this, message, done = std::move(done)](std::exception_ptr failed) {
        if (failed) {
            published_.errorMessage = message + kFailureNotSavedSuffix;
            changed();
        }
        done();
    });
}

// ---- Reading and the automatic triggers ----

void ConnectorController::reload() {
    ConnectorStore store = store_;
    auto loaded = std::make_shared<std::optional<ConnectorState>>();
    onWriter(
        [store, loaded](WriterResult& result) {
            try {
                *loaded = store.load();
            } catch (...) {
                result.unreadable = true;
                throw;
            }
            result.written = **loaded;
        },
        [this, loaded](std::exception_ptr error) {
            const bool first = !hasFinishedFirstRead_;
            hasFinishedFirstRead_ = true;
            if (error) {
                published_.isLoaded = false;
                published_.errorMessage = kUnreadableMessage;
            } else {
                published_.state = std::move(**loaded);
                published_.isLoaded = true;
                published_.errorMessage.reset();
            }
            changed();
            // The creation attempt follows the first read.
            if (first) refresh(true);
        });
}

void ConnectorController::scheduleTimer() {
    OwnerGuard::Token alive = jobs_.guard();
    timer_ = deps_.main.postAfter(kAutomaticPeriodSeconds, [this, alive] {
        if (!OwnerGuard::alive(alive)) return;
        scheduleTimer();
        refresh(true);
    });
}

void ConnectorController::onRuntimeChanged() {
    const bool wasPaused = published_.isPaused;
    published_.isPaused = !deps_.runtime->isEnabled();
    if (wasPaused != published_.isPaused) changed();
    if (published_.isPaused && automaticJob_) cancel();
    if (wasPaused && !published_.isPaused) refresh(true);
}

// ---- Sync ----

void ConnectorController::refresh(bool automatic) {
    if (!published_.isLoaded || !published_.state.account || published_.operation) return;
    if (pendingWrites_ > 0 || deps_.runtime->isPreparingForTermination()) return;
    if (automatic) {
        const ConnectorState& s = published_.state;
        if (!deps_.runtime->allowsAutomaticWork() || s.needsReauthorization) return;
        if (s.selection.calendarIDs.empty() && !s.selection.includeTasks) return;
        // A last attempt less than the period ago, or one in the future, blocks.
        if (s.lastAttemptAt) {
            const double age = now().secondsSince(*s.lastAttemptAt);
            if (age < 0 || age < kLeastAttemptAgeSeconds) return;
        }
    }
    jobID_ = Uuid::random();
    automaticJob_ = automatic;
    jobStop_.emplace();
    published_.operation = kSyncingOperation;
    published_.errorMessage.reset();
    const Uuid id = jobID_;
    const Uuid revision = published_.state.authorizationRevision;
    changed();
    OwnerGuard::Token alive = jobs_.guard();
    deps_.main.post([this, alive, id, automatic, revision] {
        if (OwnerGuard::alive(alive)) startSync(id, automatic, revision);
    });
}

void ConnectorController::startSync(const Uuid& id, bool automatic, const Uuid& revision) {
    if (jobID_ != id || (jobStop_ && jobStop_->stop_requested())) return;
    if (!published_.state.account) return finish(id);
    auto job = std::make_shared<SyncJob>();
    job->id = id;
    job->automatic = automatic;
    job->revision = revision;
    job->account = *published_.state.account;
    job->operationID = deps_.runtime->beginOperation(automatic);
    openOperations_.insert(*job->operationID);
    job->working = published_.state;
    job->working.lastAttemptAt = now();
    // The attempt time is stored before any request: a failing sync is not
    // tried again automatically within the period.
    saveState(job->working, [this, job](std::exception_ptr error) {
        if (error) return endSync(job, error);
        syncAfterAttemptSaved(job);
    });
}

void ConnectorController::syncAfterAttemptSaved(std::shared_ptr<SyncJob> job) {
    try {
        check(job->id);
    } catch (...) {
        return endSync(job, std::current_exception());
    }
    auto credentials = deps_.credentials;
    auto loaded = std::make_shared<std::optional<TidewellCredentials>>();
    onWriter([credentials, loaded](WriterResult&) { *loaded = credentials->load(); },
             [this, job, loaded](std::exception_ptr error) {
                 try {
                     if (error) std::rethrow_exception(error);
                     check(job->id);
                     if (!*loaded || !(*loaded)->accountID || *(*loaded)->accountID != job->account.id)
                         throw ConnectorError::authorization();
                     job->credentials = std::move(**loaded);
                 } catch (...) {
                     return endSync(job, std::current_exception());
                 }
                 if (!(job->credentials.expiresAt < now().addingSeconds(kRefreshMarginSeconds)))
                     return syncWithCredentials(job);
                 auto client = deps_.client;
                 const TidewellCredentials stale = job->credentials;
                 onJob<TidewellCredentials>(
                     "refresh the suite token",
                     [client, stale](std::stop_token stop) { return client->refresh(stale, stop); },
                     [this, job](JobOutcome<TidewellCredentials> outcome) {
                         try {
                             if (outcome.error) std::rethrow_exception(outcome.error);
                             const ConnectorState& s = published_.state;
                             if (!s.account || s.account->id != job->account.id ||
                                 s.authorizationRevision != job->revision)
                                 throw ConnectorError::staleOperation();
                         } catch (...) {
                             return endSync(job, std::current_exception());
                         }
                         job->credentials = std::move(*outcome.value);
                         auto credentials = deps_.credentials;
                         const TidewellCredentials fresh = job->credentials;
                         // Saved even when the job was cancelled meanwhile: the
                         // suite may have retired the old refresh token.
                         onWriter([credentials, fresh](WriterResult&) { credentials->save(fresh); },
                                  [this, job](std::exception_ptr error) {
                                      try {
                                          if (error) std::rethrow_exception(error);
                                          check(job->id);
                                      } catch (...) {
                                          return endSync(job, std::current_exception());
                                      }
                                      syncWithCredentials(job);
                                  });
                     });
             });
}

void ConnectorController::syncWithCredentials(std::shared_ptr<SyncJob> job) {
    const std::vector<std::string>& granted = job->credentials.scopes;
    const ConnectorSelection& selection = job->working.selection;
    const auto& calendarScopes = TidewellConnectorClient::calendarScopes();
    try {
        if (selection.includeTasks && !contains(granted, TidewellConnectorClient::taskScope))
            throw ConnectorError::authorization();
        if (!selection.calendarIDs.empty() && !holdsAll(granted, calendarScopes))
            throw ConnectorError::authorization();
    } catch (...) {
        return endSync(job, std::current_exception());
    }
    if (!holdsAll(granted, calendarScopes)) return syncRead(job);
    auto client = deps_.client;
    const std::string token = job->credentials.accessToken;
    onJob<std::vector<ConnectorCalendar>>(
        "read the suite calendars", [client, token](std::stop_token stop) { return client->calendars(token, stop); },
        [this, job](JobOutcome<std::vector<ConnectorCalendar>> outcome) {
            try {
                if (outcome.error) std::rethrow_exception(outcome.error);
                check(job->id);
            } catch (...) {
                return endSync(job, std::current_exception());
            }
            job->calendars = std::move(*outcome.value);
            syncRead(job);
        });
}

void ConnectorController::syncRead(std::shared_ptr<SyncJob> job) {
    auto client = deps_.client;
    auto input = std::make_shared<const SyncJob>(*job);
    const Timestamp at = now();
    onJob<ConnectorSnapshot>(
        "sync the suite",
        [client, input, at](std::stop_token stop) {
            return client->sync(input->account, input->working.selection, input->calendars,
                                input->credentials.accessToken, at, stop);
        },
        [this, job](JobOutcome<ConnectorSnapshot> outcome) {
            try {
                if (outcome.error) std::rethrow_exception(outcome.error);
                check(job->id);
                if (published_.state.authorizationRevision != job->revision) throw ConnectorError::staleOperation();
            } catch (...) {
                return endSync(job, std::current_exception());
            }
            ConnectorState& w = job->working;
            w.calendars = job->calendars;
            w.grantedScopes = job->credentials.scopes;
            w.snapshot = std::move(*outcome.value);
            w.failureMessage.reset();
            w.needsReauthorization = false;
            saveState(w, [this, job](std::exception_ptr error) { endSync(job, error); });
        });
}

void ConnectorController::endSync(std::shared_ptr<SyncJob> job, std::exception_ptr error) {
    auto close = [this, job] {
        if (job->operationID) {
            openOperations_.erase(*job->operationID);
            deps_.runtime->finishOperation(*job->operationID);
        }
        finish(job->id);
    };
    if (error) return report(error, job->id, true, close);
    close();
}

// ---- Connect ----

bool ConnectorController::connect(const std::string& appID, const std::string& secret, bool readCalendars,
                                  bool readTasks) {
    if (!published_.isLoaded || published_.operation || pendingWrites_ > 0) return false;
    if (deps_.runtime->isPreparingForTermination()) return false;
    auto job = std::make_shared<ConnectJob>();
    job->appID = trimmed(appID);
    job->secret = trimmed(secret);
    job->readCalendars = readCalendars;
    job->readTasks = readTasks;
    // A filled-in App ID of the wrong form is named as such; anything missing
    // gets the fill-in message.
    const bool wrongAppID = !job->appID.empty() && !job->appID.starts_with(kAppIDPrefix);
    if (wrongAppID || job->appID.empty() || job->secret.empty() || !(readCalendars || readTasks)) {
        published_.errorMessage = wrongAppID ? kAppIDPrefixMessage : kIncompleteInputMessage;
        changed();
        return false;
    }
    jobID_ = Uuid::random();
    automaticJob_ = false;
    jobStop_.emplace();
    job->id = jobID_;
    connectClaim_ = job->claim;
    if (deps_.makeAuthorizer) job->flow = deps_.makeAuthorizer();
    published_.operation = kWaitingOperation;
    published_.errorMessage.reset();
    changed();
    OwnerGuard::Token alive = jobs_.guard();
    deps_.main.post([this, alive, job] {
        if (OwnerGuard::alive(alive)) startConnect(job);
    });
    return true;
}

void ConnectorController::startConnect(std::shared_ptr<ConnectJob> job) {
    if (jobID_ != job->id) return;
    job->scopes = {kOfflineScope};
    if (job->readCalendars)
        for (const auto& scope : TidewellConnectorClient::calendarScopes()) job->scopes.push_back(scope);
    if (job->readTasks) job->scopes.emplace_back(TidewellConnectorClient::taskScope);
    if (!job->flow) return endConnect(job, std::make_exception_ptr(ConnectorError::message(kUnavailableMessage)));
    auto flow = job->flow;
    const std::string appID = job->appID;
    const std::vector<std::string> scopes = job->scopes;
    onJob<TidewellAuthorizationCode>(
        "wait for the suite authorisation",
        [flow, appID, scopes](std::stop_token stop) { return flow->authorize(appID, scopes, stop); },
        [this, job](JobOutcome<TidewellAuthorizationCode> outcome) {
            try {
                if (outcome.error) std::rethrow_exception(outcome.error);
                check(job->id);
            } catch (...) {
                return endConnect(job, std::current_exception());
            }
            published_.operation = kConfirmingOperation;
            changed();
            connectConfirm(job, std::move(*outcome.value));
        });
}

void ConnectorController::connectConfirm(std::shared_ptr<ConnectJob> job, TidewellAuthorizationCode code) {
    struct Confirmed {
        TidewellCredentials credentials;
        ConnectorAccount account;
        std::vector<ConnectorCalendar> calendars;
    };
    auto client = deps_.client;
    auto input = std::make_shared<const ConnectJob>(*job);
    auto grant = std::make_shared<const TidewellAuthorizationCode>(std::move(code));
    onJob<Confirmed>(
        "confirm the suite account",
        [client, input, grant](std::stop_token stop) {
            Confirmed c;
            c.credentials = client->exchange(grant->code, grant->verifier,
                                             TidewellCredentials(input->appID, input->secret), input->scopes, stop);
            c.account = client->account(c.credentials, stop);
            if (holdsAll(c.credentials.scopes, TidewellConnectorClient::calendarScopes()))
                c.calendars = client->calendars(c.credentials.accessToken, stop);
            return c;
        },
        [this, job](JobOutcome<Confirmed> outcome) {
            try {
                if (outcome.error) std::rethrow_exception(outcome.error);
                check(job->id);
            } catch (...) {
                return endConnect(job, std::current_exception());
            }
            job->credentials = std::move(outcome.value->credentials);
            job->account = std::move(outcome.value->account);
            job->calendars = std::move(outcome.value->calendars);
            connectCommit(job);
        });
}

void ConnectorController::connectCommit(std::shared_ptr<ConnectJob> job) {
    const std::vector<std::string>& granted = job->credentials.scopes;
    const bool calendarsGranted = holdsAll(granted, TidewellConnectorClient::calendarScopes());
    job->tasksGranted = job->readTasks && contains(granted, TidewellConnectorClient::taskScope);
    job->credentials.accountID = job->account.id;

    auto next = std::make_shared<ConnectorState>();
    next->account = job->account;
    next->calendars = job->calendars;
    next->grantedScopes = granted;
    next->selection.includeTasks = job->tasksGranted;
    if ((job->readTasks && !job->tasksGranted) || (job->readCalendars && !calendarsGranted))
        next->failureMessage = kPartialGrantMessage;

    ConnectorStore store = store_;
    auto credentials = deps_.credentials;
    auto runtime = deps_.runtime;
    const TidewellCredentials granting = job->credentials;
    onWriter(
        [store, credentials, runtime, granting, next, claim = job->claim](WriterResult& result) {
            // The last check and the commit are one step here: a cancel or a
            // quit that came after the main thread's check still voids it.
            if (runtime->isPreparingForTermination()) throw ConnectorError::staleOperation();
            if (!claim->take()) throw ConnectorJobCancelled();
            const std::optional<TidewellCredentials> previous = credentials->load();
            credentials->save(granting);
            try {
                store.save(*next);
            } catch (...) {
                // The item must not name an account the file does not hold.
                try {
                    if (previous)
                        credentials->save(*previous);
                    else
                        credentials->remove();
                } catch (...) {
                }
                throw;
            }
            result.written = *next;
        },
        [this, job, next](std::exception_ptr error) {
            if (error) return endConnect(job, error);
            publishState(*next);
            if (job->tasksGranted && jobID_ == job->id) {
                // The views see the confirmation turn straight into the first sync.
                holdingChanges_ = true;
                finish(job->id);
                refresh(false);
                holdingChanges_ = false;
                if (std::exchange(changePending_, false)) changed();
            }
            endConnect(job, nullptr);
        });
}

void ConnectorController::endConnect(std::shared_ptr<ConnectJob> job, std::exception_ptr error) {
    const Uuid id = job->id;
    if (error) return report(error, id, false, [this, id] { finish(id); });
    finish(id);
}

// ---- Selection, disconnection, cancellation ----

void ConnectorController::saveSelection(const ConnectorSelection& selection,
                                        const std::optional<std::string>& agentID) {
    if (!published_.isLoaded || !published_.state.account || published_.operation || pendingWrites_ > 0) return;
    const ConnectorState& s = published_.state;
    const bool unknownCalendar = std::any_of(selection.calendarIDs.begin(), selection.calendarIDs.end(),
                                             [&](const std::string& id) {
                                                 return std::none_of(s.calendars.begin(), s.calendars.end(),
                                                                     [&](const auto& c) { return c.id == id; });
                                             });
    if (unknownCalendar || selection.calendarIDs.size() > kMaximumCalendars ||
        (selection.includeTasks && !contains(s.grantedScopes, TidewellConnectorClient::taskScope))) {
        published_.errorMessage = kSelectionRefusedMessage;
        changed();
        return;
    }
    const bool selectionChanged = selection != s.selection;
    ConnectorState copy = s;
    copy.authorizationRevision = Uuid::random();
    copy.selection = selection;
    copy.authorizedAgentID = agentID;
    if (selectionChanged) copy.snapshot.reset();
    // No job may start on the state this save replaces.
    ++pendingWrites_;
    saveState(std::move(copy), [this, selectionChanged](std::exception_ptr error) {
        --pendingWrites_;
        if (error) {
            published_.errorMessage = kSelectionNotSavedMessage;
            changed();
            return;
        }
        published_.errorMessage.reset();
        changed();
        if (selectionChanged) refresh(false);
    });
}

void ConnectorController::disconnect() {
    if (!published_.isLoaded) return;
    cancel();
    ConnectorStore store = store_;
    auto credentials = deps_.credentials;
    auto fresh = std::make_shared<const ConnectorState>();
    auto saved = std::make_shared<bool>(false);
    ++pendingWrites_;
    onWriter(
        [store, credentials, fresh, saved](WriterResult& result) {
            store.save(*fresh);
            *saved = true;
            result.written = *fresh;
            credentials->remove();
        },
        [this, fresh, saved](std::exception_ptr error) {
            --pendingWrites_;
            if (*saved) publishState(*fresh);
            if (!error) {
                published_.errorMessage.reset();
            } else {
                published_.errorMessage =
                    published_.state.account ? kDisconnectNotSavedMessage : kCredentialCleanupMessage;
            }
            changed();
        });
}

void ConnectorController::cancel() {
    jobID_ = Uuid::random();
    if (connectClaim_) connectClaim_->voidUnlessTaken();
    connectClaim_.reset();
    // Stops the client's transfer or ends the browser wait with its cancellation.
    if (jobStop_) jobStop_->request_stop();
    jobStop_.reset();
    const bool wasBusy = published_.operation.has_value();
    published_.operation.reset();
    automaticJob_ = false;
    if (wasBusy) changed();
}

}  // namespace quenby::app
