#pragma once

// The update framework's user driver: every step of an update cycle that could
// involve the user. All callbacks run on the main thread; each reply or
// acknowledgement may be called at most once, from the main thread, at any
// later time.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "QuenbyApp/shell/AmbrelUpdateState.h"
#include "QuenbyApp/update/AmbrelUpdateItem.h"

namespace quenby::app {

// The answer to an announced update.
enum class AmbrelUpdateChoice {
    skip,     // skip this version
    install,  // download from the address the delegate gives and install
    dismiss,  // not now
};

using AmbrelUpdateReply = std::function<void(AmbrelUpdateChoice)>;
using AmbrelUpdateAcknowledgement = std::function<void()>;

class AmbrelUpdateUserDriver {
public:
    virtual ~AmbrelUpdateUserDriver() = default;

    // The user started a check; `cancellation` ends it.
    virtual void showUserInitiatedUpdateCheck(std::function<void()> cancellation) = 0;
    // A newer item of the configured channel was found and the delegate let it
    // proceed. The cycle waits for `reply`.
    virtual void showUpdateFound(const AmbrelUpdateItem& item, bool userInitiated, AmbrelUpdateReply reply) = 0;
    // No newer item: `description` says so. The cycle waits for `acknowledgement`.
    virtual void showUpdateNotFound(const std::string& description, AmbrelUpdateAcknowledgement acknowledgement) = 0;
    // The cycle failed with the error's description. It waits for `acknowledgement`.
    virtual void showUpdaterError(const std::string& description, AmbrelUpdateAcknowledgement acknowledgement) = 0;

    // The confirmed download's progress and the extraction.
    virtual void showDownloadInitiated(std::function<void()> cancellation) = 0;
    virtual void showDownloadDidReceiveExpectedContentLength(std::uint64_t length) = 0;
    virtual void showDownloadDidReceiveData(std::uint64_t length) = 0;
    virtual void showDownloadDidStartExtractingUpdate() = 0;
    virtual void showExtractionReceivedProgress(double progress) = 0;
    // The copy is extracted and checked: install replaces the running copy and
    // relaunches it; any other answer removes the extracted copy.
    virtual void showReadyToInstallAndRelaunch(AmbrelUpdateReply reply) = 0;
    virtual void showInstallingUpdate(bool applicationTerminated, std::function<void()> retryTerminatingApplication) = 0;
    virtual void showUpdateInstalledAndRelaunched(bool relaunched, AmbrelUpdateAcknowledgement acknowledgement) = 0;

    // A user-initiated check or a second launch while an update awaits its answer.
    virtual void showUpdateInFocus() = 0;
    // The cycle ended; whatever it showed goes away.
    virtual void dismissUpdateInstallation() = 0;
};

// What the updater creates its application driver with.
struct AmbrelUpdateDriverSettings {
    // The installation's information dictionary (the main bundle's).
    nlohmann::json bundleInfo = nlohmann::json::object();
    std::string publicKey;  // raw 32 bytes
    std::filesystem::path cacheDirectory;
    bool showsUserInterface = true;
    std::string channel;
};

// The application's user driver as the updater sees it: it prepares an
// announced archive itself and hands it to the framework only after the
// user's confirmation.
class AmbrelPreparingUserDriver : public AmbrelUpdateUserDriver {
public:
    using StateCallback = std::function<void(AmbrelUpdateState, const std::string& message)>;

    // How the driver reports its steps; set once by the updater.
    virtual void setOnStateChange(StateCallback callback) = 0;
    // The hand-off address for `item` once its installation was confirmed and
    // the hand-off server listens; none otherwise.
    virtual std::optional<std::string> preparedTransport(const AmbrelUpdateItem& item) = 0;
    // Starts the installation of the prepared archive; false (and the request
    // recorded) when nothing is ready.
    virtual bool confirmPreparedUpdate() = 0;
    // How the driver says that the announced update cannot be installed from
    // this feed entry (its archive was refused), just before it reports the
    // failure; set once by the updater. None: nothing is told.
    virtual void setOnOfferWithdrawn(std::function<void()> callback) { (void)callback; }
};

}  // namespace quenby::app
