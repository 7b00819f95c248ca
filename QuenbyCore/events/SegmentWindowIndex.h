#pragma once

// What each segment's metadata file said about the segment's first
// memory-eligible event, kept in one small file beside the segments so that
// finding the recorded windows reads only the metadata files that changed
// since they were last read. An entry of a segment still open to writing
// counts only while its metadata file's stamp (inode, size, modification and
// change times) is exactly the one recorded when it was read. An entry taken
// once the segment's time was over and its file had settled is sealed: it
// counts while the segment's folder is the same (its inode), since only the
// store's writer changes a finished segment, and the writer drops the sealed
// entry from the kept file before it writes there (`unseal`).
// Not thread-safe: the segment store uses it under its own mutex; instances
// in other processes are kept apart by a lock on the file.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory_resource>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "QuenbyCore/foundation/Timestamp.h"

namespace quenby {

// Segment names kept by the thousand: looked up by any string type, and held
// in a pool of their own, so that reading or dropping a year's names is a few
// large allocations instead of one per name (and a heap full of small freed
// blocks, as the memory catalog leaves, does not slow them down).
struct SegmentNameHash {
    using is_transparent = void;
    size_t operator()(std::string_view name) const { return std::hash<std::string_view>{}(name); }
};
struct SegmentNameEqual {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const { return a == b; }
};
template <typename T>
using SegmentNameMap = std::pmr::unordered_map<std::pmr::string, T, SegmentNameHash, SegmentNameEqual>;
using SegmentNameSet = std::pmr::unordered_set<std::pmr::string, SegmentNameHash, SegmentNameEqual>;

struct SegmentFileStamp {
    uint64_t inode = 0;
    int64_t size = 0;
    int64_t modifiedNanoseconds = 0;
    int64_t changedNanoseconds = 0;

    // The stamp of `name` relative to the open folder `directoryFD`; nullopt when it cannot be read.
    static std::optional<SegmentFileStamp> of(int directoryFD, const char* name);

    friend bool operator==(const SegmentFileStamp&, const SegmentFileStamp&) = default;
};

class SegmentWindowIndex {
public:
    struct Entry {
        SegmentFileStamp stamp;
        std::optional<Timestamp> firstEligibleAt;  // absent: the segment holds no memory-eligible event
        uint64_t folderInode = 0;
        bool sealed = false;

        friend bool operator==(const Entry&, const Entry&) = default;
    };

    explicit SegmentWindowIndex(std::filesystem::path file) : file_(std::move(file)) {}

    // Reads the file on first use, and again whenever another instance
    // replaced it; a missing or unreadable file leaves the index empty, so
    // every segment is read again and the file rewritten.
    void loadIfNeeded();
    const Entry* find(std::string_view segmentName) const;
    void put(std::string_view segmentName, const Entry& entry);
    void erase(std::string_view segmentName);
    size_t size() const { return entries_.size(); }
    // Counts the times the entries were read afresh or forgotten, so a caller
    // that trusted entries learns they may differ now.
    size_t loads() const { return loads_; }
    // Drops the entries of segments `keep` refuses.
    void retainOnly(const std::function<bool(std::string_view)>& keep);
    // Writes the file atomically (best effort) when it is missing or behind by
    // enough entries (64, or a sixteenth of the index): one finished segment is
    // not worth rewriting a year's index, and the entries behind cost only their
    // re-reading after a restart.
    void saveIfBehind();
    // Before a write into a segment: a sealed entry for it leaves memory and
    // the kept file at once, so no instance, now or after a crash, trusts it.
    void unseal(std::string_view segmentName);
    // Forgets everything (the history was cleared with the file).
    void reset();

    // A file changed this recently may change again within the file system's
    // timestamp tick without its stamp moving, so it is not trusted yet. The
    // change time is the one no program can set back.
    static bool isSettled(const SegmentFileStamp& stamp, int64_t nowNanoseconds);

    std::string encode() const;
    // nullopt when the text is not a whole index.
    static std::optional<std::unordered_map<std::string, Entry>> decode(std::string_view text);

private:
    // Calls `add` for each entry of the text; false when it is not a whole
    // index or `add` refuses an entry (a repeated name).
    template <typename Add>
    static bool parse(std::string_view text, Add&& add);
    void load();
    std::optional<SegmentFileStamp> fileStamp() const;
    void save();

    std::filesystem::path file_;
    std::optional<SegmentFileStamp> loadedStamp_;  // the kept file as last read or written
    bool loaded_ = false;
    bool fileCurrent_ = false;
    size_t unsavedChanges_ = 0;
    std::pmr::unsynchronized_pool_resource pool_;
    SegmentNameMap<Entry> entries_{&pool_};
    size_t loads_ = 0;
};

}  // namespace quenby
