#include "QuenbyPlatform/SdJournalReader.h"

#include <systemd/sd-journal.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string_view>

namespace quenby::platform {

namespace {

struct JournalCloser {
    void operator()(sd_journal* journal) const { sd_journal_close(journal); }
};
using Journal = std::unique_ptr<sd_journal, JournalCloser>;

std::optional<std::string> field(sd_journal* journal, const std::string& name) {
    const void* data = nullptr;
    size_t length = 0;
    if (sd_journal_get_data(journal, name.c_str(), &data, &length) < 0) return std::nullopt;
    const std::string_view raw(static_cast<const char*>(data), length);
    const std::string prefix = name + "=";
    if (!raw.starts_with(prefix)) return std::nullopt;
    return std::string(raw.substr(prefix.size()));
}

Timestamp entryTime(sd_journal* journal) {
    uint64_t usec = 0;
    if (sd_journal_get_realtime_usec(journal, &usec) < 0) return Timestamp::fromMicroseconds(0);
    return Timestamp::fromMicroseconds(static_cast<int64_t>(usec));
}

}  // namespace

bool SdJournalReader::read(const std::vector<std::string>& matches, std::optional<Timestamp> since,
                           const std::vector<std::string>& fields,
                           const std::function<void(const SystemJournalEntry&)>& visit) const {
    sd_journal* opened = nullptr;
    const int result = folder_ ? sd_journal_open_directory(&opened, folder_->c_str(), 0)
                               : sd_journal_open(&opened, SD_JOURNAL_LOCAL_ONLY);
    if (result < 0 || !opened) return false;
    Journal journal(opened);
    for (const std::string& match : matches)
        if (sd_journal_add_match(journal.get(), match.data(), match.size()) < 0)
            throw std::runtime_error("journal match refused: " + match);
    if (since &&
        sd_journal_seek_realtime_usec(journal.get(), static_cast<uint64_t>(std::max<int64_t>(since->microseconds(), 0))) <
            0)
        return true;
    while (sd_journal_next(journal.get()) > 0) {
        SystemJournalEntry entry;
        entry.time = entryTime(journal.get());
        // Seeking lands near the time, not on it.
        if (since && entry.time < *since) continue;
        entry.values.reserve(fields.size());
        for (const std::string& name : fields) entry.values.push_back(field(journal.get(), name));
        visit(entry);
    }
    return true;
}

}  // namespace quenby::platform
