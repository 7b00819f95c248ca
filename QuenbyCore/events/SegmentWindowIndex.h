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

#include <algorithm>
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
using SegmentNameSet = std::pmr::unordered_set<std::pmr::string, SegmentNameHash, SegmentNameEqual>;

// Segment names with a value each, in name order in one array, so that a
// year's names are listed, joined with the kept index and written in a few
// passes over contiguous memory instead of a lookup each that misses the
// cache. Each name carries its first sixteen bytes as two numbers, which
// settle nearly every comparison without reading the name. New segments sort
// last, so adding one appends.
template <typename V>
class SegmentNameTable {
public:
    struct Item {
        uint64_t head = 0;  // bytes 0-7 and 8-15 of the name, big-endian, zero-padded
        uint64_t tail = 0;
        std::pmr::string name;
        V value;
    };

    explicit SegmentNameTable(std::pmr::memory_resource* names) : names_(names) {}

    size_t size() const { return items_.size(); }
    void clear() { items_.clear(); }
    void reserve(size_t count) { items_.reserve(count); }
    auto begin() { return items_.begin(); }
    auto end() { return items_.end(); }
    auto begin() const { return items_.begin(); }
    auto end() const { return items_.end(); }

    V* find(std::string_view name) {
        const Probe probe(name);
        const auto it = lowerBound(probe);
        return it != items_.end() && it->name == name ? &it->value : nullptr;
    }
    const V* find(std::string_view name) const { return const_cast<SegmentNameTable*>(this)->find(name); }
    // Inserts or replaces.
    void put(std::string_view name, V value) {
        const Probe probe(name);
        auto it = lowerBound(probe);
        if (it != items_.end() && it->name == name)
            it->value = std::move(value);
        else
            items_.insert(it, probe.item(names_, std::move(value)));
    }
    bool erase(std::string_view name) {
        const Probe probe(name);
        const auto it = lowerBound(probe);
        if (it == items_.end() || it->name != name) return false;
        items_.erase(it);
        return true;
    }
    // Drops the items `gone` accepts, called in name order; how many.
    template <typename Gone>
    size_t eraseIf(Gone&& gone) {
        return std::erase_if(items_, [&](const Item& item) { return gone(std::string_view(item.name), item.value); });
    }

    // Filling from an unordered source: appends, then one sort. False (and
    // the order undefined) when a name repeats.
    void append(std::string_view name, V value) { items_.push_back(Probe(name).item(names_, std::move(value))); }
    bool sort() {
        const auto ordered = [](const Item& a, const Item& b) { return less(a, b); };
        if (!std::is_sorted(items_.begin(), items_.end(), ordered)) {
            // Small keys sorted, then each item moved once: cheaper than moving items through the sort.
            struct Key {
                uint64_t head;
                uint64_t tail;
                size_t index;
            };
            std::vector<Key> keys;
            keys.reserve(items_.size());
            for (size_t i = 0; i < items_.size(); ++i) keys.push_back({items_[i].head, items_[i].tail, i});
            std::sort(keys.begin(), keys.end(), [this](const Key& a, const Key& b) {
                if (a.head != b.head) return a.head < b.head;
                if (a.tail != b.tail) return a.tail < b.tail;
                return items_[a.index].name < items_[b.index].name;
            });
            std::vector<Item> sorted;
            sorted.reserve(items_.capacity());
            for (const Key& key : keys) sorted.push_back(std::move(items_[key.index]));
            items_ = std::move(sorted);
        }
        return std::adjacent_find(items_.begin(), items_.end(), [](const Item& a, const Item& b) {
                   return a.name == b.name;
               }) == items_.end();
    }

    // For a walk in name order: moves `from` past the names before `name` and
    // gives the value named `name` there, if any. Putting or erasing that
    // name keeps `from` good for the walk's next name.
    V* seek(size_t& from, std::string_view name) {
        const Probe probe(name);
        while (from < items_.size() && less(items_[from], probe)) ++from;
        return from < items_.size() && items_[from].name == name ? &items_[from].value : nullptr;
    }
    const V* seek(size_t& from, std::string_view name) const {
        return const_cast<SegmentNameTable*>(this)->seek(from, name);
    }

private:
    struct Probe {
        explicit Probe(std::string_view n) : name(n), head(word(n, 0)), tail(word(n, 8)) {}
        Item item(std::pmr::memory_resource* names, V value) const {
            return Item{head, tail, std::pmr::string(name, names), std::move(value)};
        }
        std::string_view name;
        uint64_t head;
        uint64_t tail;
    };
    static uint64_t word(std::string_view name, size_t at) {
        uint64_t value = 0;
        for (size_t i = at; i < at + 8; ++i)
            value = value << 8 | (i < name.size() ? static_cast<unsigned char>(name[i]) : 0u);
        return value;
    }
    template <typename A, typename B>
    static bool less(const A& a, const B& b) {
        if (a.head != b.head) return a.head < b.head;
        if (a.tail != b.tail) return a.tail < b.tail;
        return std::string_view(a.name) < std::string_view(b.name);
    }
    auto lowerBound(const Probe& probe) {
        return std::lower_bound(items_.begin(), items_.end(), probe,
                                [](const Item& item, const Probe& p) { return less(item, p); });
    }

    std::pmr::memory_resource* names_;
    std::vector<Item> items_;
};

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
    // find() for a walk over names in order, from `from` on (see SegmentNameTable::seek).
    const Entry* seek(size_t& from, std::string_view segmentName) const { return entries_.seek(from, segmentName); }
    void put(std::string_view segmentName, const Entry& entry);
    void erase(std::string_view segmentName);
    size_t size() const { return entries_.size(); }
    // Counts the times the entries were read afresh or forgotten, so a caller
    // that trusted entries learns they may differ now.
    size_t loads() const { return loads_; }
    // Drops the entries of segments `keep` refuses; asks in name order.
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
    SegmentNameTable<Entry> entries_{&pool_};
    size_t loads_ = 0;
};

}  // namespace quenby
