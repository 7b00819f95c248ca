#include "QuenbyCore/events/ObservationSettingsStore.h"

#include <system_error>
#include <utility>

#include "QuenbyCore/foundation/FileIO.h"
#include "QuenbyCore/foundation/Json.h"

namespace quenby {

ObservationSettingsStore::ObservationSettingsStore(std::optional<std::filesystem::path> baseDirectory,
                                                   const Clock& clock)
    : fileURL_((baseDirectory ? std::move(*baseDirectory) : paths::dataRoot()) / kFileName), clock_(clock) {}

ObservationSettings ObservationSettingsStore::load() const {
    std::lock_guard guard(processLockForPath(fileURL_));
    auto text = readStoreFile(fileURL_, clock_.now(), kMaxFileBytes);
    if (!text) return ObservationSettings::safeDefault();
    // A damaged file is reported, never replaced by the default: the next save replaces it.
    return decodeJSON<ObservationSettings>(*text);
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

}  // namespace quenby
