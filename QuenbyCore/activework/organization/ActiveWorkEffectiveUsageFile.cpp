#include "QuenbyCore/activework/organization/ActiveWorkEffectiveUsageFile.h"

#include <sys/stat.h>

#include "QuenbyCore/foundation/FileIO.h"

namespace quenby {

ActiveWorkEffectiveUsageFile::ActiveWorkEffectiveUsageFile(std::filesystem::path folder)
    : folder_(std::move(folder)), path_(folder_ / fileName) {}

std::optional<ActiveWorkEffectiveUsageFile::Stamp> ActiveWorkEffectiveUsageFile::currentStamp() const {
    struct stat info {};
    if (::lstat(path_.c_str(), &info) != 0) return std::nullopt;
    return Stamp{static_cast<uint64_t>(info.st_ino), static_cast<int64_t>(info.st_size),
                 static_cast<int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec};
}

const ActiveWorkEffectiveUsage& ActiveWorkEffectiveUsageFile::load(Timestamp now) {
    const std::optional<Stamp> stamp = currentStamp();
    if (usage_ && stamp == stamp_) return *usage_;
    ActiveWorkEffectiveUsage usage;
    try {
        if (const std::optional<std::string> text = readStoreFile(path_, now, maxFileBytes))
            usage = decodeJSON<ActiveWorkEffectiveUsage>(*text);
    } catch (const std::exception& e) {
        usage = {};
        // Kept for inspection: the next save must not overwrite it.
        try {
            setStoreFileAside(path_, now, storeFileDamage(e));
        } catch (const std::exception&) {
        }
    }
    usage.lastSampleAt.reset();
    usage_ = std::move(usage);
    stamp_ = currentStamp();  // after a move aside: no file
    return *usage_;
}

void ActiveWorkEffectiveUsageFile::record(const std::vector<ActiveWorkUsageSample>& samples,
                                          const std::string& timeZoneID) {
    if (samples.empty()) return;
    load(samples.front().at);
    std::optional<Timestamp> savedAt;  // the last available sample
    for (const ActiveWorkUsageSample& sample : samples) {
        usage_->sample(sample.at, sample.lastInputAt, sample.available, timeZoneID);
        if (sample.available) savedAt = sample.at;
    }
    if (!savedAt) return;
    const Timestamp at = *savedAt;
    if (lastSaveAt_ && at.secondsSince(*lastSaveAt_) < saveIntervalSeconds) return;
    createPrivateDirectories(folder_);
    writeFileAtomically(path_, encodeJSON(*usage_, {.pretty = true}), 0600);
    stamp_ = currentStamp();
    lastSaveAt_ = at;
}

}  // namespace quenby
