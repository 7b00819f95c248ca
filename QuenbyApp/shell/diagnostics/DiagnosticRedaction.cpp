#include "QuenbyApp/shell/diagnostics/DiagnosticRedaction.h"

#include <fstream>

namespace quenby::app::diagnostics {

// Placeholder until the redacting copier lands: a plain copy.
void copyRedactedItem(const std::filesystem::path& source, const std::filesystem::path& destination) {
    std::filesystem::copy(source, destination, std::filesystem::copy_options::recursive);
}

void collectJournal(const std::filesystem::path& destinationFile, Timestamp) {
    std::ofstream(destinationFile, std::ios::binary | std::ios::trunc);
}

void collectCrashReports(const std::filesystem::path&) {}

}  // namespace quenby::app::diagnostics
