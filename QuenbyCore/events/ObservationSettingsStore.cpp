#include "QuenbyCore/events/ObservationSettingsStore.h"

#include <cerrno>
#include <charconv>
#include <string>
#include <system_error>
#include <utility>

#include "QuenbyCore/foundation/FileIO.h"
#include "QuenbyCore/foundation/Json.h"

namespace quenby {

namespace {

constexpr std::string_view kSetAsideMark = ".damaged-";

// "<seconds>" or "<seconds>-<n>" as moveDamagedFileAside names copies; a
// name it did not make sorts first.
std::pair<long long, long long> setAsideOrder(std::string_view stamp) {
    long long seconds = -1, turn = 0;
    const char* end = stamp.data() + stamp.size();
    auto [rest, error] = std::from_chars(stamp.data(), end, seconds);
    if (error != std::errc()) return {-1, -1};
    if (rest != end && *rest == '-') std::from_chars(rest + 1, end, turn);
    return {seconds, turn};
}

}  // namespace

ObservationSettingsStoreError::ObservationSettingsStoreError(Code code, std::filesystem::path setAside)
    : std::runtime_error("the observation settings were set aside as unusable (\"" + setAside.filename().string() +
                         "\") and none were saved since"),
      code_(code),
      setAside_(std::move(setAside)) {}

ObservationSettingsStore::ObservationSettingsStore(std::optional<std::filesystem::path> baseDirectory,
                                                   const Clock& clock)
    : fileURL_((baseDirectory ? std::move(*baseDirectory) : paths::dataRoot()) / kFileName), clock_(clock) {}

ObservationSettings ObservationSettingsStore::load() const {
    std::lock_guard guard(processLockForPath(fileURL_));
    auto text = readStoreFile(fileURL_, clock_.now(), kMaxFileBytes);
    if (!text) {
        // Rules set aside (now or by an earlier run) are unknown, not absent.
        if (auto copy = newestSetAsideCopy())
            throw ObservationSettingsStoreError(ObservationSettingsStoreError::Code::rulesSetAside, std::move(*copy));
        return ObservationSettings::safeDefault();
    }
    try {
        return decodeJSON<ObservationSettings>(*text);
    } catch (const DecodingError& e) {
        try {
            setStoreFileAside(fileURL_, clock_.now(), storeFileDamage(e));
        } catch (const std::system_error&) {
            // Logged; the file stays and still reads as damaged.
        }
        throw;
    }
}

void ObservationSettingsStore::save(const ObservationSettings& settings) {
    // Encode before touching the disk so a failure writes nothing.
    const std::string bytes = encodePretty(json::encodeValue(settings));
    std::lock_guard guard(processLockForPath(fileURL_));
    createPrivateDirectories(fileURL_.parent_path());
    moveAsideIfDamaged();
    writeFileAtomically(fileURL_, bytes, 0600);
}

void ObservationSettingsStore::moveAsideIfDamaged() const {
    // Keep a file the user could not load so that saving never destroys it silently.
    std::string reason;
    try {
        auto text = readStoreFile(fileURL_, clock_.now(), kMaxFileBytes);
        if (!text) return;
        (void)decodeJSON<ObservationSettings>(*text);
        return;
    } catch (const DecodingError& e) {
        reason = storeFileDamage(e);
    } catch (const std::system_error& e) {
        reason = storeFileDamage(e);
    }
    setStoreFileAside(fileURL_, clock_.now(), reason);
}

std::optional<std::filesystem::path> ObservationSettingsStore::newestSetAsideCopy() const {
    const std::string prefix = std::string(kFileName) + std::string(kSetAsideMark);
    std::error_code error;
    std::filesystem::directory_iterator entries(fileURL_.parent_path(), error);
    if (error == std::errc::no_such_file_or_directory) return std::nullopt;
    if (error) throw std::system_error(error, "list " + fileURL_.parent_path().filename().string());
    std::optional<std::filesystem::path> newest;
    std::pair<long long, long long> newestOrder;
    for (; entries != std::filesystem::directory_iterator(); entries.increment(error)) {
        const std::string name = entries->path().filename().string();
        if (!name.starts_with(prefix)) continue;
        const auto order = setAsideOrder(std::string_view(name).substr(prefix.size()));
        if (!newest || order > newestOrder) {
            newest = entries->path();
            newestOrder = order;
        }
    }
    if (error) throw std::system_error(error, "list " + fileURL_.parent_path().filename().string());
    return newest;
}

}  // namespace quenby
