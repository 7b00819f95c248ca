#pragma once

// The capsule's receipt player as the panel model feeds it: every applied
// snapshot reconciles what is listed and archived, and a refresh that
// committed changes plays them as receipts.

#include <vector>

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
};

}  // namespace ambrel
