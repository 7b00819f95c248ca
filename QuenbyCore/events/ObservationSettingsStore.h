#pragma once

// Keeps the observation settings in "observation-settings.json" under the
// data root. The file is the only state: nothing is cached in memory.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>

#include "QuenbyCore/events/ObservationSettings.h"
#include "QuenbyCore/foundation/Clock.h"

namespace quenby {

// What load() throws when the file is gone but a copy of it was set aside as
// unusable: the user's rules are still unknown, not the defaults.
class ObservationSettingsStoreError : public std::runtime_error {
public:
    enum class Code { rulesSetAside };
    ObservationSettingsStoreError(Code code, std::filesystem::path setAside);
    Code code() const { return code_; }
    // The newest copy set aside.
    const std::filesystem::path& setAsidePath() const { return setAside_; }

private:
    Code code_;
    std::filesystem::path setAside_;
};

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

    // The settings in the file; ObservationSettings::safeDefault() only when
    // the user never had a file (nothing is written). A damaged file is never
    // read as the default, since the user's rules would silently not apply:
    // one that does not decode is moved aside as "<name>.damaged-<unix
    // seconds>" (logged) and DecodingError is thrown; one that cannot be read
    // stays and std::system_error is thrown. What is never a settings file (a
    // link, a folder, a file over kMaxFileBytes) is moved aside too (logged).
    // While no file is there and such a copy is, throws
    // ObservationSettingsStoreError(rulesSetAside), until the next save.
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
    // The newest "<name>.damaged-..." beside the file, if any. Throws
    // std::system_error when the folder cannot be listed.
    std::optional<std::filesystem::path> newestSetAsideCopy() const;

    const std::filesystem::path fileURL_;
    const Clock& clock_;
};

}  // namespace quenby
