#pragma once

// The install step of a confirmed update: the archive is fetched from the
// hand-off server, checked once more against its announcement, unpacked into a
// fresh folder beside the running copy, checked as a copy of this application,
// and only then swapped in place of the running copy, which is relaunched.
// Anything refused leaves the running copy as it was.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <stop_token>
#include <string>

#include "QuenbyApp/update/AmbrelUpdateFramework.h"

namespace quenby::app {

struct AmbrelUpdateInstallSettings {
    // The running copy's folder (the prefix above "bin/ambrel").
    std::filesystem::path runningCopy;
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

    // Blocking. Only an http address on 127.0.0.1 is fetched, without
    // redirects; a disk image is refused before anything is written; the body
    // must have the announced length and signature. The zip is unpacked with
    // regular files and folders only (folders 0755; files 0755 when any
    // execute bit was set, else 0644), within the caps, and its program must
    // answer with the identifier and its information file name identifier,
    // edition and the item's build. Throws AmbrelUpdateError (code 2 for the
    // item, 3 for the archive or the copy, 4 for the download),
    // AmbrelUpdateCancelled, quenby::HttpTransportError or std::system_error;
    // then nothing is left behind.
    std::filesystem::path extract(const AmbrelUpdateItem& item, const std::string& address,
                                  std::stop_token stop) override;
    // Removes a copy this installer unpacked; anything else is left alone.
    void discard(const std::filesystem::path& extracted) override;
    // Exchanges the unpacked copy with the running copy's folder, removes the
    // old one and relaunches. Throws std::system_error when the swap fails (the
    // running copy is then unchanged) and whatever the relauncher throws.
    void installAndRelaunch(const std::filesystem::path& extracted) override;

private:
    bool isUnpackedCopy(const std::filesystem::path& folder) const;
    void unpack(const std::string& zip, const std::filesystem::path& folder, std::stop_token stop) const;
    void checkCopy(const std::filesystem::path& folder, const AmbrelUpdateItem& item, std::stop_token stop) const;

    AmbrelUpdateInstallSettings settings_;
};

}  // namespace quenby::app
