#include "AmbrelKit/panel/CapsuleWorkReceiptController.h"

#include <algorithm>

namespace ambrel {

using quenby::ActiveWorkItem;
using quenby::ActiveWorkItemDisposition;
using quenby::ActiveWorkItemDispositionKind;
using quenby::ActiveWorkRefreshResult;
using quenby::Timestamp;
using Kind = quenby::ActiveWorkCommittedChange::Kind;

namespace {
constexpr Kind kPlayOrder[] = {Kind::discovered, Kind::completed};
}

CapsuleWorkReceiptController::CapsuleWorkReceiptController(quenby::Scheduler& main, std::function<bool()> reduceMotion,
                                                           QObject* parent)
    : QObject(parent), main_(main), reduceMotion_(std::move(reduceMotion)) {}

CapsuleWorkReceiptController::~CapsuleWorkReceiptController() {
    if (waiting_) main_.cancel(*waiting_);
}

std::string CapsuleWorkReceiptController::captionText(Change::Kind kind, size_t count) {
    return (kind == Kind::discovered ? "新发现 " : "已完成 ") + std::to_string(count) + " 件";
}

void CapsuleWorkReceiptController::update(const std::vector<ActiveWorkItem>& active,
                                          const std::vector<ActiveWorkItemDisposition>& archived,
                                          const ActiveWorkRefreshResult* receipt) {
    reconcile(active, archived);
    if (receipt) receive(*receipt, now());
    if (!playing_) displayedActiveCount_ = latestActiveCount_;
    emit changed();
}

void CapsuleWorkReceiptController::remember(const std::vector<ActiveWorkItem>& active,
                                            const std::vector<ActiveWorkItemDisposition>& archived) {
    for (const auto& item : active) {
        seenKeys_.insert(item.stableKey);
        seenIDs_.insert(item.id);
    }
    for (const auto& disposition : archived) {
        seenKeys_.insert(disposition.stableKey);
        seenIDs_.insert(disposition.itemID);
    }
}

void CapsuleWorkReceiptController::reconcile(const std::vector<ActiveWorkItem>& active,
                                             const std::vector<ActiveWorkItemDisposition>& archived) {
    latestActiveCount_ = static_cast<int>(active.size());
    if (!displayedActiveCount_) displayedActiveCount_ = latestActiveCount_;
    activeKeys_.clear();
    for (const auto& item : active) activeKeys_.insert(item.stableKey);
    completedKeys_.clear();
    for (const auto& disposition : archived) {
        if (disposition.kind == ActiveWorkItemDispositionKind::completed && !activeKeys_.contains(disposition.stableKey))
            completedKeys_.insert(disposition.stableKey);
    }
    std::erase_if(pending_, [&](const auto& entry) { return !isValid(entry.second); });
}

bool CapsuleWorkReceiptController::isValid(const Change& change) const {
    return change.kind == Kind::completed ? completedKeys_.contains(change.stableKey)
                                          : activeKeys_.contains(change.stableKey);
}

void CapsuleWorkReceiptController::receive(const ActiveWorkRefreshResult& result, Timestamp at) {
    if (std::find(recentCommits_.begin(), recentCommits_.end(), result.commitID) != recentCommits_.end()) return;
    recentCommits_.push_back(result.commitID);
    if (recentCommits_.size() > rememberedCommits) recentCommits_.erase(recentCommits_.begin());
    const double age = at.secondsSince(result.receivedAt);
    bool queued = false;
    for (const auto& change : result.changes) {
        const bool seen = seenKeys_.contains(change.stableKey) || seenIDs_.contains(change.itemID);
        seenKeys_.insert(change.stableKey);
        seenIDs_.insert(change.itemID);
        // A re-discovered item that was ever known plays nothing; a completion always may.
        if (presentationAvailable_ && sessionAvailable_ && age >= 0 && age < maximumAge && isValid(change) &&
            (change.kind == Kind::completed || !seen)) {
            pending_.insert_or_assign(change.stableKey, change);
            queued = true;
        }
    }
    if (queued) pendingAt_ = at;
    startIfNeeded();
}

void CapsuleWorkReceiptController::startIfNeeded() {
    if (playing_ || pending_.empty() || !presentationAvailable_ || !sessionAvailable_) return;
    const uint64_t token = ++generation_;
    playing_ = true;
    // The playback begins on a later turn, as a task of the main thread would.
    waiting_ = main_.post([this, token] {
        waiting_.reset();
        runLoop(token);
    });
}

bool CapsuleWorkReceiptController::stillCurrent(uint64_t token) const {
    return generation_ == token && presentationAvailable_ && sessionAvailable_;
}

void CapsuleWorkReceiptController::abandon(uint64_t token) {
    if (generation_ == token) cancel();
}

void CapsuleWorkReceiptController::wait(uint64_t token, double seconds, Step next) {
    waiting_ = main_.postAfter(
        seconds,
        [this, token, next = std::move(next)] {
            waiting_.reset();
            if (!stillCurrent(token)) return abandon(token);
            next();
        },
        quenby::TimerClock::uptime);
}

void CapsuleWorkReceiptController::runLoop(uint64_t token) {
    const auto backToStatusLine = [this, token] {
        transitionCaption(token, std::nullopt, std::nullopt, [this, token] { finishPlayback(token); });
    };
    if (pending_.empty() || !presentationAvailable_ || !sessionAvailable_) return backToStatusLine();
    auto batch = std::move(pending_);
    pending_.clear();
    // A batch that waited too long is dropped without a receipt.
    if (now().secondsSince(pendingAt_) >= maximumAge) return backToStatusLine();
    playKinds(token, std::move(batch), 0);
}

void CapsuleWorkReceiptController::playKinds(uint64_t token, std::map<std::string, Change> batch, size_t kindIndex) {
    while (kindIndex < std::size(kPlayOrder)) {
        const Kind kind = kPlayOrder[kindIndex];
        // Still valid now: an item may have left the list while an earlier caption played.
        const auto matches = std::count_if(batch.begin(), batch.end(), [&](const auto& entry) {
            return entry.second.kind == kind && isValid(entry.second);
        });
        if (matches == 0) {
            ++kindIndex;
            continue;
        }
        transitionCaption(token, captionText(kind, static_cast<size_t>(matches)), kind,
                          [this, token, batch = std::move(batch), kindIndex]() mutable {
                              wait(token, captionHold, [this, token, batch = std::move(batch), kindIndex]() mutable {
                                  playKinds(token, std::move(batch), kindIndex + 1);
                              });
                          });
        return;
    }
    runLoop(token);
}

void CapsuleWorkReceiptController::transitionCaption(uint64_t token, std::optional<std::string> caption,
                                                     std::optional<Change::Kind> kind, Step then) {
    if (!stillCurrent(token)) return abandon(token);
    const std::optional<int> count = latestActiveCount_;
    const bool reduce = reduceMotion_ && reduceMotion_();
    fadeDuration_ = reduce ? 0 : fadeOutDuration;
    captionVisible_ = false;
    emit changed();
    auto fadeIn = [this, token, count, reduce, caption = std::move(caption), kind, then = std::move(then)]() mutable {
        if (!caption) displayedActiveCount_ = count;
        caption_ = caption;
        if (kind) {
            event_ = AmbrelFieldEvent{quenby::Uuid::random(),
                                      *kind == Kind::discovered ? AmbrelFieldEventKind::newItem
                                                                : AmbrelFieldEventKind::completed,
                                      now(), true};
        } else {
            event_.reset();
        }
        fadeDuration_ = reduce ? 0 : fadeInDuration;
        captionVisible_ = true;
        emit changed();
        if (caption && announcer_) announcer_(*caption);
        if (reduce) {
            if (!stillCurrent(token)) return abandon(token);
            return then();
        }
        wait(token, fadeInDuration, std::move(then));
    };
    if (reduce) return fadeIn();
    wait(token, fadeOutDuration, std::move(fadeIn));
}

void CapsuleWorkReceiptController::finishPlayback(uint64_t token) {
    if (generation_ != token) return;
    playing_ = false;
    startIfNeeded();
    if (!playing_) {
        displayedActiveCount_ = latestActiveCount_;
        emit changed();
    }
}

void CapsuleWorkReceiptController::cancel() {
    ++generation_;
    if (waiting_) main_.cancel(*waiting_);
    waiting_.reset();
    playing_ = false;
    pending_.clear();
    displayedActiveCount_ = latestActiveCount_;
    event_.reset();
    caption_.reset();
    captionVisible_ = true;
    emit changed();
}

void CapsuleWorkReceiptController::setPresentationAvailable(bool available) {
    if (available == presentationAvailable_) return;
    presentationAvailable_ = available;
    if (!(available && sessionAvailable_)) cancel();
}

void CapsuleWorkReceiptController::setSessionAvailable(bool available) {
    if (available == sessionAvailable_) return;
    sessionAvailable_ = available;
    if (!(available && presentationAvailable_)) cancel();
}

}  // namespace ambrel
