#include "QuenbyCore/activework/organization/ActiveWorkEffectiveUsageFile.h"

#include "QuenbyCore/foundation/FileIO.h"

namespace quenby {

ActiveWorkEffectiveUsageFile::ActiveWorkEffectiveUsageFile(std::filesystem::path folder)
    : folder_(std::move(folder)), path_(folder_ / fileName) {}

const ActiveWorkEffectiveUsage& ActiveWorkEffectiveUsageFile::load(Timestamp now) {
    if (usage_) return *usage_;
    ActiveWorkEffectiveUsage usage;
    try {
        if (const std::optional<std::string> text = readFileIfExists(path_))
            usage = decodeJSON<ActiveWorkEffectiveUsage>(*text);
    } catch (const std::exception&) {
        usage = {};
        // Kept for inspection: the next save must not overwrite it.
        try {
            moveDamagedFileAside(path_, now);
        } catch (const std::exception&) {
        }
    }
    usage.lastSampleAt.reset();
    usage_ = std::move(usage);
    return *usage_;
}

void ActiveWorkEffectiveUsageFile::record(Timestamp at, std::optional<Timestamp> lastInputAt, bool available,
                                          const std::string& timeZoneID) {
    load(at);
    usage_->sample(at, lastInputAt, available, timeZoneID);
    if (!available) return;
    if (lastSaveAt_ && at.secondsSince(*lastSaveAt_) < saveIntervalSeconds) return;
    createPrivateDirectories(folder_);
    writeFileAtomically(path_, encodeJSON(*usage_, {.pretty = true}), 0600);
    lastSaveAt_ = at;
}

}  // namespace quenby
