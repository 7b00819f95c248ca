#pragma once

// The item half of a reply parse: every reply item is checked against the
// supplied memories and the previous snapshot and ends as a new version of an
// item, a verified completion, the previous item kept as it was, or nothing;
// previous items no reply item took are carried over. Records which keys stayed
// unreconciled and which evidence stayed unresolved for the next request.
// Pure apart from the context-target index it is handed.

#include <map>
#include <set>
#include <string>
#include <vector>

#include "QuenbyCore/activework/reply/ActiveWorkResponseParser.h"
#include "QuenbyCore/recommendations/WorkContextEvidenceIndex.h"

namespace quenby {

struct ActiveWorkReplyReconciliation {
    struct Outcome {
        std::vector<ActiveWorkItem> items;
        std::vector<ActiveWorkItem> completions;
        std::set<std::string> goalRejectedKeys;
        std::vector<std::string> unreconciledKeys;  // may repeat
        std::map<std::string, std::vector<Uuid>> unresolvedEvidence;
        std::vector<std::string> reconciledKeys;  // may repeat
        bool suppressedByUser = false;
    };

    static Outcome reconcile(const std::vector<ActiveWorkResponseParser::Candidate>& candidates,
                             const ActiveWorkResponseParser::Inputs& inputs, const WorkContextEvidenceIndex& targets);
};

}  // namespace quenby
