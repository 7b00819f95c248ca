#pragma once

// The application's user driver. It keeps an announced archive in the
// application's hands until the user confirms: the archive is accepted,
// downloaded and verified in the background, offered in a non-modal prompt,
// and only after the confirmation verified once more and served from the
// hand-off server, whose address the framework then downloads from. Every
// other step goes to the standard driver, some only when the user started the
// check. Main thread only; background work comes back through `main` and acts
// only while its generation is current.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <stop_token>
#include <string>

#include "QuenbyApp/update/AmbrelPreparedUpdateTransport.h"
#include "QuenbyApp/update/AmbrelUpdateArchive.h"
#include "QuenbyApp/update/AmbrelUpdatePrompt.h"
#include "QuenbyApp/update/AmbrelUpdateUserDriver.h"
#include "QuenbyCore/foundation/OwnerGuard.h"
#include "QuenbyCore/foundation/TaskSlot.h"

namespace quenby {
class Scheduler;
}

namespace quenby::app {

struct AmbrelUpdateDriverServices {
    // The main thread's executor: background results come back on it.
    Scheduler* main = nullptr;
    // The framework's standard driver (draws nothing here); required.
    std::unique_ptr<AmbrelUpdateUserDriver> standard;
    // Downloads and verifies an archive into the staging folder (blocking,
    // throws AmbrelUpdateCancelled when stopped). None: the staging folder's
    // AmbrelUpdatePreparer.
    std::function<std::filesystem::path(const AmbrelUpdateArchive&, std::stop_token)> prepare;
    // Runs a blocking job away from the main thread. None: a thread of the
    // driver's own (joined before the driver goes).
    std::function<void(std::function<void()>)> runInBackground;
    // Draws the prompt; none: nothing is drawn.
    AmbrelUpdatePrompt::WindowFactory makePromptWindow;
    // The hand-off server's limit on one exchange.
    std::chrono::milliseconds handOffDeadline = AmbrelPreparedUpdateTransport::defaultDeadline;
};

class AmbrelUpdateDriver final : public AmbrelPreparingUserDriver {
public:
    AmbrelUpdateDriver(const AmbrelUpdateDriverSettings& settings, AmbrelUpdateDriverServices services);
    ~AmbrelUpdateDriver() override;
    AmbrelUpdateDriver(const AmbrelUpdateDriver&) = delete;
    AmbrelUpdateDriver& operator=(const AmbrelUpdateDriver&) = delete;

    // AmbrelPreparingUserDriver
    void setOnStateChange(StateCallback callback) override { onStateChange_ = std::move(callback); }
    // An archive that failed its verification is never downloaded again by
    // this driver: announced again, it is refused at once, with the failure.
    void setOnOfferWithdrawn(std::function<void()> callback) override { onOfferWithdrawn_ = std::move(callback); }
    std::optional<std::string> preparedTransport(const AmbrelUpdateItem& item) override;
    bool confirmPreparedUpdate() override;
    // Hides the prompt and answers a pending announcement with dismiss.
    void postpone();

    // AmbrelUpdateUserDriver
    void showUserInitiatedUpdateCheck(std::function<void()> cancellation) override;
    void showUpdateFound(const AmbrelUpdateItem& item, bool userInitiated, AmbrelUpdateReply reply) override;
    void showUpdateNotFound(const std::string& description, AmbrelUpdateAcknowledgement acknowledgement) override;
    void showUpdaterError(const std::string& description, AmbrelUpdateAcknowledgement acknowledgement) override;
    void showDownloadInitiated(std::function<void()> cancellation) override;
    void showDownloadDidReceiveExpectedContentLength(std::uint64_t length) override;
    void showDownloadDidReceiveData(std::uint64_t length) override;
    void showDownloadDidStartExtractingUpdate() override;
    void showExtractionReceivedProgress(double progress) override;
    void showReadyToInstallAndRelaunch(AmbrelUpdateReply reply) override;
    void showInstallingUpdate(bool applicationTerminated, std::function<void()> retryTerminatingApplication) override;
    void showUpdateInstalledAndRelaunched(bool relaunched, AmbrelUpdateAcknowledgement acknowledgement) override;
    void showUpdateInFocus() override;
    void dismissUpdateInstallation() override;

    // For the interface and tests.
    AmbrelUpdatePrompt& prompt() { return prompt_; }
    bool hasPendingChoice() const { return static_cast<bool>(pendingChoice_); }
    const std::optional<std::string>& lastReadyIdentifier() const { return lastReadyIdentifier_; }
    const std::optional<std::string>& requestedIdentifier() const { return requestedIdentifier_; }
    const std::optional<std::string>& confirmedIdentifier() const { return confirmedIdentifier_; }
    const AmbrelPreparedUpdateTransport* transport() const { return transport_.get(); }

private:
    struct Prepared {
        AmbrelUpdateArchive archive;
        std::filesystem::path file;
    };

    void report(AmbrelUpdateState state, const std::string& message);
    // Cancels the running job and starts `work` with a fresh stop token.
    void startJob(std::function<void(std::stop_token)> work);
    void cancelJob();
    // Stops and releases a hand-off server away from the main thread: its stop
    // joins a thread that may be verifying or sending a reply. Then removes
    // `installedArchive` when given.
    void retire(std::shared_ptr<AmbrelPreparedUpdateTransport> transport,
                std::filesystem::path installedArchive = {});
    // Hands work back to the main thread, where it runs while this driver
    // lives; made on the main thread, called from a job.
    using ToMain = std::function<void(std::function<void(AmbrelUpdateDriver&)>)>;
    ToMain toMain();
    void preparationFinished(std::uint64_t generation, const AmbrelUpdateItem& item,
                             const AmbrelUpdateArchive& archive, std::filesystem::path file);
    void preparationFailed(std::uint64_t generation, const std::string& identifier, const std::string& description,
                           bool refused);
    // Withdraws the offer and reports the refusal of an archive.
    void refuseArchive(const std::string& description);
    void showPrompt(const AmbrelUpdateItem& item, bool ready, bool focus);

    std::string publicKey_;
    std::string channel_;
    bool showsUserInterface_;
    AmbrelUpdateDriverServices services_;
    StateCallback onStateChange_;
    std::function<void()> onOfferWithdrawn_;
    // Identifiers of archives whose download did not verify.
    std::set<std::string> refusedArchives_;

    std::uint64_t generation_ = 0;
    AmbrelUpdateReply pendingChoice_;
    std::optional<Prepared> prepared_;
    std::optional<AmbrelUpdateItem> currentItem_;
    std::optional<std::string> lastReadyIdentifier_;
    std::optional<std::string> requestedIdentifier_;
    std::optional<std::string> confirmedIdentifier_;
    std::shared_ptr<AmbrelPreparedUpdateTransport> transport_;
    bool userInitiated_ = false;
    AmbrelUpdatePrompt prompt_;

    std::stop_source jobStop_;
    OwnerGuard alive_;
    // Last: their threads end before the fields above go.
    TaskSlot retired_;
    TaskSlot jobs_;
};

}  // namespace quenby::app
