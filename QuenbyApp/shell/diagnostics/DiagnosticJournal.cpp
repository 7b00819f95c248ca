#include "QuenbyApp/shell/diagnostics/DiagnosticJournal.h"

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
#include "QuenbyPlatform/SdJournalReader.h"

namespace quenby::app::diagnostics {

namespace {

namespace fs = std::filesystem;

// The subsystem field the foundation's Logger writes.
constexpr const char* kSubsystemMatch = "QUENBY_SUBSYSTEM=com.quenby.app";
// systemd-coredump's message id of a crash entry.
constexpr const char* kCoredumpMessageMatch = "MESSAGE_ID=fc2e22bc6ee647b6b90729ab34a250b1";
constexpr const char* kProgramName = "ambrel";

const char* priorityName(int priority) {
    static constexpr std::array<const char*, 8> names{"emerg",   "alert",  "crit", "err",
                                                      "warning", "notice", "info", "debug"};
    return priority >= 0 && priority < 8 ? names[static_cast<size_t>(priority)] : "info";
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

// The file is made before the journal is asked, so a missing journal still
// leaves it, empty.
void collectFrom(const SystemJournal& journal, const fs::path& destinationFile, Timestamp since) {
    try {
        PackageFile out(destinationFile, PackageFile::Creation::replace);
        journal.read({kSubsystemMatch, userMatch("_UID")}, since, {"PRIORITY", "QUENBY_CATEGORY", "MESSAGE"},
                     [&](const SystemJournalEntry& read) {
                         JournalExportEntry entry;
                         entry.time = read.time;
                         entry.priority = priorityOf(read.values[0]);
                         entry.category = read.values[1].value_or("");
                         entry.message = read.values[2].value_or("");
                         out.write(journalExportLine(entry) + "\n");
                     });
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
    collectFrom(platform::SdJournalReader(journalFolder), destinationFile, since);
}

void collectJournal(const fs::path& destinationFile, Timestamp since) {
    collectFrom(platform::SdJournalReader(), destinationFile, since);
}

void collectCrashReports(const fs::path& logFolder) {
    try {
        platform::SdJournalReader().read(
            {kCoredumpMessageMatch, userMatch("COREDUMP_UID")}, std::nullopt,
            {"COREDUMP_EXE", "COREDUMP_COMM", "MESSAGE"}, [&](const SystemJournalEntry& read) {
                const auto& executable = read.values[0];
                const auto& command = read.values[1];
                if (!isAmbrelCoredump(executable, command)) return;
                const auto& message = read.values[2];
                if (!message) return;
                // Two crashes within one second get "-2", "-3", … before the suffix.
                const std::string name = crashReportFileName(read.time);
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
            });
    } catch (const std::exception&) {
        // Crash reports are an extra of the package: the ones written stay.
    }
}

}  // namespace quenby::app::diagnostics
