#include "QuenbyCore/cloud/CloudJournalRecord.h"

namespace quenby {

bool CloudJournalRecord::isOpen() const { return false; }

bool isJournalRecordKey(std::string_view) { return false; }

void to_json(Json&, const CloudJournalRecord&) {}

void from_json(const Json&, CloudJournalRecord&) {}

}  // namespace quenby
