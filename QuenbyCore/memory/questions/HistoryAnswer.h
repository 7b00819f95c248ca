#pragma once

// The answer to one question over the history. Stored unchanged; no JSON form.
// Plain value.

#include <memory>
#include <string>
#include <vector>

#include "QuenbyCore/foundation/Timestamp.h"
#include "QuenbyCore/memory/store/MemoryCommitAuthorization.h"

namespace quenby {

struct HistoryAnswer {
    std::string question;
    std::string markdown;
    std::string providerID;
    Timestamp createdAt;
    std::vector<std::string> citationPaths;
    // Present when the cloud model service answered; the answer may be shown only
    // through it.
    std::shared_ptr<const MemoryCommitAuthorization> cloudAuthorization;

    friend bool operator==(const HistoryAnswer& a, const HistoryAnswer& b) {
        const bool sameAuthorization =
            (!a.cloudAuthorization && !b.cloudAuthorization) ||
            (a.cloudAuthorization && b.cloudAuthorization &&
             a.cloudAuthorization->isSameAuthorization(*b.cloudAuthorization));
        return a.question == b.question && a.markdown == b.markdown && a.providerID == b.providerID &&
               a.createdAt == b.createdAt && a.citationPaths == b.citationPaths && sameAuthorization;
    }
};

}  // namespace quenby
