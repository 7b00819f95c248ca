#include "QuenbyApp/update/AmbrelApplicationUpdater.h"

#include "QuenbyApp/shell/AmbrelRuntimeEnvironment.h"
#include "QuenbyApp/update/AmbrelStandardUserDriver.h"
#include "QuenbyApp/update/AmbrelUpdateDriver.h"
#include "QuenbyApp/update/AmbrelUpdateInstaller.h"
#include "QuenbyApp/update/SignedFeedUpdateFramework.h"
#include "QuenbyCore/events/ObservationSettings.h"

namespace quenby::app {

std::unique_ptr<AmbrelUpdater> makeApplicationUpdater(Scheduler& main, const AmbrelRuntimeEnvironment& environment,
                                                      AmbrelUpdatePrompt::WindowFactory makePromptWindow,
                                                      std::function<void(const std::filesystem::path&)> relaunch) {
    AmbrelUpdateInstallSettings install;
    install.runningCopy = environment.bundleURL().value_or(std::filesystem::path());
    install.installedCopy = environment.installedBundle();
    install.identifier = kQuenbyApplicationIdentifier;
    install.relaunch = std::move(relaunch);
    auto installer = std::make_shared<AmbrelUpdateInstaller>(std::move(install));
    auto makeDriver = [&main, installer, makePromptWindow = std::move(makePromptWindow)](
                          const AmbrelUpdateDriverSettings& settings) -> std::unique_ptr<AmbrelPreparingUserDriver> {
        // The install step checks archives against the same key and channel.
        installer->setVerification(settings.publicKey, settings.channel);
        AmbrelUpdateDriverServices services;
        services.main = &main;
        services.standard = std::make_unique<AmbrelStandardUserDriver>();
        services.makePromptWindow = makePromptWindow;
        return std::make_unique<AmbrelUpdateDriver>(settings, std::move(services));
    };
    AmbrelUpdaterServices services =
        signedFeedUpdaterServices(main, environment.program(), std::move(makeDriver), installer);
    services.runsFromBuildTree = environment.runsFromBuildTree();
    // A copy in a shared folder says so instead of offering what it could not install.
    services.installRefusal = [installer]() -> std::optional<std::string> {
        if (auto refused = installer->refusal()) return std::string(refused->what());
        return std::nullopt;
    };
    return std::make_unique<AmbrelUpdater>(std::move(services));
}

}  // namespace quenby::app
