#pragma once

// What a diagnostic package may carry of the user's data: every copied item
// passes a redacting copier (typed and read text, titles and values become
// "<redacted N>", URLs keep scheme and host, secrets in JSON members go), and
// the log folder gets this program's journal and crash entries, redacted the
// same way. Plain C++; blocking file work: call off the main thread.

#include <filesystem>

#include "QuenbyCore/foundation/Timestamp.h"

namespace quenby::app::diagnostics {

// Copies one item of the data root (a file or a folder with its content) to
// `destination` (which must not exist), each file redacted by its kind (the
// rules are in DiagnosticRedactionRules.h), streamed line by line where the
// file is made of lines; folders 0700, files 0600:
// - in "event-stream", the segments' "events.jsonl" (event by event) and
//   "metadata.json"; nothing else of it;
// - in "diagnostics", "*.jsonl" issue logs (record by record);
// - "agent-bindings.json" and "observation-settings.json" through their records;
// - anywhere else, "*.json" and "*.jsonl" as JSON, "*.md" and "*.txt" as text.
// Left out: a line or document that cannot be read in its expected form, a
// file of any other name, hidden entries (temporary files of atomic writes),
// symbolic links (never followed, the item itself included), pipes and
// devices. A missing item copies nothing. Throws std::exception on a failure
// to read or write.
void copyRedactedItem(const std::filesystem::path& source, const std::filesystem::path& destination);

// Writes this program's journal entries since `since` that this user may read,
// one redacted JSON line each, to `destinationFile`. Without a journal the file
// is left empty. Never throws.
void collectJournal(const std::filesystem::path& destinationFile, Timestamp since);

// Writes this program's crash entries as "ambrel-crash-<UTC time>.txt" files
// (the entry's message, never a core) into `logFolder`. Never throws.
void collectCrashReports(const std::filesystem::path& logFolder);

}  // namespace quenby::app::diagnostics
