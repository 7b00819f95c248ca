#pragma once

// The application's single handle on self-update. It validates the
// installation's update configuration, creates the application's user driver
// and the update framework (with itself as the framework's delegate), answers
// the framework's questions, and keeps the state, message and available version
// the interface shows. Main thread only, except where said.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include <nlohmann/json.hpp>

#include "QuenbyApp/shell/AmbrelUpdateState.h"
#include "QuenbyApp/update/AmbrelUpdateConfiguration.h"
#include "QuenbyApp/update/AmbrelUpdateFramework.h"
#include "QuenbyApp/update/AmbrelUpdateUserDriver.h"
#include "QuenbyCore/foundation/OwnerGuard.h"

namespace quenby {
class Scheduler;
}

namespace quenby::app {

// The display version and build of an available update.
struct AmbrelUpdateManifest {
    std::string version;
    std::uint64_t build = 0;
    friend bool operator==(const AmbrelUpdateManifest&, const AmbrelUpdateManifest&) = default;
};

// Where the updater finds its bundle and how it builds its parts.
struct AmbrelUpdaterServices {
    // The main thread's executor; the framework's availability reports hop onto it.
    Scheduler* main = nullptr;
    // The installation's information dictionary; the empty one when there is none.
    std::function<nlohmann::json()> readInfo;
    // The user's cache folder ($XDG_CACHE_HOME, else ~/.cache).
    std::filesystem::path cachesFolder;
    // A build tree's own program: it never updates itself, whatever it
    // finds beside it; start() says so and builds nothing.
    bool runsFromBuildTree = false;
    // Why the running copy cannot install updates into its own folder; none
    // (or no function) when it can. Asked once by start().
    std::function<std::optional<std::string>()> installRefusal;
    std::function<std::unique_ptr<AmbrelPreparingUserDriver>(const AmbrelUpdateDriverSettings&)> makeDriver;
    std::function<std::unique_ptr<AmbrelUpdateFramework>(const nlohmann::json& info,
                                                         const AmbrelUpdateConfiguration& configuration,
                                                         AmbrelUpdateUserDriver& driver,
                                                         AmbrelUpdaterDelegate& delegate)>
        makeFramework;
};

class AmbrelUpdater final : public AmbrelUpdaterDelegate {
public:
    static constexpr const char* unconfirmedDownloadAddress = "ambrel-prepared-update://unconfirmed/update.dmg";
    static constexpr const char* defaultBundleIdentifier = "com.quenby.app";
    // The message of a build tree's program.
    static constexpr const char* buildTreeMessage = "构建目录中的Ambrel不会自行更新，请重新构建以获取新版本。";

    explicit AmbrelUpdater(AmbrelUpdaterServices services);
    ~AmbrelUpdater() override;
    AmbrelUpdater(const AmbrelUpdater&) = delete;
    AmbrelUpdater& operator=(const AmbrelUpdater&) = delete;

    // Validates, builds and starts the framework; does nothing once it exists.
    // A build tree's program and a copy that cannot install updates stay
    // unconfigured with the reason as their message, and no framework is built.
    void start();
    // A user-initiated check; nothing when there is no framework or it cannot check now.
    void check();
    // Asks the driver to install the prepared update; false when nothing is ready
    // or there is no driver.
    bool confirmPreparedUpdate();
    // A second launch asked to be shown: an update awaiting its answer comes into focus.
    void showUpdateInFocus();

    AmbrelUpdateState state() const { return state_; }
    const std::optional<AmbrelUpdateManifest>& availableUpdate() const { return availableUpdate_; }
    const std::optional<std::string>& message() const { return message_; }
    bool canCheckForUpdates() const;
    const std::optional<AmbrelUpdateConfiguration>& configuration() const { return configuration_; }
    // The staging folder of a configured updater.
    const std::optional<std::filesystem::path>& stagingFolder() const { return stagingFolder_; }

    // Called after every change of state, message, available update or the
    // framework's can-check flag, at the end of start() and by every check()
    // that passes its first step.
    std::function<void()> onChange;

    // The framework's delegate.
    std::set<std::string> allowedChannels() override;
    void shouldProceedWithUpdate(const AmbrelUpdateItem& item) override;
    void willDownloadUpdate(const AmbrelUpdateItem& item, AmbrelUpdateDownloadRequest& request) override;
    void didFindValidUpdate(const AmbrelUpdateItem& item) override;
    void didNotFindUpdate() override;
    void didAbortWithError(const std::string& description) override;
    // Withdraws the available update, then fails as didAbortWithError does.
    void didRefuseFeed(const std::string& description) override;

    // "<caches>/<identifier or com.quenby.app>/PreparedUpdates/<channel>".
    static std::filesystem::path stagingFolderFor(const std::filesystem::path& caches, const nlohmann::json& info,
                                                  const std::string& channel);

private:
    void setState(AmbrelUpdateState state, std::string message);
    void changed();

    AmbrelUpdaterServices services_;
    std::unique_ptr<AmbrelPreparingUserDriver> driver_;
    std::unique_ptr<AmbrelUpdateFramework> updater_;
    std::optional<AmbrelUpdateConfiguration> configuration_;
    std::optional<std::filesystem::path> stagingFolder_;
    AmbrelUpdateState state_ = AmbrelUpdateState::idle;
    std::optional<AmbrelUpdateManifest> availableUpdate_;
    std::optional<std::string> message_;
    // Retired at destruction, so late reports from other threads do nothing.
    OwnerGuard alive_;
};

}  // namespace quenby::app
