#pragma once

// Keeps the observation settings in "observation-settings.json" under the
// data root. The file is the only state: nothing is cached in memory.

#include <cstdint>
#include <filesystem>
#include <optional>

#include "QuenbyCore/events/ObservationSettings.h"
#include "QuenbyCore/foundation/Clock.h"

namespace quenby {

// Thread-safe (actor): load and save run one at a time, also across store
// instances of one process (they share the file's process-wide lock).
class ObservationSettingsStore {
public:
    static constexpr const char* kFileName = "observation-settings.json";
    // Far above any real file: a rule takes about 150 bytes.
    static constexpr uint64_t kMaxFileBytes = 1 << 20;

    // `baseDirectory` absent: paths::dataRoot(). Nothing is read or created here.
    // `clock` dates a damaged file moved aside; it must outlive the store.
    explicit ObservationSettingsStore(std::optional<std::filesystem::path> baseDirectory = std::nullopt,
                                      const Clock& clock = SystemClock::shared());

    ObservationSettingsStore(const ObservationSettingsStore&) = delete;
    ObservationSettingsStore& operator=(const ObservationSettingsStore&) = delete;

    // The settings in the file; ObservationSettings::safeDefault() when there is
    // no file (nothing is written). A damaged file is never replaced by the
    // default: throws DecodingError when it does not decode, std::system_error
    // when it cannot be read. What is never a settings file (a link, a folder,
    // a file over kMaxFileBytes) is moved aside (logged) and reads as no file.
    ObservationSettings load() const;

    // Creates the folder (0700, with parents) and replaces the file atomically
    // (pretty form, mode 0600). A previous file that cannot be read or decoded is
    // first moved aside as "<name>.damaged-<unix seconds>" (logged) rather than overwritten.
    // Throws std::system_error; on failure the previous file, if any, is unchanged.
    void save(const ObservationSettings& settings);

    const std::filesystem::path& fileURL() const { return fileURL_; }

private:
    // Caller holds the file's lock.
    void moveAsideIfDamaged() const;

    const std::filesystem::path fileURL_;
    const Clock& clock_;
};

}  // namespace quenby
