#pragma once

// Small work items for the radar's tests, on a fixed clock.

#include <string>

#include "QuenbyCore/activework/model/ActiveWorkItem.h"
#include "QuenbyCore/foundation/Timestamp.h"
#include "QuenbyCore/foundation/Uuid.h"

namespace ambrel::radar_testing {

// 2026-12-14T06:05:00Z, 14:05 in Shanghai.
inline const quenby::Timestamp kNow = quenby::Timestamp::fromWholeUnixSeconds(1'797'228'300);

inline quenby::ActiveWorkItem item(std::string key, std::string title, std::string milestone = "写完第一版") {
    quenby::ActiveWorkItem i;
    i.id = quenby::Uuid::random();
    i.stableKey = std::move(key);
    i.title = std::move(title);
    i.currentMilestone = std::move(milestone);
    i.lastMeaningfulActivityAt = kNow.addingSeconds(-300);
    return i;
}

inline quenby::ActiveWorkAttention attention(bool shelved, quenby::ActiveWorkAttentionOrigin origin,
                                             std::string reason, quenby::Timestamp at = kNow) {
    quenby::ActiveWorkAttention a;
    a.isShelved = shelved;
    a.origin = origin;
    a.reason = std::move(reason);
    a.decidedAt = at;
    return a;
}

inline quenby::ActiveWorkDecisionProof proof(std::string quote) {
    quenby::ActiveWorkDecisionProof p;
    p.memoryID = quenby::Uuid::random();
    p.quote = std::move(quote);
    p.startedAt = kNow.addingSeconds(-600);
    p.endedAt = kNow;
    return p;
}

}  // namespace ambrel::radar_testing
