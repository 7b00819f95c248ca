#pragma once

// "effective-usage.json" in the active-work store's folder: the cached usage
// record and the sampling that feeds it, saved at most once a minute while the
// desktop is available. An unreadable file is moved aside before it would be
// replaced, never overwritten. Not thread-safe: the store touches it only
// under its folder lock.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "QuenbyCore/activework/organization/ActiveWorkEffectiveUsage.h"

namespace quenby {

class ActiveWorkEffectiveUsageFile {
public:
    static constexpr const char* fileName = "effective-usage.json";
    static constexpr double saveIntervalSeconds = 60;
    // Far above any real file: 90 days of intervals at a few hundred a day
    // take about 2 MB.
    static constexpr uint64_t maxFileBytes = 16 << 20;

    // `folder` is the store's root folder; nothing is read until `load`.
    explicit ActiveWorkEffectiveUsageFile(std::filesystem::path folder);
    ActiveWorkEffectiveUsageFile(const ActiveWorkEffectiveUsageFile&) = delete;
    ActiveWorkEffectiveUsageFile& operator=(const ActiveWorkEffectiveUsageFile&) = delete;

    // The cached record; the file is read on the first call and again whenever
    // it changed since this object last read or wrote it (another store's
    // save), so the record follows the file. Missing or unreadable (also a
    // link, a folder or a file over maxFileBytes): the empty record, an
    // unreadable file moved aside as of `now` (logged). Never throws.
    const ActiveWorkEffectiveUsage& load(Timestamp now);

    // Samples the cached record with the user's calendar (`timeZoneID`, empty:
    // the current zone), in order, and saves once when a minute has passed
    // between the last save and the batch's last available sample. Throws
    // std::system_error or EncodingError when the save fails; the samples stay
    // cached and the next batch tries again.
    void record(const std::vector<ActiveWorkUsageSample>& samples, const std::string& timeZoneID = {});

    const std::filesystem::path& path() const { return path_; }

private:
    // What tells one version of the file from another: an atomic replace
    // gives a new inode. nullopt: no file.
    struct Stamp {
        uint64_t inode = 0;
        int64_t size = 0;
        int64_t modifiedNanoseconds = 0;
        friend bool operator==(const Stamp&, const Stamp&) = default;
    };
    std::optional<Stamp> currentStamp() const;

    std::filesystem::path folder_;
    std::optional<Stamp> stamp_;  // of the file as last read or written
    std::filesystem::path path_;
    std::optional<ActiveWorkEffectiveUsage> usage_;
    std::optional<Timestamp> lastSaveAt_;
};

}  // namespace quenby
