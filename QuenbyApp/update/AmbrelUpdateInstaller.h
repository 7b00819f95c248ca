#pragma once

// The install step of a confirmed update: the archive is fetched from the
// hand-off server, checked once more against its announcement, unpacked into a
// fresh folder beside the running copy, checked as a copy of this application,
// and only then swapped in place of the running copy, which is relaunched.
// Anything refused leaves the running copy as it was. Only a folder that is
// the program's own is ever replaced: the installed copy, or a folder holding
// nothing but a copy's members; a copy laid out in a shared prefix (~/.local,
// /usr) refuses to update itself.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <stop_token>
#include <string>

#include "QuenbyApp/shell/AmbrelRuntimeEnvironment.h"
#include "QuenbyApp/update/AmbrelCopyInventory.h"
#include "QuenbyApp/update/AmbrelUpdateFramework.h"

namespace quenby::app {

struct AmbrelUpdateInstallSettings {
    // The running copy's folder (the prefix above "bin/ambrel").
    std::filesystem::path runningCopy;
    // The installed copy's folder ("~/.local/opt/Ambrel"): the application's
    // own, whatever updates put in it. Any other folder is replaced only while
    // it holds nothing but a copy's members.
    std::filesystem::path installedCopy;
    // The configuration's raw 32-byte key and its channel (= edition).
    std::string publicKey;
    std::string channel;
    // What the new copy's program and information file must name.
    std::string identifier;
    // Caps of one archive: entries, and bytes written when unpacked.
    std::size_t maximumEntries = 10'000;
    std::uint64_t maximumUnpackedBytes = std::uint64_t{1} << 30;
    // Starts the new program once this process has quit, and asks to quit.
    // Throws when the relauncher cannot start.
    std::function<void(const std::filesystem::path& program)> relaunch;
};

class AmbrelUpdateInstaller final : public AmbrelUpdateInstallStep {
public:
    // The unpacked copies' folder names beside the running copy: ".Ambrel-update-XXXXXX".
    static constexpr const char* folderPrefix = ".Ambrel-update-";

    explicit AmbrelUpdateInstaller(AmbrelUpdateInstallSettings settings);

    // The configuration's key and channel, when they are known only after
    // construction; set on the main thread before any extraction starts.
    void setVerification(std::string publicKey, std::string channel);

    // Why the running copy cannot replace itself (sharedFolder, or
    // invalidSource for a copy not laid out as a folder); none when it can.
    // Reads the copy's folder, stopping at the first foreign entry.
    // Thread-safe.
    std::optional<AmbrelInstallationError> refusal() const;

    // Blocking. Only an http address on 127.0.0.1 is fetched, without
    // redirects; a disk image is refused before anything is written; the body
    // must have the announced length and signature. The zip is unpacked with
    // regular files and folders only (folders 0755; files 0755 when any
    // execute bit was set, else 0644), within the caps, and its program must
    // answer with the identifier and its information file name identifier,
    // edition and the item's build. Throws AmbrelInstallationError when the
    // running copy cannot replace itself (before anything is fetched),
    // AmbrelUpdateError (code 2 for the item, 3 for the archive or the copy, 4
    // for the download), AmbrelUpdateCancelled, quenby::HttpTransportError or
    // std::system_error; then nothing is left behind.
    std::filesystem::path extract(const AmbrelUpdateItem& item, const std::string& address,
                                  std::stop_token stop) override;
    // Removes a copy this installer unpacked and has not swapped in; anything
    // else is left alone.
    void discard(const std::filesystem::path& extracted) override;
    // Checks the running copy's folder again, exchanges the unpacked copy with
    // it, removes of the old copy exactly what that check listed and is still
    // as listed (anything that appeared or changed since stays, in the folder
    // beside the copy) and relaunches. Throws AmbrelInstallationError when the copy cannot replace
    // itself, std::system_error when the swap fails (the running copy is then
    // unchanged in both cases) and whatever the relauncher throws.
    void installAndRelaunch(const std::filesystem::path& extracted) override;

private:
    // The running copy's folder, listed without following links; throws as refusal() says.
    AmbrelCopyInventory listOwnFolder() const;
    bool isUnpacked(const std::filesystem::path& folder) const;
    void unpack(const std::string& zip, const std::filesystem::path& folder, std::stop_token stop) const;
    void checkCopy(const std::filesystem::path& folder, const AmbrelUpdateItem& item, std::stop_token stop) const;

    AmbrelUpdateInstallSettings settings_;
    mutable std::mutex mutex_;
    // Folders this installer unpacked and has neither discarded nor swapped in.
    std::set<std::filesystem::path> unpacked_;
};

}  // namespace quenby::app
