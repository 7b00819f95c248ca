#pragma once

// The connector state of one folder as its only writer last read or wrote it,
// for readers that must not read the file themselves (the panel's delivery
// gate runs on the main thread). The writer publishes after each successful
// load or save, so the value always equals the file after the last of them;
// until the first, and after a failed load, there is none. Thread-safe.

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>

#include "QuenbyCore/connectors/ConnectorState.h"

namespace quenby {

class ConnectorPublishedState {
public:
    // The state and the digest of its snapshot's records, computed once at publishing.
    struct Value {
        ConnectorState state;
        std::string recordsDigest;  // empty without a snapshot
    };

    explicit ConnectorPublishedState(std::filesystem::path folder);
    ConnectorPublishedState(const ConnectorPublishedState&) = delete;
    ConnectorPublishedState& operator=(const ConnectorPublishedState&) = delete;

    // The connector folder, normalised.
    const std::string& folder() const { return folder_; }

    void publish(const ConnectorState& state);
    // The file could not be read: nothing is known.
    void clear();
    // Null while nothing is known.
    std::shared_ptr<const Value> current() const;

private:
    const std::string folder_;
    mutable std::mutex mutex_;
    std::shared_ptr<const Value> value_;
};

}  // namespace quenby
