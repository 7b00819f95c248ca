#include "QuenbyCore/cloud/CloudRequestStore.h"

namespace quenby {

CloudRequestStore::CloudRequestStore(std::filesystem::path root, CloudKeychain vault, const Clock& clock)
    : root_(std::move(root)), vault_(std::move(vault)), clock_(&clock) {}

std::string CloudRequestStore::recordKey(const ModelRequest&, const CloudBinding&) { return {}; }

CloudJournalRecord CloudRequestStore::prepare(const ModelRequest&, const CloudBinding&) {
    throw CloudServiceError::recoveryUnavailable();
}

std::optional<CloudJournalRecord> CloudRequestStore::load(const std::string&) { return std::nullopt; }

void CloudRequestStore::save(const CloudJournalRecord&) {}

CloudJournalListing CloudRequestStore::records() { return {}; }

void CloudRequestStore::clearContent(const Uuid&) {}

void CloudRequestStore::finishAcknowledgement(const std::string&, const std::string&) {}

bool CloudRequestStore::needsReset() { return false; }

std::optional<std::filesystem::path> CloudRequestStore::resetOrphanedRecords() { return std::nullopt; }

}  // namespace quenby
