#pragma once

// The panel's organisation changes (shelving, following, grouping items):
// each is committed through the store in its turn of the presentation write
// chain, the stored list is read back after it, and the last one can be
// undone. Private to the panel's model; main thread only.

#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "QuenbyCore/activework/model/ActiveWorkSnapshot.h"
#include "QuenbyCore/activework/organization/ActiveWorkOrganizationAction.h"
#include "QuenbyCore/activework/store/ActiveWorkStore.h"
#include "QuenbyCore/foundation/Clock.h"

namespace ambrel {

class AmbrelPresentationWriteChain;

class AmbrelOrganizationCommits {
public:
    struct Outcome {
        std::exception_ptr error;  // the commit's: nothing was changed
        // The stored list read after the commit, or why it could not be read.
        std::optional<quenby::ActiveWorkSnapshot> snapshot;
        std::optional<std::string> reloadError;
    };
    using Done = std::function<void(const Outcome&)>;

    AmbrelOrganizationCommits(AmbrelPresentationWriteChain& writes, quenby::ActiveWorkStore& store,
                              const quenby::Clock& clock);

    // Commits `actions` in the chain's turn; a success becomes the change to undo.
    void perform(std::vector<quenby::ActiveWorkOrganizationAction> actions, Done done);
    // Takes back the last change in the chain's turn; nothing when none is
    // recorded. The change is kept until its undo succeeds: a second undo of
    // it meanwhile is refused by the store.
    void undo(Done done);
    bool canUndo() const { return last_.has_value(); }

private:
    AmbrelPresentationWriteChain& writes_;
    quenby::ActiveWorkStore& store_;
    const quenby::Clock& clock_;
    std::optional<quenby::ActiveWorkOrganizationFeedbackChange> last_;
};

}  // namespace ambrel
