#pragma once

// One thing a commit did that the panel tells the user about: an item newly
// found, or an item completed by inference. Never stored.

#include <string>

#include "QuenbyCore/foundation/Uuid.h"

namespace quenby {

enum class ActiveWorkCommittedChangeKind { discovered, completed };

struct ActiveWorkCommittedChange {
    using Kind = ActiveWorkCommittedChangeKind;

    std::string stableKey;
    Uuid itemID;
    Kind kind = Kind::discovered;

    friend bool operator==(const ActiveWorkCommittedChange&, const ActiveWorkCommittedChange&) = default;
};

}  // namespace quenby
