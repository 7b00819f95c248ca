#pragma once

// SystemJournal over the systemd journal (sd-journal): the local machine's
// journal, or the journal files of one folder. Each read opens the journal
// anew, so one reader serves any thread.

#include <filesystem>
#include <optional>

#include "QuenbyCore/platform/SystemJournal.h"

namespace quenby::platform {

class SdJournalReader final : public SystemJournal {
public:
    // The local machine's journal, as far as this user may read it.
    SdJournalReader() = default;
    // The journal files in `folder` instead of the system's.
    explicit SdJournalReader(std::filesystem::path folder) : folder_(std::move(folder)) {}

    bool read(const std::vector<std::string>& matches, std::optional<Timestamp> since,
              const std::vector<std::string>& fields,
              const std::function<void(const SystemJournalEntry&)>& visit) const override;

private:
    std::optional<std::filesystem::path> folder_;
};

}  // namespace quenby::platform
