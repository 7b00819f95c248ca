#pragma once

// The parts of the package's log folder read from the journal: this program's
// own entries (written by the foundation's Logger with the field
// QUENBY_SUBSYSTEM) and the crash entries systemd-coredump wrote for it. The
// public entry points are collectJournal and collectCrashReports in
// DiagnosticRedaction.h; these are their pure pieces and a reader over a
// journal folder, for tests. Thread-safe; blocking file work.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "QuenbyCore/foundation/Timestamp.h"

namespace quenby::app::diagnostics {

// One journal entry of this program, as read.
struct JournalExportEntry {
    Timestamp time;
    int priority = 6;  // syslog priority, 0 (emerg) to 7 (debug)
    std::string category;
    std::string message;

    friend bool operator==(const JournalExportEntry&, const JournalExportEntry&) = default;
};

// The entry as one compact JSON object, without a line feed:
// {"category":"diagnostics","message":"…","priority":"err","time":"2024-05-01T09:05:00.250Z"}
// (time in UTC to the millisecond, the priority's syslog name, the message
// with its addresses cut to scheme and host and invalid UTF-8 replaced).
std::string journalExportLine(const JournalExportEntry& entry);

// "ambrel-crash-2024-05-01T09-05-00Z.txt": the crash's UTC time, without colons.
std::string crashReportFileName(Timestamp time);

// Whether a systemd-coredump entry is this program's: COREDUMP_EXE's file name
// (a " (deleted)" suffix ignored) or COREDUMP_COMM is "ambrel".
bool isAmbrelCoredump(std::optional<std::string_view> executable, std::optional<std::string_view> command);

// collectJournal over the journal files in `journalFolder` instead of the
// system's: the same matches, the same lines. Never throws.
void collectJournalFromFolder(const std::filesystem::path& journalFolder, const std::filesystem::path& destinationFile,
                              Timestamp since);

}  // namespace quenby::app::diagnostics
