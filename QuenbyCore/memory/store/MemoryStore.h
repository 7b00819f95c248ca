#pragma once

// The file store of memories: one folder holding a Markdown document per memory
// in "resources", the memory index "index.json", the preview index
// "preview-index.json" and "instructions.md" for agents that read the folder.
//
// An actor: every public function is thread-safe and runs one at a time per
// instance (one mutex inside); notifications are posted after the mutex is
// released. The application's instance writes; other instances over the same
// folder only read, and every file is replaced atomically, so a reader sees the
// old or the new file. Writers also hold the process-wide lock of the index file.
//
// Failures: file-system errors pass through as std::system_error; an index that
// exists but is not readable as one raises MemoryStoreError and is left as it
// is; a missing file is never an error. A link (never followed) or a folder in
// an index's place is moved aside (logged) and counts as missing. A cloud result whose authorization no
// longer holds fails with the authorization's error and writes nothing.
//
// Paths read from the index never leave the folder: a file name that is not a
// plain name is replaced when the record is read (see MemoryResource).

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "QuenbyCore/events/MemoryWindow.h"
#include "QuenbyCore/foundation/NotificationCenter.h"
#include "QuenbyCore/foundation/Timestamp.h"
#include "QuenbyCore/memory/store/MemoryCommitAuthorization.h"
#include "QuenbyCore/memory/store/MemoryPreview.h"
#include "QuenbyCore/memory/store/MemoryResource.h"
#include "QuenbyCore/memory/store/MemorySearchResult.h"
#include "QuenbyCore/memory/store/MemoryStoreError.h"

namespace quenby {

class MemoryStore {
public:
    // `rootURL` is the memory folder itself; default: "memories" in the data
    // root. Touches no file.
    explicit MemoryStore(std::optional<std::filesystem::path> rootURL = std::nullopt,
                         NotificationCenter& notificationCenter = NotificationCenter::shared());
    ~MemoryStore();

    MemoryStore(const MemoryStore&) = delete;
    MemoryStore& operator=(const MemoryStore&) = delete;

    const std::filesystem::path& rootURL() const { return rootURL_; }
    const std::filesystem::path& resourcesURL() const { return resourcesURL_; }
    const std::filesystem::path& indexURL() const { return indexURL_; }
    const std::filesystem::path& previewIndexURL() const { return previewIndexURL_; }
    const std::filesystem::path& instructionsURL() const { return instructionsURL_; }
    // resourcesURL + the memory's file name. Reads no file.
    std::filesystem::path resourceURL(const MemoryResource& memory) const;

    // ---- Writing ----

    // Stores the memory: writes its document, replaces any entry with its id and
    // any entry of the same granularity whose window bounds each lie less than
    // 0.5 s from its own (displaced), rewrites both indexes in store order,
    // removes the documents of displaced memories unless another entry cites them,
    // and posts "Quenby.memoryStoreDidChange" with the folder's path. The index is
    // read before anything of the memory is written, so an unreadable index
    // (MemoryStoreError) leaves the folder unchanged. With an authorization, all of
    // it runs under the authorization, which may refuse (its error; nothing written).
    void save(const MemoryResource& memory, const MemoryCommitAuthorization* authorization = nullptr);

    // Removes the whole memory folder, then posts the change notification (also
    // when there was nothing). Throws std::system_error; then nothing is posted.
    void clearAll();

    // ---- Reading ----
    // Unless said otherwise, loads admit only memories that the evidence policy
    // accepts (not only system-session applications).

    // The newest previews in store order, at most max(limit, 0). Writes the
    // instructions when missing, builds a missing preview index from the memory
    // index, and repairs stored replies that were kept unparsed.
    std::vector<MemoryPreview> loadRecentPreviews(int64_t limit);
    // The newest memories (of one granularity when given), store order. Writes the
    // instructions when missing.
    std::vector<MemoryResource> loadRecent(int64_t limit, std::optional<MemoryGranularity> granularity = std::nullopt);
    // Every admitted memory, index order.
    std::vector<MemoryResource> loadInferenceCatalog();
    // The first admitted memory of the granularity, in index order, of each of
    // the exact windows that has one, keyed by the window's start and end in
    // microseconds; copies only those, not the catalog.
    std::map<std::pair<int64_t, int64_t>, MemoryResource> firstAdmittedMemories(
        MemoryGranularity granularity, const std::vector<MemoryWindow>& windows);
    // Memories with start ≥ from and end ≤ to, earliest start first.
    std::vector<MemoryResource> load(Timestamp from, Timestamp to,
                                     std::optional<MemoryGranularity> granularity = std::nullopt);
    // Memories with start < to, end > from and end ≤ to, earliest start first.
    std::vector<MemoryResource> loadWorkReview(Timestamp from, Timestamp to);
    // The earliest window start of an admitted memory.
    std::optional<Timestamp> workReviewAvailableStart();
    // The first memory (any applications) of the granularity whose bounds each lie
    // less than 0.5 s from the given ones.
    std::optional<MemoryResource> existing(MemoryGranularity granularity, Timestamp windowStartedAt,
                                           Timestamp windowEndedAt);
    // The windows of every memory (any applications) of the granularity, index order.
    std::vector<MemoryWindow> windows(MemoryGranularity granularity);
    // A number that stays the same while the index does (whoever writes it),
    // so a caller may keep what it derived from the catalog; reads the index
    // when it changed. Throws like the loads.
    uint64_t catalogRevision();
    // The catalog's changes since `revision` (one catalogRevision returned):
    // the windows of every memory this store wrote, replaced or displaced
    // since, with the revision they lead to; none when it cannot tell (another
    // writer replaced the index, or the changes are too many to keep).
    struct CatalogChanges {
        uint64_t revision = 0;
        std::vector<MemoryWindow> windows;
    };
    std::optional<CatalogChanges> catalogChangesSince(uint64_t revision);
    // Admitted memories of the granularity whose window starts in [from, before)
    // and ends at or before `endingAtOrBefore`, earliest start first (index
    // order among equal starts), as `load` orders them.
    std::vector<MemoryResource> loadStarting(MemoryGranularity granularity, Timestamp from, Timestamp before,
                                             Timestamp endingAtOrBefore);
    // Memories of the granularity ending at or before `before`, latest end first,
    // at most `limit`; limit < 1 reads nothing.
    std::vector<MemoryResource> memories(Timestamp before, MemoryGranularity granularity, int64_t limit);
    std::optional<MemoryResource> memory(Timestamp before, MemoryGranularity granularity);
    // Keyword search over title, description, applications and body. An empty
    // query lists the newest memories with score 0. Writes the instructions when
    // missing.
    std::vector<MemorySearchResult> search(std::string_view query, const std::set<MemoryGranularity>& granularities,
                                           int64_t limit);

    // ---- Rules, pure ----
    // At most 16 distinct terms of a trimmed, lower-cased query: its tokens of two
    // or more characters that are not stop words, and the pairs of neighbouring Han
    // characters; sorted ascending.
    static std::vector<std::string> searchTerms(std::string_view normalizedQuery);
    // The text of "instructions.md".
    static const std::string& instructionsText();

private:
    struct CachedIndex;
    struct FileIdentity;

    static std::optional<FileIdentity> fileIdentity(const std::filesystem::path& path);
    std::shared_ptr<const CachedIndex> readIndexLocked();
    void invalidateIndexCacheLocked();
    // A write that derives the new index from the cached one `parent`, touching `windows`.
    struct WrittenChange {
        uint64_t revision = 0;
        uint64_t parent = 0;
        std::vector<MemoryWindow> windows;
    };
    // For each memory of a list to write, its position in the cached index
    // `previous`, when it is that index's memory unchanged: its element can
    // be copied from the files written with `previous`.
    struct ElementOrigins {
        const CachedIndex* previous = nullptr;
        std::vector<std::optional<size_t>> positions;
    };
    struct WrittenPreviews;
    // The text of a file that this store wrote as `textHash`, while it is still there.
    std::optional<std::string> writtenTextLocked(const std::filesystem::path& path,
                                                 const std::optional<FileIdentity>& identity, size_t textHash);
    void writeIndexLocked(std::vector<MemoryResource> memories, std::vector<char> admittedFlags = {},
                          std::optional<WrittenChange> change = std::nullopt, const ElementOrigins* origins = nullptr);
    void writeInstructionsIfNeededLocked();
    // `origins` (with the index just written from the same list) lets the next
    // save copy these previews' elements.
    void writePreviewIndexLocked(std::vector<MemoryPreview> previews, const ElementOrigins* origins = nullptr);
    std::vector<MemoryPreview> readPreviewIndexLocked();
    std::vector<MemoryPreview> repairMalformedStructuredResponsesIfNeededLocked(std::vector<MemoryPreview> previews);
    void saveAuthorized(const MemoryResource& memory);
    void postChange();

    const std::filesystem::path rootURL_;
    const std::filesystem::path resourcesURL_;
    const std::filesystem::path indexURL_;
    const std::filesystem::path previewIndexURL_;
    const std::filesystem::path instructionsURL_;
    NotificationCenter& notificationCenter_;

    std::mutex mutex_;
    // The parsed memory index, valid while the file keeps its identity (device,
    // inode, size, modification time); every write replaces the file, so a
    // change by any writer is seen. This store's own writes leave what they
    // wrote here.
    std::shared_ptr<const CachedIndex> indexCache_;
    // Every parsed or written index gets the next number as its revision; no
    // index (no file) is revision 0. An uncached read is a new index each time.
    uint64_t nextRevision_ = 1;
    // This store's last writes, oldest first, for catalogChangesSince.
    std::vector<WrittenChange> writtenChanges_;
    // Where each element stands in the preview index this store wrote last,
    // when it was written beside the cached index; absent otherwise.
    std::unique_ptr<WrittenPreviews> writtenPreviews_;
};

}  // namespace quenby
