#include "QuenbyCore/events/SegmentWindowIndex.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "QuenbyCore/foundation/FileIO.h"

namespace quenby {

namespace {

constexpr std::string_view kHeader = "segment-windows 2\n";
// Entries behind the file before it is rewritten.
constexpr size_t kChangesWorthSaving = 64;
constexpr size_t kShareWorthSaving = 16;
// Well above the coarse clock tick file times are taken from.
constexpr int64_t kSettleNanoseconds = 1'000'000'000;

int64_t nanoseconds(const struct timespec& t) { return static_cast<int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec; }

template <typename T>
bool readNumber(std::string_view& text, T& value, char separator = ' ') {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{}) return false;
    text.remove_prefix(static_cast<size_t>(end - text.data()));
    if (text.empty() || text.front() != separator) return false;
    text.remove_prefix(1);
    return true;
}

// Holds the kept file's folder locked against other instances' read-and-replace.
class FolderLock {
public:
    explicit FolderLock(const std::filesystem::path& folder)
        : fd_(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
        if (fd_ >= 0)
            while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
            }
    }
    ~FolderLock() {
        if (fd_ >= 0) ::close(fd_);
    }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

private:
    int fd_;
};

}  // namespace

std::optional<SegmentFileStamp> SegmentFileStamp::of(int directoryFD, const char* name) {
    struct stat st {};
    if (::fstatat(directoryFD, name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    return SegmentFileStamp{static_cast<uint64_t>(st.st_ino), static_cast<int64_t>(st.st_size),
                            nanoseconds(st.st_mtim), nanoseconds(st.st_ctim)};
}

bool SegmentWindowIndex::isSettled(const SegmentFileStamp& stamp, int64_t nowNanoseconds) {
    return nowNanoseconds - stamp.changedNanoseconds >= kSettleNanoseconds;
}

std::optional<SegmentFileStamp> SegmentWindowIndex::fileStamp() const {
    return SegmentFileStamp::of(AT_FDCWD, file_.c_str());
}

void SegmentWindowIndex::loadIfNeeded() {
    if (loaded_ && fileStamp() == loadedStamp_) return;
    load();
}

void SegmentWindowIndex::load() {
    loaded_ = true;
    ++loads_;
    entries_.clear();
    fileCurrent_ = false;
    unsavedChanges_ = 0;
    loadedStamp_ = fileStamp();
    std::optional<std::string> text;
    try {
        text = readFileIfExists(file_);
    } catch (const std::exception&) {
        text.reset();
    }
    // Replaced while it was read: read again on the next call.
    if (fileStamp() != loadedStamp_) {
        loadedStamp_.reset();
        return;
    }
    if (!text) return;
    entries_.reserve(static_cast<size_t>(std::count(text->begin(), text->end(), '\n')));
    // Written in name order, so the sort only checks it.
    fileCurrent_ = parse(*text, [&](std::string_view name, const Entry& entry) {
        entries_.append(name, entry);
        return true;
    }) && entries_.sort();
    if (!fileCurrent_) entries_.clear();
}

const SegmentWindowIndex::Entry* SegmentWindowIndex::find(std::string_view segmentName) const {
    return entries_.find(segmentName);
}

void SegmentWindowIndex::put(std::string_view segmentName, const Entry& entry) {
    if (Entry* kept = entries_.find(segmentName)) {
        if (*kept == entry) return;
        *kept = entry;
    } else {
        entries_.put(segmentName, entry);
    }
    ++unsavedChanges_;
}

void SegmentWindowIndex::erase(std::string_view segmentName) {
    if (entries_.erase(segmentName)) ++unsavedChanges_;
}

void SegmentWindowIndex::retainOnly(const std::function<bool(std::string_view)>& keep) {
    unsavedChanges_ += entries_.eraseIf([&](std::string_view name, const Entry&) { return !keep(name); });
}

void SegmentWindowIndex::saveIfBehind() {
    // Behind by a share of the file, so a year's index is not rewritten for every few new segments.
    if (unsavedChanges_ == 0 ||
        (fileCurrent_ && unsavedChanges_ < std::max(kChangesWorthSaving, entries_.size() / kShareWorthSaving)))
        return;
    if (!file_.parent_path().empty() && !std::filesystem::is_directory(file_.parent_path())) return;
    FolderLock lock(file_.parent_path());
    // Another instance replaced it since it was read: its entries may have been
    // unsealed there, so they are read again instead of overwritten.
    if (fileStamp() != loadedStamp_) return;
    save();
}

void SegmentWindowIndex::save() {
    try {
        writeFileAtomically(file_, encode(), 0600);
        loadedStamp_ = fileStamp();
        fileCurrent_ = true;
        unsavedChanges_ = 0;
    } catch (const std::exception&) {
        // Only the next start pays: it reads the metadata files again.
    }
}

void SegmentWindowIndex::unseal(std::string_view segmentName) {
    loadIfNeeded();
    const Entry* entry = entries_.find(segmentName);
    if (!entry || !entry->sealed) return;
    if (!file_.parent_path().empty() && !std::filesystem::is_directory(file_.parent_path())) {
        entries_.erase(segmentName);
        return;
    }
    FolderLock lock(file_.parent_path());
    loadIfNeeded();
    if (!entries_.erase(segmentName)) return;
    ++unsavedChanges_;
    save();
    // A kept file that cannot be rewritten must not keep the entry either.
    if (unsavedChanges_ > 0) {
        std::error_code ignored;
        std::filesystem::remove(file_, ignored);
        loadedStamp_.reset();
        fileCurrent_ = false;
    }
}

void SegmentWindowIndex::reset() {
    entries_.clear();
    ++loads_;
    loaded_ = false;
    loadedStamp_.reset();
    fileCurrent_ = false;
    unsavedChanges_ = 0;
}

std::string SegmentWindowIndex::encode() const {
    std::string out(kHeader);
    out.reserve(kHeader.size() + entries_.size() * 100);
    const auto number = [&out](auto value) {
        char digits[24];
        const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
        out.append(digits, end);
    };
    // In name order, as the table holds them.
    for (const auto& item : entries_) {
        const Entry& e = item.value;
        out += item.name;
        out += ' ';
        number(e.folderInode);
        out += e.sealed ? " s " : " o ";
        number(e.stamp.inode);
        for (int64_t value : {e.stamp.size, e.stamp.modifiedNanoseconds, e.stamp.changedNanoseconds}) {
            out += ' ';
            number(value);
        }
        out += ' ';
        if (e.firstEligibleAt)
            number(e.firstEligibleAt->microseconds());
        else
            out += '-';
        out += '\n';
    }
    return out;
}

template <typename Add>
bool SegmentWindowIndex::parse(std::string_view text, Add&& add) {
    if (!text.starts_with(kHeader)) return false;
    text.remove_prefix(kHeader.size());
    while (!text.empty()) {
        const size_t space = text.find(' ');
        if (space == 0 || space == std::string_view::npos) return false;
        const std::string_view name = text.substr(0, space);
        if (name.find('\n') != std::string_view::npos) return false;
        text.remove_prefix(space + 1);
        Entry e;
        if (!readNumber(text, e.folderInode)) return false;
        if (text.starts_with("s ") || text.starts_with("o ")) {
            e.sealed = text.front() == 's';
            text.remove_prefix(2);
        } else {
            return false;
        }
        if (!readNumber(text, e.stamp.inode) || !readNumber(text, e.stamp.size) ||
            !readNumber(text, e.stamp.modifiedNanoseconds) || !readNumber(text, e.stamp.changedNanoseconds))
            return false;
        if (text.starts_with("-\n")) {
            text.remove_prefix(2);
        } else {
            int64_t microseconds = 0;
            if (!readNumber(text, microseconds, '\n')) return false;
            e.firstEligibleAt = Timestamp::fromMicroseconds(microseconds);
        }
        if (!add(name, e)) return false;
    }
    return true;
}

std::optional<std::unordered_map<std::string, SegmentWindowIndex::Entry>> SegmentWindowIndex::decode(
    std::string_view text) {
    std::unordered_map<std::string, Entry> entries;
    if (!parse(text, [&](std::string_view name, const Entry& entry) {
            return entries.emplace(std::string(name), entry).second;
        }))
        return std::nullopt;
    return entries;
}

}  // namespace quenby
