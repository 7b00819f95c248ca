#include "QuenbyApp/shell/diagnostics/DiagnosticJournal.h"

#include <systemd/sd-journal.h>
#include <unistd.h>
#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <functional>
#include <memory>
#include <stdexcept>
#include <system_error>

#include "QuenbyApp/shell/diagnostics/DiagnosticRedaction.h"
#include "QuenbyApp/shell/diagnostics/DiagnosticRedactionFiles.h"
#include "QuenbyApp/shell/diagnostics/DiagnosticRedactionRules.h"
#include "QuenbyCore/foundation/Json.h"
#include "QuenbyCore/foundation/UnicodeText.h"

namespace quenby::app::diagnostics {

namespace {

namespace fs = std::filesystem;

// The subsystem field the foundation's Logger writes.
constexpr const char* kSubsystemMatch = "QUENBY_SUBSYSTEM=com.quenby.app";
// systemd-coredump's message id of a crash entry.
constexpr const char* kCoredumpMessageMatch = "MESSAGE_ID=fc2e22bc6ee647b6b90729ab34a250b1";
constexpr const char* kProgramName = "ambrel";

struct JournalCloser {
    void operator()(sd_journal* journal) const { sd_journal_close(journal); }
};
using Journal = std::unique_ptr<sd_journal, JournalCloser>;

const char* priorityName(int priority) {
    static constexpr std::array<const char*, 8> names{"emerg",   "alert",  "crit", "err",
                                                      "warning", "notice", "info", "debug"};
    return priority >= 0 && priority < 8 ? names[static_cast<size_t>(priority)] : "info";
}

std::optional<std::string> field(sd_journal* journal, const char* name) {
    const void* data = nullptr;
    size_t length = 0;
    if (sd_journal_get_data(journal, name, &data, &length) < 0) return std::nullopt;
    const std::string_view raw(static_cast<const char*>(data), length);
    const std::string prefix = std::string(name) + "=";
    if (!raw.starts_with(prefix)) return std::nullopt;
    return std::string(raw.substr(prefix.size()));
}

Timestamp entryTime(sd_journal* journal) {
    uint64_t usec = 0;
    if (sd_journal_get_realtime_usec(journal, &usec) < 0) return Timestamp::fromMicroseconds(0);
    return Timestamp::fromMicroseconds(static_cast<int64_t>(usec));
}

int priorityOf(const std::optional<std::string>& text) {
    int value = 6;
    if (text) std::from_chars(text->data(), text->data() + text->size(), value);
    return value;
}

// Only this user's entries, also where the user may read other users' journals.
std::string userMatch(const char* fieldName) {
    return std::string(fieldName) + "=" + std::to_string(::getuid());
}

void addMatch(sd_journal* journal, const std::string& match) {
    if (sd_journal_add_match(journal, match.data(), match.size()) < 0)
        throw std::runtime_error("journal match refused: " + match);
}

void writeEntries(sd_journal* journal, PackageFile& out, Timestamp since) {
    addMatch(journal, kSubsystemMatch);
    addMatch(journal, userMatch("_UID"));
    if (sd_journal_seek_realtime_usec(journal, static_cast<uint64_t>(std::max<int64_t>(since.microseconds(), 0))) < 0)
        return;
    while (sd_journal_next(journal) > 0) {
        JournalExportEntry entry;
        entry.time = entryTime(journal);
        if (entry.time < since) continue;
        entry.priority = priorityOf(field(journal, "PRIORITY"));
        entry.category = field(journal, "QUENBY_CATEGORY").value_or("");
        entry.message = field(journal, "MESSAGE").value_or("");
        out.write(journalExportLine(entry) + "\n");
    }
}

// The file is made before the journal is asked, so a missing journal still
// leaves it, empty.
void collectFrom(const std::function<int(sd_journal**)>& open, const fs::path& destinationFile, Timestamp since) {
    try {
        PackageFile out(destinationFile, PackageFile::Creation::replace);
        sd_journal* opened = nullptr;
        if (open(&opened) >= 0 && opened) {
            Journal journal(opened);
            writeEntries(journal.get(), out, since);
        }
        out.close();
    } catch (const std::exception&) {
        // The log is an extra of the package: what could be written stays.
    }
}

}  // namespace

std::string journalExportLine(const JournalExportEntry& entry) {
    std::string time = formatISO8601(entry.time);
    const int64_t milliseconds = ((entry.time.microseconds() % 1'000'000) + 1'000'000) % 1'000'000 / 1000;
    std::array<char, 8> fraction{};
    std::snprintf(fraction.data(), fraction.size(), ".%03d", static_cast<int>(milliseconds));
    time.insert(time.size() - 1, fraction.data());
    Json line = Json::object();
    line["time"] = time;
    line["priority"] = priorityName(entry.priority);
    line["category"] = text::sanitizeUTF8(entry.category);
    line["message"] = cuttingURLs(entry.message);
    return encodeCompact(line);
}

std::string crashReportFileName(Timestamp time) {
    std::string stamp = formatISO8601(time);
    for (char& c : stamp)
        if (c == ':') c = '-';
    return "ambrel-crash-" + stamp + ".txt";
}

bool isAmbrelCoredump(std::optional<std::string_view> executable, std::optional<std::string_view> command) {
    if (command && *command == kProgramName) return true;
    if (!executable) return false;
    std::string_view path = *executable;
    // An executable replaced while it ran (an update) is named with this suffix.
    if (constexpr std::string_view deleted = " (deleted)"; path.ends_with(deleted)) path.remove_suffix(deleted.size());
    return fs::path(path).filename() == kProgramName;
}

void collectJournalFromFolder(const fs::path& journalFolder, const fs::path& destinationFile, Timestamp since) {
    collectFrom([&](sd_journal** journal) { return sd_journal_open_directory(journal, journalFolder.c_str(), 0); },
                destinationFile, since);
}

void collectJournal(const fs::path& destinationFile, Timestamp since) {
    collectFrom([](sd_journal** journal) { return sd_journal_open(journal, SD_JOURNAL_LOCAL_ONLY); }, destinationFile,
                since);
}

void collectCrashReports(const fs::path& logFolder) {
    try {
        sd_journal* opened = nullptr;
        if (sd_journal_open(&opened, SD_JOURNAL_LOCAL_ONLY) < 0 || !opened) return;
        Journal journal(opened);
        addMatch(journal.get(), kCoredumpMessageMatch);
        addMatch(journal.get(), userMatch("COREDUMP_UID"));
        while (sd_journal_next(journal.get()) > 0) {
            const auto executable = field(journal.get(), "COREDUMP_EXE");
            const auto command = field(journal.get(), "COREDUMP_COMM");
            if (!isAmbrelCoredump(executable, command)) continue;
            const auto message = field(journal.get(), "MESSAGE");
            if (!message) continue;
            // Two crashes within one second get "-2", "-3", … before the suffix.
            const std::string name = crashReportFileName(entryTime(journal.get()));
            for (int attempt = 1; attempt < 100; ++attempt) {
                std::string candidate = name;
                if (attempt > 1) candidate.insert(candidate.size() - 4, "-" + std::to_string(attempt));
                try {
                    PackageFile out(logFolder / candidate, PackageFile::Creation::createNew);
                    out.write(cuttingURLs(*message) + "\n");
                    out.close();
                    break;
                } catch (const std::system_error& e) {
                    if (e.code() != std::errc::file_exists) throw;
                }
            }
        }
    } catch (const std::exception&) {
        // Crash reports are an extra of the package: the ones written stay.
    }
}

}  // namespace quenby::app::diagnostics
