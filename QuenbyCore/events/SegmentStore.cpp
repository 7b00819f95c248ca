#include "QuenbyCore/events/SegmentStore.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <map>
#include <memory>
#include <system_error>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <unicode/brkiter.h>
#include <unicode/unistr.h>

#include "QuenbyCore/events/ObservationPolicy.h"
#include "QuenbyCore/foundation/FileIO.h"
#include "QuenbyCore/foundation/UnicodeText.h"

namespace quenby {

namespace fs = std::filesystem;

namespace {

constexpr const char* kEventsFileName = "events.jsonl";
constexpr const char* kMetadataFileName = "metadata.json";
constexpr const char* kWindowIndexFileName = "recorded-windows";
constexpr const char* kOpenSegmentFileName = "open-segment";
constexpr double kMetadataFailureLogInterval = 60.0;
// How far the open segment's metadata counts may lag its lines.
constexpr double kMetadataRefreshInterval = 10.0;
// A segment is finished this long after its end; the writer checks for a
// sealed entry when it writes this close to or after a segment's end.
constexpr double kSealMarginSeconds = 1.0;
// Date changes kept for callers that keep an answer; a caller further behind gets the whole answer.
constexpr size_t kDateChangesKept = 4096;
constexpr size_t kMaximumSearchTerms = 20;
// The room made past the lines. A new segment gets as much as the last one
// held (at least kNewSegmentRoom), made as it opens, so that it changes its
// file's size (a journal commit, which waits for everything other programs
// wrote to the file system) about once; a segment reopened for a late event
// starts small. Each further room is twice the last, up to kMostRoom.
constexpr uint64_t kLeastRoom = 64 * 1024;
constexpr uint64_t kNewSegmentRoom = 1024 * 1024;
constexpr uint64_t kMostRoom = 4 * 1024 * 1024;

[[noreturn]] void throwErrno(const std::string& what) {
    throw std::system_error(errno, std::generic_category(), what);
}

// Writes `bytes` at `offset`; returns how many were written, fewer only when a
// write failed (errno tells why).
size_t writeAt(int fd, std::string_view bytes, uint64_t offset) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n =
            ::pwrite(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(offset + done));
        if (n < 0) {
            if (errno == EINTR) continue;
            return done;
        }
        if (n == 0) {
            errno = ENOSPC;
            return done;
        }
        done += static_cast<size_t>(n);
    }
    return done;
}

// Line feeds from `from` up to `to`; returns where they reached.
uint64_t writeRoom(int fd, uint64_t from, uint64_t to) {
    static const std::string feeds(64 * 1024, '\n');
    while (from < to) {
        const size_t chunk = static_cast<size_t>(std::min<uint64_t>(feeds.size(), to - from));
        const size_t written = writeAt(fd, std::string_view(feeds).substr(0, chunk), from);
        from += written;
        if (written < chunk) break;
    }
    return from;
}

// Makes a new folder entry durable; best-effort, the data itself is synced separately.
void syncDirectory(const fs::path& directory) {
    const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    (void)::fsync(fd);
    ::close(fd);
}

// Replaces the file's content in place (not atomic, not synced): the metadata
// is a cache that readers rebuild when it does not decode. Overwriting the
// allocated blocks instead of truncating first keeps the next fsync of the
// events file from having to flush this file as well.
void writeInPlace(const fs::path& file, std::string_view bytes) {
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) throwErrno("open " + file.string());
    try {
        if (writeAt(fd, bytes, 0) < bytes.size()) throwErrno("write " + file.string());
        struct stat st {};
        if (::fstat(fd, &st) != 0) throwErrno("stat " + file.string());
        if (static_cast<size_t>(st.st_size) > bytes.size() && ::ftruncate(fd, static_cast<off_t>(bytes.size())) != 0)
            throwErrno("truncate " + file.string());
    } catch (...) {
        ::close(fd);
        throw;
    }
    if (::close(fd) != 0) throwErrno("close " + file.string());
}

// Keeps the bytes of damaged lines in a new file beside `file`, named as a
// damaged store file is moved aside, never overwriting an earlier one.
void setDamagedLinesAside(const fs::path& file, std::string_view bytes, Timestamp now) {
    const std::string stem = file.string() + ".damaged-" + std::to_string(now.wholeUnixSeconds());
    for (int i = 0;; ++i) {
        const std::string target = i == 0 ? stem : stem + "-" + std::to_string(i);
        const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            throwErrno("open " + target);
        }
        const bool written = writeAt(fd, bytes, 0) == bytes.size() && ::fsync(fd) == 0;
        const int error = errno;
        ::close(fd);
        if (!written) {
            ::unlink(target.c_str());
            errno = error;
            throwErrno("write " + target);
        }
        return;
    }
}

std::optional<HistoryEvent> decodeEvent(const Json& parsed) {
    try {
        return json::decodeValue<HistoryEvent>(parsed, "HistoryEvent");
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::optional<HistoryEvent> decodeEventLine(std::string_view line) {
    const std::optional<Json> parsed = parseJSONIfWellFormed(line);
    if (!parsed) return std::nullopt;
    return decodeEvent(*parsed);
}

// The metadata the lines of a segment give; `end` stands in when there is none.
SegmentMetadata countedMetadata(Timestamp start, const std::vector<HistoryEvent>& events, Timestamp end) {
    const auto eligible = std::count_if(events.begin(), events.end(),
                                        [](const HistoryEvent& e) { return MemoryEvidencePolicy::shouldInclude(e); });
    return SegmentMetadata(start, events.empty() ? end : events.back().timestamp, static_cast<int64_t>(events.size()),
                           static_cast<int64_t>(eligible));
}

// What readers decide a segment's windows by (see firstMemoryEligibleEventDate).
std::pair<bool, bool> readersAnswer(const SegmentMetadata& metadata) {
    return {metadata.eventCount >= 1, metadata.memoryEligibleEventCount.value_or(0) >= 1};
}

std::optional<SegmentMetadata> readMetadata(const fs::path& file) {
    try {
        auto bytes = readFileIfExists(file);
        if (!bytes) return std::nullopt;
        return decodeJSON<SegmentMetadata>(*bytes);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Text reading: a segment whose file is missing or unreadable contributes nothing.
std::vector<HistoryEvent> readSegmentEvents(const fs::path& directory) {
    std::optional<std::string> bytes;
    try {
        bytes = readFileIfExists(directory / kEventsFileName);
    } catch (const std::exception&) {
        return {};
    }
    if (!bytes) return {};
    return SegmentStore::decodeEventLines(*bytes);
}

bool containsIdeograph(std::u32string_view cluster) {
    return std::any_of(cluster.begin(), cluster.end(), [](char32_t c) { return c >= 0x4E00 && c <= 0x9FFF; });
}

// User-perceived characters (grapheme clusters) of the text.
std::vector<std::string> characterClusters(std::string_view text) {
    std::vector<std::string> out;
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> it(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status) || !it) {
        for (char32_t c : text::toUTF32(text)) {
            std::string s;
            text::appendUTF8(s, c);
            out.push_back(std::move(s));
        }
        return out;
    }
    const icu::UnicodeString u =
        icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    it->setText(u);
    int32_t start = it->first();
    for (int32_t end = it->next(); end != icu::BreakIterator::DONE; start = end, end = it->next()) {
        std::string s;
        u.tempSubStringBetween(start, end).toUTF8String(s);
        out.push_back(std::move(s));
    }
    return out;
}

void putIfNotEmpty(Json& object, const char* key, const std::optional<std::string>& value) {
    if (value && !value->empty()) object[key] = *value;
}

}  // namespace

// ---- SegmentStoreError ----

SegmentStoreError::SegmentStoreError(Code code) : std::runtime_error(description(code)), code_(code) {}

const char* SegmentStoreError::description(Code code) {
    switch (code) {
        case Code::fileWriteUnknown:
            return "The file couldn't be saved.";
        case Code::refusedRoot:
            return "The history folder is not an \"event-stream\" folder; nothing was deleted.";
    }
    return "";
}

// ---- creation ----

SegmentStore::SegmentStore(std::optional<fs::path> rootURL, double segmentDuration, const Clock& clock,
                           EvidenceLineFunction evidenceLine)
    : rootURL_(rootURL ? std::move(*rootURL) : paths::dataRoot() / "event-stream"),
      segmentDuration_(segmentDuration),
      clock_(clock),
      evidenceLine_(evidenceLine ? std::move(evidenceLine) : EvidenceLineFunction(&SegmentStore::defaultEvidenceLine)),
      windowIndex_(rootURL_ / kWindowIndexFileName),
      folderChanges_(rootURL_ / "segments") {}

SegmentStore::~SegmentStore() {
    if (currentEventFile_ < 0) return;
    (void)::ftruncate(currentEventFile_, static_cast<off_t>(linesEnd_));
    ::close(currentEventFile_);
}

// ---- names ----

Timestamp SegmentStore::segmentStart(Timestamp t, double segmentDuration) {
    return Timestamp::fromUnixSeconds(segmentDuration * std::floor(t.unixSeconds() / segmentDuration));
}

std::string SegmentStore::segmentName(Timestamp start) {
    std::string name = formatISO8601(start);
    std::replace(name.begin(), name.end(), ':', '-');
    return name;
}

std::optional<Timestamp> SegmentStore::parseSegmentName(std::string_view name) {
    // yyyy-MM-ddTHH-mm-ssZ
    if (name.size() != 20 || name[13] != '-' || name[16] != '-' || name[19] != 'Z') return std::nullopt;
    std::string iso(name);
    iso[13] = ':';
    iso[16] = ':';
    auto parsed = parseISO8601(iso);
    if (!parsed || segmentName(*parsed) != name) return std::nullopt;
    return parsed;
}

// ---- decoding ----

std::vector<HistoryEvent> SegmentStore::decodeEventLines(std::string_view bytes) {
    std::vector<HistoryEvent> events;
    // Runs of line feeds (the writer's room) are passed over whole.
    size_t pos = bytes.find_first_not_of('\n');
    while (pos < bytes.size()) {
        size_t end = bytes.find('\n', pos);
        if (end == std::string_view::npos) end = bytes.size();
        if (auto event = decodeEventLine(bytes.substr(pos, end - pos))) events.push_back(std::move(*event));
        pos = end < bytes.size() ? bytes.find_first_not_of('\n', end) : end;
    }
    return events;
}

std::vector<HistoryEvent> SegmentStore::repairAndLoadEvents(const fs::path& file, Timestamp now) {
    const std::string bytes = readFile(file);
    std::vector<HistoryEvent> events;
    std::vector<std::string_view> kept;
    std::vector<std::string_view> torn;  // since the last whole line
    std::string damaged;
    bool changed = false;
    size_t pos = 0;
    while (pos < bytes.size()) {
        size_t end = bytes.find('\n', pos);
        if (end == std::string::npos) end = bytes.size();
        const std::string_view line = std::string_view(bytes).substr(pos, end - pos);
        pos = end + 1;
        if (line.empty()) {
            changed = true;
            continue;
        }
        const std::optional<Json> parsed = parseJSONIfWellFormed(line);
        if (!parsed) {
            torn.push_back(line);
            changed = true;
            continue;
        }
        // Whole lines follow the torn ones: they are damage, not a crash's tail.
        for (const auto& piece : torn) (damaged += piece) += '\n';
        torn.clear();
        if (end == bytes.size()) changed = true;  // a complete line that lost its line feed
        kept.push_back(line);
        if (auto event = decodeEvent(*parsed)) events.push_back(std::move(*event));
    }
    if (changed) {
        if (!damaged.empty()) setDamagedLinesAside(file, damaged, now);
        std::string repaired;
        repaired.reserve(bytes.size() + 1);
        for (const auto& line : kept) (repaired += line) += '\n';
        writeFileAtomically(file, repaired, 0600);
    }
    return events;
}

// ---- writing ----

void SegmentStore::append(const HistoryEvent& event) {
    std::lock_guard lock(mutex_);
    ensureSegment(event.timestamp);
    if (currentEventFile_ < 0) throw SegmentStoreError(SegmentStoreError::Code::fileWriteUnknown);

    std::string line = encodeJSON(event);
    line.push_back('\n');
    writeLineLocked(line);

    if (currentMetadata_) {
        SegmentMetadata& metadata = *currentMetadata_;
        metadata.endedAt = event.timestamp;
        metadata.eventCount += 1;
        metadata.memoryEligibleEventCount =
            metadata.memoryEligibleEventCount.value_or(0) + (MemoryEvidencePolicy::shouldInclude(event) ? 1 : 0);
        // Readers' answer goes to the file at once; the counts alone only now and then.
        if (!writtenMetadata_ || readersAnswer(*writtenMetadata_) != readersAnswer(metadata) ||
            !lastMetadataWriteAt_ || clock_.now().secondsSince(*lastMetadataWriteAt_) >= kMetadataRefreshInterval)
            writeCurrentMetadataLocked();
    }
}

void SegmentStore::writeLineLocked(std::string_view line) {
    const int fd = currentEventFile_;
    const auto failure = [&](const char* what) {
        return std::system_error(errno, std::generic_category(),
                                 what + (*currentSegmentDirectory_ / kEventsFileName).string());
    };
    // Nothing is appended after part of a line. Until the fragment is cut off,
    // appends fail as the one that left it did: that is the cause to tell.
    if (cutBackPending_ && !cutBackLocked()) {
        errno = cutBackCause_;
        throw failure("write ");
    }
    const uint64_t lineEnd = linesEnd_ + line.size();
    // A disk too full for the room still takes the line, written past the end.
    if (lineEnd > roomEnd_) {
        const uint64_t step = roomStep_;
        roomStep_ = std::min(roomStep_ * 2, kMostRoom);
        makeRoomLocked(lineEnd + step);
    }
    const bool written = writeAt(fd, line, linesEnd_) == line.size();
    if (!written || ::fdatasync(fd) != 0) {
        const std::system_error error = failure(written ? "fdatasync " : "write ");
        if (!cutBackLocked()) cutBackCause_ = error.code().value();
        throw error;
    }
    linesEnd_ = lineEnd;
    roomEnd_ = std::max(roomEnd_, lineEnd);
}

void SegmentStore::makeRoomLocked(uint64_t to) {
    const uint64_t reached = writeRoom(currentEventFile_, roomEnd_, to);
    if (reached == to) {
        roomEnd_ = to;
        return;
    }
    // A full disk gets back what was taken, and later rooms start small.
    if (::ftruncate(currentEventFile_, static_cast<off_t>(roomEnd_)) != 0) roomEnd_ = reached;
    roomStep_ = kLeastRoom;
}

bool SegmentStore::cutBackLocked() {
    if (::ftruncate(currentEventFile_, static_cast<off_t>(linesEnd_)) != 0) {
        cutBackPending_ = true;
        return false;
    }
    roomEnd_ = linesEnd_;
    cutBackPending_ = false;
    return true;
}

void SegmentStore::close() {
    std::lock_guard lock(mutex_);
    closeLocked();
}

void SegmentStore::closeLocked() {
    if (currentEventFile_ >= 0) lastSegmentBytes_ = linesEnd_;
    // The room goes first, so the metadata file is the newer of the two.
    const bool cut = currentEventFile_ >= 0 && cutBackLocked();
    if (currentMetadata_) writeCurrentMetadataLocked();
    // A segment closed with its lines and metadata right needs no recovery.
    if (cut && currentMetadata_ && writtenMetadata_ == currentMetadata_) {
        std::error_code ignored;
        fs::remove(rootURL_ / kOpenSegmentFileName, ignored);
    }
    if (currentEventFile_ >= 0) {
        const int fd = currentEventFile_;
        // Linux releases the descriptor even when close fails, so it is never
        // closed twice; the rest of the state stays and the next append reopens.
        currentEventFile_ = -1;
        if (::close(fd) != 0) throwErrno("close " + (*currentSegmentDirectory_ / kEventsFileName).string());
    }
    currentSegmentStart_.reset();
    currentSegmentDirectory_.reset();
    currentMetadata_.reset();
    writtenMetadata_.reset();
    lastMetadataWriteAt_.reset();
}

void SegmentStore::ensureSegment(Timestamp t) {
    const Timestamp start = segmentStart(t, segmentDuration_);
    if (currentSegmentStart_ == start && currentEventFile_ >= 0) return;

    closeLocked();
    recoverLeftOpenSegmentLocked(start);
    unsealLocked(start);

    const fs::path segments = segmentsDirectory();
    const fs::path directory = segments / segmentName(start);
    const bool directoryIsNew = !fs::exists(directory);
    createPrivateDirectories(rootURL_);
    createPrivateDirectories(segments);
    createPrivateDirectories(directory);

    const fs::path file = directory / kEventsFileName;
    bool fileIsNew = false;
    if (!fs::exists(file)) {
        const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd >= 0) {
            ::close(fd);
            fileIsNew = true;
        }
    }

    const std::vector<HistoryEvent> events = repairAndLoadEvents(file, clock_.now());

    // Written at offsets, not appended: the lines end before the room.
    const int fd = ::open(file.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) throwErrno("open " + file.string());
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        const int error = errno;
        ::close(fd);
        errno = error;
        throwErrno("stat " + file.string());
    }
    (void)::fchmod(fd, 0600);  // files from older builds may have been made with the default mode

    currentSegmentStart_ = start;
    currentSegmentDirectory_ = directory;
    currentEventFile_ = fd;
    linesEnd_ = roomEnd_ = static_cast<uint64_t>(st.st_size);
    cutBackPending_ = false;
    roomStep_ = kLeastRoom;
    if (linesEnd_ == 0) {
        // Synced with the new folder entries below in one commit; a failure
        // here is the first append's to report.
        roomStep_ = std::clamp(lastSegmentBytes_, kNewSegmentRoom, kMostRoom);
        makeRoomLocked(roomStep_);
        (void)::fdatasync(fd);
    }
    if (directoryIsNew) syncDirectory(segments);
    if (fileIsNew) syncDirectory(directory);

    // The note is only a hint for the next writer; a failure to leave it costs
    // a recount only after a crash.
    try {
        writeInPlace(rootURL_ / kOpenSegmentFileName, segmentName(start) + "\n");
    } catch (const std::exception&) {
    }
    currentMetadata_ = countedMetadata(start, events, t);
    writeCurrentMetadataLocked();
}

void SegmentStore::recoverLeftOpenSegmentLocked(Timestamp opening) {
    if (leftOpenSegmentChecked_) return;
    leftOpenSegmentChecked_ = true;
    try {
        const auto note = readFileIfExists(rootURL_ / kOpenSegmentFileName);
        if (!note) return;
        const auto start = parseSegmentName(text::trimmedASCII(*note));
        // The segment about to open is repaired and counted as it opens.
        if (!start || *start == opening) return;
        const fs::path directory = segmentsDirectory() / segmentName(*start);
        std::error_code ec;
        if (!fs::exists(directory / kEventsFileName, ec)) return;
        const auto events = repairAndLoadEvents(directory / kEventsFileName, clock_.now());
        const SegmentMetadata counted = countedMetadata(*start, events, *start);
        if (events.empty() || readMetadata(directory / kMetadataFileName) == counted) return;
        unsealLocked(*start);
        writeInPlace(directory / kMetadataFileName, encodeJSON(counted, {.pretty = true}));
    } catch (const std::exception& error) {
        // Its metadata stays behind; readers still get its windows right from what it says.
        logger_.error(std::string("Recounting the segment left open failed: ") + privateValue(error.what()));
    }
}

void SegmentStore::writeCurrentMetadataLocked() {
    // A reader may have sealed a segment whose time is over.
    if (currentSegmentStart_->addingSeconds(segmentDuration_) <= clock_.now().addingSeconds(kSealMarginSeconds))
        unsealLocked(*currentSegmentStart_);
    lastMetadataWriteAt_ = clock_.now();
    if (writeMetadataBestEffort(*currentMetadata_)) writtenMetadata_ = currentMetadata_;
}

bool SegmentStore::writeMetadataBestEffort(const SegmentMetadata& metadata) {
    if (!currentSegmentDirectory_) return false;
    try {
        writeInPlace(*currentSegmentDirectory_ / kMetadataFileName, encodeJSON(metadata, {.pretty = true}));
        return true;
    } catch (const std::exception& error) {
        const Timestamp now = clock_.now();
        if (!lastMetadataWriteFailureAt_ ||
            now.secondsSince(*lastMetadataWriteFailureAt_) >= kMetadataFailureLogInterval) {
            logger_.error(std::string("Metadata cache write failed; raw event capture continues: ") +
                          privateValue(error.what()));
        }
        lastMetadataWriteFailureAt_ = now;
        return false;
    }
}

// ---- reading ----

void SegmentStore::forEachSegmentFolder(const std::function<void(std::string_view, uint64_t)>& each) const {
    const fs::path segments = segmentsDirectory();
    DIR* folder = ::opendir(segments.c_str());
    if (!folder) {
        if (errno == ENOENT) return;
        throwErrno("list segments " + segments.string());
    }
    std::unique_ptr<DIR, int (*)(DIR*)> closeFolder(folder, ::closedir);
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(folder);
        if (!entry) {
            if (errno != 0) throwErrno("list segments " + segments.string());
            break;
        }
        if (entry->d_name[0] == '.') continue;
        each(entry->d_name, static_cast<uint64_t>(entry->d_ino));
    }
}

std::vector<std::string> SegmentStore::listSegments() const {
    std::vector<std::string> names;
    forEachSegmentFolder([&](std::string_view name, uint64_t) { names.emplace_back(name); });
    return names;
}

void SegmentStore::unsealLocked(Timestamp segmentStart) {
    const std::string name = segmentName(segmentStart);
    windowIndex_.unseal(name);
    if (KnownFolder* folder = folders_.find(name)) {
        folder->trusted = false;
        uncheckedFolders_.emplace(name);
    }
}

std::vector<fs::path> SegmentStore::candidateDirectories(Timestamp from, Timestamp to) const {
    if (from >= to) return {};
    std::vector<std::string> names = listSegments();
    std::vector<std::string> kept;
    for (auto& name : names) {
        const auto start = parseSegmentName(name);
        // A name that is not a segment's own (a copy, a stray folder) may hold
        // events of any time, so it is read for every range.
        if (!start || (*start < to && start->addingSeconds(segmentDuration_) > from)) kept.push_back(std::move(name));
    }
    std::sort(kept.begin(), kept.end());
    std::vector<fs::path> directories;
    directories.reserve(kept.size());
    for (const auto& name : kept) directories.push_back(segmentsDirectory() / name);
    return directories;
}

SegmentStore::RangeEvents SegmentStore::loadRangeLocked(Timestamp from, Timestamp to) const {
    RangeEvents range;
    for (const auto& directory : candidateDirectories(from, to)) {
        bool covers = false;
        for (auto& event : readSegmentEvents(directory)) {
            if (from <= event.timestamp && event.timestamp < to) {
                range.events.push_back(std::move(event));
                covers = true;
            }
        }
        if (!covers) continue;
        range.evidencePaths.push_back((directory / kEventsFileName).string());
        std::error_code ec;
        if (fs::exists(directory / kMetadataFileName, ec))
            range.evidencePaths.push_back((directory / kMetadataFileName).string());
    }
    std::stable_sort(range.events.begin(), range.events.end(),
                     [](const HistoryEvent& a, const HistoryEvent& b) { return a.timestamp < b.timestamp; });
    return range;
}

std::vector<HistoryEvent> SegmentStore::loadEvents(Timestamp from, Timestamp to) {
    std::lock_guard lock(mutex_);
    return loadRangeLocked(from, to).events;
}

SegmentStore::RangeEvents SegmentStore::loadEventsWithEvidencePaths(Timestamp from, Timestamp to) {
    std::lock_guard lock(mutex_);
    return loadRangeLocked(from, to);
}

std::vector<HistoryEvent> SegmentStore::loadRecentEvents(size_t limit) {
    std::lock_guard lock(mutex_);
    std::vector<std::string> names = listSegments();
    std::sort(names.begin(), names.end(), std::greater<>());
    std::vector<HistoryEvent> result;
    if (limit == 0) return result;
    for (const auto& name : names) {
        std::vector<HistoryEvent> events = readSegmentEvents(segmentsDirectory() / name);
        for (auto it = events.rbegin(); it != events.rend(); ++it) result.push_back(std::move(*it));
        if (result.size() >= limit) break;
    }
    if (result.size() > limit) result.resize(limit);
    return result;
}

std::vector<std::string> SegmentStore::searchTerms(std::string_view text) {
    std::vector<std::string> terms;
    auto add = [&terms](std::string term) {
        if (std::find(terms.begin(), terms.end(), term) == terms.end()) terms.push_back(std::move(term));
    };

    const std::u32string scalars = text::toUTF32(text);
    std::u32string letters;
    auto flushWord = [&] {
        if (letters.empty()) return;
        std::string word = text::lowercased(text::trimmed(text::toUTF8(letters)));
        letters.clear();
        if (text::characterCount(word) >= 2) add(std::move(word));
    };
    for (char32_t c : scalars) {
        if (text::isAlphanumeric(c)) {
            letters.push_back(c);
        } else {
            flushWord();
        }
    }
    flushWord();

    std::vector<std::string> ideographs;
    for (auto& cluster : characterClusters(text)) {
        if (containsIdeograph(text::toUTF32(cluster))) ideographs.push_back(std::move(cluster));
    }
    for (size_t i = 1; i < ideographs.size(); ++i) add(ideographs[i - 1] + ideographs[i]);

    if (terms.size() > kMaximumSearchTerms) terms.resize(kMaximumSearchTerms);
    return terms;
}

std::vector<HistoryEvent> SegmentStore::searchEvents(std::string_view query, Timestamp from, Timestamp to,
                                                     size_t limit) {
    std::vector<HistoryEvent> events;
    {
        std::lock_guard lock(mutex_);
        events = loadRangeLocked(from, to).events;
    }
    // Scoring calls the injected evidence-line function, so it runs unlocked.
    std::vector<HistoryEvent> eligible = MemoryEvidencePolicy::eligibleEvents(events);
    events.clear();

    const std::string q = text::lowercased(text::trimmed(query));
    if (q.empty()) {
        if (eligible.size() > limit) eligible.erase(eligible.begin(), eligible.end() - static_cast<ptrdiff_t>(limit));
        return eligible;
    }
    const std::vector<std::string> terms = searchTerms(q);

    struct Scored {
        int score;
        size_t index;
    };
    std::vector<Scored> scored;
    for (size_t i = 0; i < eligible.size(); ++i) {
        const std::string line = text::lowercased(evidenceLine_(eligible[i]));
        int score = line.find(q) != std::string::npos ? 12 : 0;
        for (const auto& term : terms) {
            if (line.find(term) != std::string::npos) score += 2;
        }
        if (score > 0) scored.push_back({score, i});
    }
    std::stable_sort(scored.begin(), scored.end(), [&](const Scored& a, const Scored& b) {
        if (a.score != b.score) return a.score > b.score;
        return eligible[a.index].timestamp > eligible[b.index].timestamp;
    });
    if (scored.size() > limit) scored.resize(limit);
    std::stable_sort(scored.begin(), scored.end(), [&](const Scored& a, const Scored& b) {
        return eligible[a.index].timestamp < eligible[b.index].timestamp;
    });
    std::vector<HistoryEvent> result;
    result.reserve(scored.size());
    for (const auto& s : scored) result.push_back(std::move(eligible[s.index]));
    return result;
}

std::vector<std::string> SegmentStore::evidencePaths(Timestamp from, Timestamp to) {
    std::lock_guard lock(mutex_);
    return loadRangeLocked(from, to).evidencePaths;
}

std::optional<Timestamp> SegmentStore::firstMemoryEligibleEventDate(const fs::path& directory, bool& fromMetadata) {
    const fs::path metadataFile = directory / kMetadataFileName;
    const std::optional<SegmentMetadata> cached = readMetadata(metadataFile);
    fromMetadata = cached && cached->eventCount >= 1 && cached->memoryEligibleEventCount;
    if (fromMetadata) {
        if (*cached->memoryEligibleEventCount >= 1) return cached->startedAt;
        return std::nullopt;
    }

    const fs::path eventsFile = directory / kEventsFileName;
    std::error_code ec;
    if (!fs::exists(eventsFile, ec)) return std::nullopt;
    const std::vector<HistoryEvent> events = decodeEventLines(readFile(eventsFile));
    std::optional<Timestamp> firstEligible;
    int64_t eligibleCount = 0;
    for (const auto& event : events) {
        if (!MemoryEvidencePolicy::shouldInclude(event)) continue;
        if (!firstEligible) firstEligible = event.timestamp;
        ++eligibleCount;
    }
    if (!events.empty()) {
        SegmentMetadata refreshed(cached ? cached->startedAt : events.front().timestamp,
                                  cached ? cached->endedAt : events.back().timestamp,
                                  static_cast<int64_t>(events.size()), eligibleCount);
        try {
            writeInPlace(metadataFile, encodeJSON(refreshed, {.pretty = true}));
        } catch (const std::exception&) {
            // The cache is optional; the next call counts again.
        }
    }
    return firstEligible;
}

std::optional<Timestamp> SegmentStore::firstMemoryEligibleEventDateIndexed(int segmentsFD, std::string_view name,
                                                                         uint64_t folderInode, int64_t nowNanoseconds,
                                                                         size_t& indexed) {
    const std::string metadataName = std::string(name) + "/" + kMetadataFileName;
    const auto stamp = segmentsFD >= 0 ? SegmentFileStamp::of(segmentsFD, metadataName.c_str()) : std::nullopt;
    // Sealed once the segment's time is over and this instance does not hold it open.
    const auto finished = [&] {
        const auto start = parseSegmentName(name);
        return start && start != currentSegmentStart_ &&
               start->addingSeconds(segmentDuration_ + kSealMarginSeconds).microseconds() * 1000 <= nowNanoseconds;
    };
    if (stamp) {
        if (const auto* entry = windowIndex_.find(name);
            entry && !entry->sealed && entry->folderInode == folderInode && entry->stamp == *stamp) {
            ++indexed;
            const auto date = entry->firstEligibleAt;
            // Read while the segment was open; sealed now that it is over, as if read now.
            if (SegmentWindowIndex::isSettled(*stamp, nowNanoseconds) && finished())
                windowIndex_.put(name, {*stamp, date, folderInode, true});
            return date;
        }
    }
    bool fromMetadata = false;
    const auto date = firstMemoryEligibleEventDate(segmentsDirectory() / name, fromMetadata);
    // Kept only when the file was the whole answer and did not move while it was read.
    if (fromMetadata && stamp && SegmentWindowIndex::isSettled(*stamp, nowNanoseconds) &&
        SegmentFileStamp::of(segmentsFD, metadataName.c_str()) == stamp) {
        windowIndex_.put(name, {*stamp, date, folderInode, finished()});
        ++indexed;
    } else {
        windowIndex_.erase(name);
    }
    return date;
}

void SegmentStore::setFirstEligibleLocked(std::string_view name, std::optional<Timestamp> date) {
    KnownFolder* folder = folders_.find(name);
    if (!folder) return;
    const std::optional<Timestamp> before = folder->firstEligibleAt;
    if (before == date) return;
    folder->firstEligibleAt = date;
    // New segments hold the latest dates, so the insert lands at the end.
    if (before) {
        const auto counted = std::lower_bound(eligibleDates_.begin(), eligibleDates_.end(), *before);
        if (counted != eligibleDates_.end() && *counted == *before) eligibleDates_.erase(counted);
        dateChanges_.emplace_back(++datesVersion_, *before);
    }
    if (date) {
        eligibleDates_.insert(std::upper_bound(eligibleDates_.begin(), eligibleDates_.end(), *date), *date);
        dateChanges_.emplace_back(++datesVersion_, *date);
    }
}

void SegmentStore::refreshRecordedDatesLocked() {
    windowIndex_.loadIfNeeded();
    // A whole check left unfinished (it threw) is done again whole.
    bool whole = wholeCheckPending_;
    std::optional<std::vector<std::string>> changed;
    if (segmentFoldersKnown_) changed = folderChanges_.take();
    if (!changed) {
        // Watched before the listing, so nothing between the two is missed.
        segmentFoldersKnown_ = false;
        const bool watching = folderChanges_.start();
        folders_.clear();
        // About as many folders as the kept index names.
        folders_.reserve(windowIndex_.size() + 64);
        forEachSegmentFolder([&](std::string_view name, uint64_t inode) {
            folders_.append(name, KnownFolder{inode, std::nullopt, false});
        });
        // A folder's names are unique.
        (void)folders_.sort();
        segmentFoldersKnown_ = watching;
        whole = true;
    } else {
        for (const auto& name : *changed) {
            // A folder replaced under its name is read again whatever its inode.
            windowIndex_.erase(name);
            if (name.empty() || name.front() == '.') continue;
            setFirstEligibleLocked(name, std::nullopt);
            struct stat st {};
            if (::lstat((segmentsDirectory() / name).c_str(), &st) == 0) {
                folders_.put(name, KnownFolder{static_cast<uint64_t>(st.st_ino), std::nullopt, false});
                uncheckedFolders_.emplace(name);
            } else {
                folders_.erase(name);
                if (const auto unchecked = uncheckedFolders_.find(name); unchecked != uncheckedFolders_.end())
                    uncheckedFolders_.erase(unchecked);
            }
        }
    }
    // Another instance replaced the kept index: what was trusted may differ.
    if (windowIndex_.loads() != indexLoadsSeen_) {
        indexLoadsSeen_ = windowIndex_.loads();
        whole = true;
    }
    if (!whole && uncheckedFolders_.empty()) {
        windowIndex_.saveIfBehind();
        return;
    }

    const int segmentsFD = ::open(segmentsDirectory().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const int64_t now = clock_.now().microseconds() * 1000;
    struct CloseFD {
        int fd;
        ~CloseFD() {
            if (fd >= 0) ::close(fd);
        }
    } closeSegments{segmentsFD};
    size_t indexed = 0;
    // The folder's first eligible date, from its sealed entry (`entry`, the
    // index's for the name) or its files; whether it is trusted now.
    const auto check = [&](std::string_view name, KnownFolder& folder, const SegmentWindowIndex::Entry* entry) {
        if (entry && entry->sealed && entry->folderInode == folder.inode) {
            ++indexed;
            folder.trusted = true;
            return entry->firstEligibleAt;
        }
        const auto date = firstMemoryEligibleEventDateIndexed(segmentsFD, name, folder.inode, now, indexed);
        entry = windowIndex_.find(name);
        folder.trusted = entry && entry->sealed && entry->folderInode == folder.inode;
        return date;
    };

    if (whole) {
        // Callers' answers are replaced whole, whether or not this check finishes.
        wholeCheckPending_ = true;
        dateChanges_.clear();
        wholeSinceVersion_ = ++datesVersion_;
        uncheckedFolders_.clear();
        eligibleDates_.clear();
        eligibleDates_.reserve(folders_.size());
        for (auto& item : folders_) {
            item.value.firstEligibleAt.reset();
            item.value.trusted = false;
        }
        // Both in name order: the index is walked beside the folders.
        size_t indexAt = 0;
        for (auto& item : folders_) {
            KnownFolder& folder = item.value;
            // May throw (an events file that cannot be read); the next call checks whole again.
            folder.firstEligibleAt = check(item.name, folder, windowIndex_.seek(indexAt, item.name));
            if (!folder.trusted) uncheckedFolders_.emplace(item.name);
            if (folder.firstEligibleAt) eligibleDates_.push_back(*folder.firstEligibleAt);
        }
        // Segments named by their start come in time order already.
        if (!std::is_sorted(eligibleDates_.begin(), eligibleDates_.end()))
            std::sort(eligibleDates_.begin(), eligibleDates_.end());
        // Segments that are gone leave the index.
        if (windowIndex_.size() > indexed) {
            size_t folderAt = 0;
            windowIndex_.retainOnly([&](std::string_view name) { return folders_.seek(folderAt, name) != nullptr; });
        }
        wholeCheckPending_ = false;
    } else {
        for (auto name = uncheckedFolders_.begin(); name != uncheckedFolders_.end();) {
            KnownFolder* known = folders_.find(*name);
            if (!known) {
                name = uncheckedFolders_.erase(name);
                continue;
            }
            KnownFolder& folder = *known;
            // May throw (an events file that cannot be read): the folder stays unchecked.
            const auto date = check(*name, folder, windowIndex_.find(*name));
            setFirstEligibleLocked(*name, date);
            name = folder.trusted ? uncheckedFolders_.erase(name) : std::next(name);
        }
        if (dateChanges_.size() > kDateChangesKept) {
            dateChanges_.clear();
            wholeSinceVersion_ = datesVersion_;
        }
    }
    windowIndex_.saveIfBehind();
}

std::vector<MemoryWindow> SegmentStore::windowsFromDatesLocked(MemoryGranularity granularity, Timestamp cutoff,
                                                               std::optional<Timestamp> from) const {
    const double length = duration(granularity);
    std::vector<MemoryWindow> windows;
    for (auto date = from ? std::lower_bound(eligibleDates_.begin(), eligibleDates_.end(), *from)
                          : eligibleDates_.begin();
         date != eligibleDates_.end(); ++date) {
        const double start = length * std::floor(date->unixSeconds() / length);
        const MemoryWindow window{granularity, Timestamp::fromUnixSeconds(start),
                                  Timestamp::fromUnixSeconds(start).addingSeconds(length)};
        if (window.endedAt > cutoff) break;
        // Dates ascend, so one window's dates are neighbours.
        if (!windows.empty() &&
            std::llround(windows.back().startedAt.unixSeconds()) == std::llround(window.startedAt.unixSeconds()))
            continue;
        windows.push_back(window);
    }
    return windows;
}

std::vector<MemoryWindow> SegmentStore::recordedWindows(MemoryGranularity granularity, Timestamp cutoff) {
    std::lock_guard lock(mutex_);
    refreshRecordedDatesLocked();
    return windowsFromDatesLocked(granularity, cutoff, std::nullopt);
}

SegmentStore::RecordedWindowsUpdate SegmentStore::recordedWindowsUpdate(MemoryGranularity granularity,
                                                                        Timestamp cutoff,
                                                                        std::optional<KnownRecordedWindows> known) {
    std::lock_guard lock(mutex_);
    refreshRecordedDatesLocked();
    RecordedWindowsUpdate update;
    update.version = datesVersion_;
    if (known && known->version >= wholeSinceVersion_ && known->version <= datesVersion_ &&
        cutoff >= known->cutoff) {
        const double length = duration(granularity);
        // Windows ending after the known cutoff are new to the caller.
        Timestamp earliest = known->cutoff.addingSeconds(-length);
        for (auto change = dateChanges_.rbegin(); change != dateChanges_.rend() && change->first > known->version;
             ++change)
            earliest = std::min(earliest, change->second);
        const Timestamp from = Timestamp::fromUnixSeconds(length * std::floor(earliest.unixSeconds() / length));
        update.from = from;
        update.windows = windowsFromDatesLocked(granularity, cutoff, from);
        return update;
    }
    update.windows = windowsFromDatesLocked(granularity, cutoff, std::nullopt);
    return update;
}

void SegmentStore::clearAllHistory() {
    std::lock_guard lock(mutex_);
    // A mis-set root must never take another folder with it.
    fs::path root = rootURL_.lexically_normal();
    if (!root.has_filename()) root = root.parent_path();
    if (root.filename() != "event-stream") throw SegmentStoreError(SegmentStoreError::Code::refusedRoot);

    closeLocked();
    windowIndex_.reset();
    folderChanges_.stop();
    folders_.clear();
    uncheckedFolders_.clear();
    eligibleDates_.clear();
    dateChanges_.clear();
    segmentFoldersKnown_ = false;
    wholeCheckPending_ = false;
    wholeSinceVersion_ = ++datesVersion_;
    std::error_code ec;
    const bool exists = fs::exists(fs::symlink_status(rootURL_, ec));
    if (ec && ec != std::errc::no_such_file_or_directory) throw fs::filesystem_error("clear history", rootURL_, ec);
    if (exists) fs::remove_all(rootURL_);
}

// ---- evidence line ----

std::string SegmentStore::defaultEvidenceLine(const HistoryEvent& event) {
    try {
        Json fields = Json::object();
        fields["id"] = text::asciiLowercased(event.id.string());
        fields["time"] = formatISO8601(event.timestamp);
        fields["kind"] = rawValue(event.kind);
        if (event.application) {
            putIfNotEmpty(fields, "app", event.application->name);
            putIfNotEmpty(fields, "bundle", event.application->bundleIdentifier);
        }
        if (event.window) {
            putIfNotEmpty(fields, "window", event.window->title);
            putIfNotEmpty(fields, "url", event.window->url);
        }
        const AccessibilityElementContext* target = nullptr;
        if (event.mouse && event.mouse->target)
            target = &*event.mouse->target;
        else if (event.keyboard && event.keyboard->target)
            target = &*event.keyboard->target;
        else if (event.selection && event.selection->target)
            target = &*event.selection->target;
        if (target) {
            putIfNotEmpty(fields, "target", target->title ? target->title : target->elementDescription);
            putIfNotEmpty(fields, "role", target->role);
            putIfNotEmpty(fields, "editor_value", target->value);
        }
        if (event.selection) putIfNotEmpty(fields, "selected_text", event.selection->selectedText);
        if (event.keyboard) {
            putIfNotEmpty(fields, "typed_text", event.keyboard->text);
            std::string shortcut;
            for (const auto& modifier : event.keyboard->modifiers) shortcut += (shortcut.empty() ? "" : "+") + modifier;
            if (!shortcut.empty()) fields["shortcut"] = shortcut;
        }
        if (event.accessibility) {
            fields["accessibility_mode"] = rawValue(event.accessibility->mode);
            putIfNotEmpty(fields, "accessibility", text::characterPrefix(event.accessibility->text, 2400));
        }
        putIfNotEmpty(fields, "diagnostic", event.diagnostic);
        return writeJSON(fields, {.escapeSlashes = true});
    } catch (const std::exception&) {
        return "{}";
    }
}

}  // namespace quenby
