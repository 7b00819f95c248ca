#include "QuenbyCore/connectors/ConnectorPublishedState.h"

#include <utility>

#include "QuenbyCore/connectors/ConnectorContext.h"
#include "QuenbyCore/connectors/ConnectorStore.h"

namespace quenby {

ConnectorPublishedState::ConnectorPublishedState(std::filesystem::path folder)
    : folder_(standardizedFolderPath(folder)) {}

void ConnectorPublishedState::publish(const ConnectorState& state) {
    auto value = std::make_shared<Value>();
    value->state = state;
    if (state.snapshot) value->recordsDigest = connectorRecordsDigest(state.snapshot->records);
    std::lock_guard guard(mutex_);
    value_ = std::move(value);
}

void ConnectorPublishedState::clear() {
    std::lock_guard guard(mutex_);
    value_.reset();
}

std::shared_ptr<const ConnectorPublishedState::Value> ConnectorPublishedState::current() const {
    std::lock_guard guard(mutex_);
    return value_;
}

}  // namespace quenby
