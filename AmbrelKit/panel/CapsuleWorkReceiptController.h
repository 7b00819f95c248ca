#pragma once

// Turns what a refresh of the active work has just committed (items found,
// items completed) into short receipts in the resting capsule: for a moment
// the capsule's status line gives way to a caption that counts them ("新发现 2
// 件", "已完成 1 件"), a work-receipt field event drives the capsule's light
// sweep and the orb, and the capsule's item count is held at its old value
// until the caption has faded back to the status line.
//
// Receipts play only while the capsule rests on screen and automatic content
// work is allowed; losing either cancels at once. Every wait goes through the
// main scheduler and is followed by a check of the playback's generation, so
// a cancelled playback never writes the published state again.
// Main thread only.

#include <QObject>

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "AmbrelKit/model/AmbrelCapsuleReceipts.h"
#include "AmbrelKit/model/AmbrelPanelState.h"
#include "QuenbyCore/foundation/Scheduler.h"

namespace ambrel {

class CapsuleWorkReceiptController final : public QObject, public AmbrelCapsuleReceipts {
    Q_OBJECT

public:
    using Change = quenby::ActiveWorkCommittedChange;

    static constexpr double fadeOutDuration = 0.14;
    static constexpr double fadeInDuration = 0.22;
    static constexpr double captionHold = 2.2;
    static constexpr double maximumAge = 20;  // seconds a result or a queued batch stays playable
    static constexpr size_t rememberedCommits = 64;

    // `reduceMotion` is read once per caption change; absent: motion allowed.
    explicit CapsuleWorkReceiptController(quenby::Scheduler& main, std::function<bool()> reduceMotion = {},
                                          QObject* parent = nullptr);
    ~CapsuleWorkReceiptController() override;

    // ---- published state ----
    const std::optional<std::string>& caption() const { return caption_; }
    bool captionVisible() const { return captionVisible_; }
    const std::optional<AmbrelFieldEvent>& event() const { return event_; }
    std::optional<int> displayedActiveCount() const { return displayedActiveCount_; }
    // Seconds of the caption's current fade (0 with reduced motion).
    double fadeDuration() const { return fadeDuration_; }
    bool isPlaying() const { return playing_; }
    bool presentationAvailable() const { return presentationAvailable_; }
    bool sessionAvailable() const { return sessionAvailable_; }

    // ---- inputs ----
    void update(const std::vector<quenby::ActiveWorkItem>& active,
                const std::vector<quenby::ActiveWorkItemDisposition>& archived,
                const quenby::ActiveWorkRefreshResult* receipt) override;
    void remember(const std::vector<quenby::ActiveWorkItem>& active,
                  const std::vector<quenby::ActiveWorkItemDisposition>& archived) override;
    // Stops any playback and restores the resting state.
    void cancel();
    void setPresentationAvailable(bool available);
    void setSessionAvailable(bool available);
    // Told each caption as it appears, for assistive technologies.
    void setAnnouncer(std::function<void(const std::string&)> announcer) { announcer_ = std::move(announcer); }

    // The caption for `count` changes of `kind`.
    static std::string captionText(Change::Kind kind, size_t count);

signals:
    void changed();

private:
    using Step = std::function<void()>;

    void reconcile(const std::vector<quenby::ActiveWorkItem>& active,
                   const std::vector<quenby::ActiveWorkItemDisposition>& archived);
    void receive(const quenby::ActiveWorkRefreshResult& result, quenby::Timestamp now);
    void startIfNeeded();
    bool stillCurrent(uint64_t token) const;
    // Ends the playback `token` because a check failed.
    void abandon(uint64_t token);
    // Runs `next` after `seconds` if the playback is still current.
    void wait(uint64_t token, double seconds, Step next);
    void runLoop(uint64_t token);
    void playKinds(uint64_t token, std::map<std::string, Change> batch, size_t kindIndex);
    void transitionCaption(uint64_t token, std::optional<std::string> caption, std::optional<Change::Kind> kind,
                           Step then);
    void finishPlayback(uint64_t token);
    bool isValid(const Change& change) const;
    quenby::Timestamp now() const { return main_.clock().now(); }

    quenby::Scheduler& main_;
    std::function<bool()> reduceMotion_;
    std::function<void(const std::string&)> announcer_;

    std::optional<std::string> caption_;
    bool captionVisible_ = true;
    std::optional<AmbrelFieldEvent> event_;
    std::optional<int> displayedActiveCount_;
    std::optional<int> latestActiveCount_;
    double fadeDuration_ = fadeInDuration;

    bool playing_ = false;
    uint64_t generation_ = 0;
    std::optional<quenby::TaskId> waiting_;  // the playback's scheduled step
    std::map<std::string, Change> pending_;
    quenby::Timestamp pendingAt_ = quenby::Timestamp::fromMicroseconds(INT64_MIN / 2);
    std::vector<quenby::Uuid> recentCommits_;
    std::set<std::string> seenKeys_;
    std::set<quenby::Uuid> seenIDs_;
    std::set<std::string> activeKeys_;
    std::set<std::string> completedKeys_;
    bool presentationAvailable_ = false;
    bool sessionAvailable_ = true;
};

}  // namespace ambrel
