#include "QuenbyCore/capture/WorkMarkerStore.h"

#include <mutex>

#include "QuenbyCore/foundation/FileIO.h"

namespace quenby::markers {

WorkMarkerStore::WorkMarkerStore(std::filesystem::path rootURL, NotificationCenter& center)
    : rootURL_(std::move(rootURL)), center_(center) {}

std::filesystem::path WorkMarkerStore::recordURL(const Uuid& id) const {
    return recordsDirectory() / (id.string() + ".json");
}

void WorkMarkerStore::insert(const WorkMarker& marker) {
    {
        std::lock_guard lock(processLockForPath(recordsDirectory()));
        auto file = recordURL(marker.id);
        std::error_code error;
        if (std::filesystem::exists(std::filesystem::symlink_status(file, error)))
            throw WorkMarkerError(WorkMarkerError::Code::staleMarker);
        std::string bytes = encodePretty(json::encodeValue(marker));
        createPrivateDirectories(recordsDirectory());
        writeFileAtomically(file, bytes, 0600);
    }
    center_.post(didChange, rootURL_.string());
}

}  // namespace quenby::markers
