#pragma once

// The capsule's receipt player as the panel model feeds it: every applied
// snapshot reconciles what is listed and archived, and a refresh that
// committed changes plays them as receipts.

#include <optional>
#include <vector>

#include "AmbrelKit/model/AmbrelPanelState.h"

#include "QuenbyCore/activework/ActiveWorkRefreshResult.h"
#include "QuenbyCore/activework/model/ActiveWorkItem.h"
#include "QuenbyCore/activework/model/ActiveWorkItemDisposition.h"

namespace ambrel {

class AmbrelCapsuleReceipts {
public:
    virtual ~AmbrelCapsuleReceipts() = default;
    // `receipt` absent: reconcile only.
    virtual void update(const std::vector<quenby::ActiveWorkItem>& active,
                        const std::vector<quenby::ActiveWorkItemDisposition>& archived,
                        const quenby::ActiveWorkRefreshResult* receipt) = 0;
    // Marks the items and dispositions as seen, so they never play later.
    virtual void remember(const std::vector<quenby::ActiveWorkItem>& active,
                          const std::vector<quenby::ActiveWorkItemDisposition>& archived) = 0;

    // Whether the panel's window may play receipts now (the presentation
    // flag); the panel clears it when the surface changes or the window is
    // dragged.
    virtual bool presentationAvailable() const { return false; }
    virtual void setPresentationAvailable(bool) {}
    // Whether the session allows receipts (automatic content work allowed).
    virtual bool sessionAvailable() const { return false; }
    virtual void setSessionAvailable(bool) {}
    // Stops a receipt that is playing.
    virtual void cancel() {}
    // The kind of the field event the capsule is playing, if any.
    virtual std::optional<AmbrelFieldEventKind> currentFieldEventKind() const { return std::nullopt; }
};

}  // namespace ambrel
