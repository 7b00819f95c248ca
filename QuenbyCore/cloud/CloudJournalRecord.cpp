#include "QuenbyCore/cloud/CloudJournalRecord.h"

#include "QuenbyCore/cloud/CloudJSON.h"

namespace quenby {

bool CloudJournalRecord::isOpen() const {
    if (pendingAck) return true;
    for (const std::string_view finished : {journal_phase::kApplied, journal_phase::kDiscarded, journal_phase::kFailed,
                                            journal_phase::kCancelled, journal_phase::kTombstone}) {
        if (phase == finished) return false;
    }
    return true;
}

bool isJournalRecordKey(std::string_view key) {
    if (key.size() != 64) return false;
    for (const char c : key) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    }
    return true;
}

void to_json(Json& j, const CloudJournalRecord& v) {
    CloudJSONWriter w(CloudJSONForm::local);
    w.put("key", v.key);
    w.put("intentId", v.intentId);
    w.put("attemptIndex", v.attemptIndex);
    w.putOptional("parentJobId", v.parentJobId);
    w.put("userId", v.userId);
    w.put("deviceId", v.deviceId);
    w.put("workspaceId", v.workspaceId);
    w.put("consentId", v.consentId);
    w.put("purpose", v.purpose);
    w.put("sourceVersion", v.sourceVersion);
    w.put("promptVersion", v.promptVersion);
    w.put("createdAt", v.createdAt);
    w.putOptional("prompt", v.prompt);
    w.putOptional("jobId", v.jobId);
    w.put("phase", v.phase);
    w.putOptional("result", v.result);
    w.putOptional("pendingAck", v.pendingAck);
    j = w.take();
}

void from_json(const Json& j, CloudJournalRecord& v) {
    const CloudJSONReader r(j, CloudJSONForm::local);
    v.key = r.require<std::string>("key");
    v.intentId = r.require<Uuid>("intentId");
    v.attemptIndex = r.require<int64_t>("attemptIndex");
    v.parentJobId = r.optional<Uuid>("parentJobId");
    v.userId = r.require<Uuid>("userId");
    v.deviceId = r.require<Uuid>("deviceId");
    v.workspaceId = r.require<Uuid>("workspaceId");
    v.consentId = r.require<Uuid>("consentId");
    v.purpose = r.require<ModelPurpose>("purpose");
    v.sourceVersion = r.require<std::string>("sourceVersion");
    v.promptVersion = r.require<std::string>("promptVersion");
    v.createdAt = r.require<Timestamp>("createdAt");
    v.prompt = r.optional<std::string>("prompt");
    v.jobId = r.optional<Uuid>("jobId");
    v.phase = r.require<std::string>("phase");
    v.result = r.optional<std::string>("result");
    v.pendingAck = r.optional<std::string>("pendingAck");
}

}  // namespace quenby
