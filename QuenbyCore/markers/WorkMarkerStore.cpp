#include "QuenbyCore/markers/WorkMarkerStore.h"

#include <algorithm>

#include "QuenbyCore/foundation/Clock.h"
#include "QuenbyCore/foundation/FileIO.h"
#include "QuenbyCore/foundation/FolderChanges.h"
#include "QuenbyCore/foundation/Log.h"

namespace quenby::markers {

namespace {

const Logger& markerLog() {
    static const Logger logger("markers");
    return logger;
}

bool followsRecordRules(const WorkMarker& marker, const std::filesystem::path& file) {
    return marker.schemaVersion == 1 && marker.revision >= 1 && file.stem().string() == marker.id.string();
}

// Any record created, removed, renamed or written in the records folder; a
// lost watch (no folder yet, the folder replaced, the queue overflowed) is
// started again and counts as a change.
class RecordsFolderChanges final : public WorkMarkerChanges {
public:
    explicit RecordsFolderChanges(std::filesystem::path folder)
        : changes_(std::move(folder), FolderChanges::Watched::entriesAndContents) {
        changes_.start();
    }
    bool changed() override {
        if (const auto names = changes_.take()) return !names->empty();
        changes_.start();
        return true;
    }

private:
    FolderChanges changes_;
};

}  // namespace

WorkMarkerStore::WorkMarkerStore(std::filesystem::path rootURL, NotificationCenter& center)
    : rootURL_(std::move(rootURL)), center_(center) {}

std::filesystem::path WorkMarkerStore::recordURL(const Uuid& id) const {
    return recordsDirectory() / (id.string() + ".json");
}

std::recursive_mutex& WorkMarkerStore::mutex() const { return processLockForPath(recordsDirectory()); }

void WorkMarkerStore::write(const WorkMarker& marker) const {
    std::string bytes = encodePretty(json::encodeValue(marker));
    createPrivateDirectories(recordsDirectory());
    writeFileAtomically(recordURL(marker.id), bytes, 0600);
}

void WorkMarkerStore::insert(const WorkMarker& marker) {
    {
        std::lock_guard lock(mutex());
        auto file = recordURL(marker.id);
        std::error_code error;
        if (std::filesystem::exists(std::filesystem::symlink_status(file, error)))
            throw WorkMarkerError(WorkMarkerError::Code::staleMarker);
        write(marker);
    }
    center_.post(didChange, rootURL_.string());
}

std::vector<WorkMarker> WorkMarkerStore::loadAll() const {
    std::lock_guard lock(mutex());
    const auto folder = recordsDirectory();
    std::error_code missing;
    if (!std::filesystem::is_directory(folder, missing)) return {};
    std::vector<WorkMarker> markers;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {  // a listing failure throws
        const auto& path = entry.path();
        const auto name = path.filename().string();
        if (name.starts_with('.') || path.extension() != ".json") continue;
        try {
            // What the store never writes there is moved aside, logged, and left out.
            const auto text = readStoreFile(path, SystemClock::shared().now(), kMaxRecordBytes);
            if (!text) continue;
            auto marker = decodeJSON<WorkMarker>(*text);
            if (!followsRecordRules(marker, path)) throw WorkMarkerError(WorkMarkerError::Code::incompatibleRecord);
            markers.push_back(std::move(marker));
        } catch (const std::exception& e) {
            // Left in place for the user; the other markers still count.
            markerLog().error("Work marker record skipped: " + privateValue(name) + ": " + privateValue(e.what()));
        }
    }
    std::sort(markers.begin(), markers.end(), [](const WorkMarker& a, const WorkMarker& b) {
        if (a.occurredAt != b.occurredAt) return a.occurredAt < b.occurredAt;
        return a.id.string() < b.id.string();
    });
    return markers;
}

std::unique_ptr<WorkMarkerChanges> WorkMarkerStore::watchChanges() const {
    return std::make_unique<RecordsFolderChanges>(recordsDirectory());
}

void WorkMarkerStore::cancel(const Uuid& id, Timestamp at) {
    {
        std::lock_guard lock(mutex());
        auto all = loadAll();
        auto found = std::find_if(all.begin(), all.end(), [&](const WorkMarker& m) { return m.id == id; });
        if (found != all.end() && !found->cancelledAt) {
            found->cancelledAt = at.truncatedToSeconds();
            found->revision += 1;
            write(*found);
        }
    }
    center_.post(didChange, rootURL_.string());
}

void WorkMarkerStore::requireUnchanged(const std::vector<WorkMarker>& given) const {
    std::unordered_map<std::string, WorkMarker> stored;
    for (auto& marker : loadAll()) stored.emplace(marker.id.string(), std::move(marker));
    for (const auto& marker : given) {
        auto found = stored.find(marker.id.string());
        if (found == stored.end() || !(found->second == marker) || marker.cancelledAt)
            throw WorkMarkerError(WorkMarkerError::Code::staleMarker);
    }
}

}  // namespace quenby::markers
