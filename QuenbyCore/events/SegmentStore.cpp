#include "QuenbyCore/events/SegmentStore.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <iterator>
#include <map>
#include <memory>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "QuenbyCore/events/ObservationPolicy.h"
#include "QuenbyCore/events/SegmentFolder.h"
#include "QuenbyCore/events/SegmentLineTexts.h"
#include "QuenbyCore/events/SegmentPreparer.h"
#include "QuenbyCore/events/SegmentRecordedWindows.h"
#include "QuenbyCore/events/SegmentSearch.h"
#include "QuenbyCore/foundation/FileIO.h"
#include "QuenbyCore/foundation/ParallelWork.h"
#include "QuenbyCore/foundation/UnicodeText.h"

namespace quenby {

namespace fs = std::filesystem;

namespace {

constexpr const char* kEventsFileName = SegmentFolder::eventsFileName;
constexpr const char* kMetadataFileName = SegmentFolder::metadataFileName;
constexpr const char* kOpenSegmentFileName = "open-segment";
// The note holds one segment name.
constexpr uint64_t kMaxOpenSegmentNoteBytes = 4096;
constexpr double kMetadataFailureLogInterval = 60.0;
// How far the open segment's metadata counts may lag its lines.
constexpr double kMetadataRefreshInterval = 10.0;
constexpr double kSealMarginSeconds = SegmentRecordedWindows::sealMarginSeconds;
// The room made past the lines. A new segment gets as much as the last one
// held (at least kNewSegmentRoom), made before it opens (SegmentPreparer) or
// else as it opens, so that it changes its file's size (a journal commit,
// which waits for everything other programs wrote to the file system) about
// once; a segment reopened for a late event starts small. Each further room
// is twice the last, up to kMostRoom.
constexpr uint64_t kLeastRoom = 64 * 1024;
constexpr uint64_t kNewSegmentRoom = 1024 * 1024;
constexpr uint64_t kMostRoom = 4 * 1024 * 1024;
// A range of at least this many segments is decoded on up to kDecodeThreads threads.
constexpr size_t kParallelSegments = 16;
constexpr size_t kDecodeThreads = 4;

[[noreturn]] void throwErrno(const std::string& what) {
    throw std::system_error(errno, std::generic_category(), what);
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
        const bool written = writeAll(fd, bytes, 0) == bytes.size() && ::fsync(fd) == 0;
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

// Each non-empty line of the bytes; runs of line feeds (the writer's room) are passed over whole.
template <class Visit>
void forEachLine(std::string_view bytes, Visit&& visit) {
    size_t pos = bytes.find_first_not_of('\n');
    while (pos < bytes.size()) {
        size_t end = bytes.find('\n', pos);
        if (end == std::string_view::npos) end = bytes.size();
        visit(bytes.substr(pos, end - pos));
        pos = end < bytes.size() ? bytes.find_first_not_of('\n', end) : end;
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

// Text reading: a segment whose file is missing or unreadable contributes nothing.
std::vector<HistoryEvent> readSegmentEvents(const fs::path& directory, bool withTexts = true) {
    std::optional<std::string> bytes;
    try {
        bytes = readFileIfExists(directory / kEventsFileName);
    } catch (const std::exception&) {
        return {};
    }
    if (!bytes) return {};
    if (withTexts) return SegmentStore::decodeEventLines(*bytes);
    std::vector<HistoryEvent> events;
    std::string stripped;
    forEachLine(*bytes, [&](std::string_view line) {
        segmentLineWithoutTexts(line, stripped);
        if (auto event = decodeEventLine(stripped)) events.push_back(std::move(*event));
    });
    return events;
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
                           EvidenceLineFunction evidenceLine, PreparationRunner preparationRunner)
    : rootURL_(rootURL ? std::move(*rootURL) : paths::dataRoot() / "event-stream"),
      segmentDuration_(segmentDuration),
      clock_(clock),
      evidenceLine_(evidenceLine ? std::move(evidenceLine) : EvidenceLineFunction(&SegmentStore::defaultEvidenceLine)),
      preparer_(std::make_unique<SegmentPreparer>(rootURL_ / "segments", std::move(preparationRunner))),
      recordedWindows_(std::make_unique<SegmentRecordedWindows>(rootURL_, segmentDuration_, clock_)) {}

SegmentStore::~SegmentStore() {
    try {
        discardStagedLocked();
    } catch (const std::exception&) {
    }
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
    forEachLine(bytes, [&](std::string_view line) {
        if (auto event = decodeEventLine(line)) events.push_back(std::move(*event));
    });
    return events;
}

std::vector<HistoryEvent> SegmentStore::repairAndLoadEvents(const fs::path& file, Timestamp now) {
    return repairEventsFile(file, now).value_or(std::vector<HistoryEvent>{});
}

std::optional<std::vector<HistoryEvent>> SegmentStore::repairEventsFile(const fs::path& file, Timestamp now) {
    const std::optional<std::string> read = readStoreFile(file, now);
    if (!read) return std::nullopt;
    const std::string& bytes = *read;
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
        if (!writtenMetadata_ || readersAnswer(*writtenMetadata_) != readersAnswer(metadata) || !lastMetadataWriteAt_ ||
            clock_.now().secondsSince(*lastMetadataWriteAt_) >= kMetadataRefreshInterval)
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
    const bool written = writeAll(fd, line, linesEnd_) == line.size();
    if (!written || ::fdatasync(fd) != 0) {
        const std::system_error error = failure(written ? "fdatasync " : "write ");
        if (!cutBackLocked()) cutBackCause_ = error.code().value();
        throw error;
    }
    linesEnd_ = lineEnd;
    roomEnd_ = std::max(roomEnd_, lineEnd);
}

void SegmentStore::makeRoomLocked(uint64_t to) {
    const uint64_t reached = SegmentFolder::writeRoom(currentEventFile_, roomEnd_, to);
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
    // First, so that a failing close of the file leaves no staged folder either.
    discardStagedLocked();
    closeLocked();
}

void SegmentStore::discardStagedLocked() {
    if (wroteHere_) preparer_->discard();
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

    const Timestamp now = clock_.now();
    const fs::path segments = segmentsDirectory();
    const fs::path directory = segments / segmentName(start);
    const fs::path file = directory / kEventsFileName;
    createPrivateDirectories(rootURL_);
    createPrivateDirectories(segments);
    std::error_code ec;
    const bool directoryIsNew = !fs::exists(fs::symlink_status(directory, ec));

    // A new segment takes the folder made while the last one filled: its
    // room is written and synced, and the rename is all that is left to sync.
    int fd = -1;
    if (directoryIsNew && preparer_->take(directory)) fd = ::open(file.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    const bool prepared = fd >= 0;
    std::vector<HistoryEvent> events;
    bool fileIsNew = false;
    if (!prepared) {
        createPrivateDirectories(directory);
        std::optional<std::vector<HistoryEvent>> repaired = repairEventsFile(file, now);
        fileIsNew = !repaired;
        if (repaired) events = std::move(*repaired);
        // Written at offsets, not appended: the lines end before the room.
        fd = openStoreFile(file, O_RDWR | O_CREAT, 0600, now);
        if (fd < 0) throwErrno("open " + file.string());
    }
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
    cutBackPending_ = false;
    roomStep_ = kLeastRoom;
    if (prepared) {
        // Room only: the lines start at the beginning.
        linesEnd_ = 0;
        roomEnd_ = static_cast<uint64_t>(st.st_size);
        roomStep_ = std::clamp(roomEnd_, kNewSegmentRoom, kMostRoom);
    } else {
        linesEnd_ = roomEnd_ = static_cast<uint64_t>(st.st_size);
        if (linesEnd_ == 0) {
            // Synced with the new folder entries below in one commit; a failure
            // here is the first append's to report.
            roomStep_ = std::clamp(lastSegmentBytes_, kNewSegmentRoom, kMostRoom);
            makeRoomLocked(roomStep_);
            (void)::fdatasync(fd);
        }
        if (directoryIsNew) fsyncDirectory(segments);
        if (fileIsNew) fsyncDirectory(directory);
    }

    // The note is only a hint for the next writer; a failure to leave it costs
    // a recount only after a crash.
    try {
        SegmentFolder::writeInPlace(rootURL_ / kOpenSegmentFileName, segmentName(start) + "\n", now);
    } catch (const std::exception&) {
    }
    currentMetadata_ = countedMetadata(start, events, t);
    writeCurrentMetadataLocked();
    // The one after this segment, off the appends' path.
    preparer_->prepare(std::clamp(lastSegmentBytes_, kNewSegmentRoom, kMostRoom));
}

void SegmentStore::recoverLeftOpenSegmentLocked(Timestamp opening) {
    if (wroteHere_) return;
    wroteHere_ = true;
    // A folder it was staging is no segment: it goes before this writer stages its own.
    preparer_->discard();
    try {
        const Timestamp now = clock_.now();
        const auto note = readStoreFile(rootURL_ / kOpenSegmentFileName, now, kMaxOpenSegmentNoteBytes);
        if (!note) return;
        const auto start = parseSegmentName(text::trimmedASCII(*note));
        // The segment about to open is repaired and counted as it opens.
        if (!start || *start == opening) return;
        const fs::path directory = segmentsDirectory() / segmentName(*start);
        const auto events = repairEventsFile(directory / kEventsFileName, now);
        if (!events) return;
        const SegmentMetadata counted = countedMetadata(*start, *events, *start);
        if (events->empty() || SegmentFolder::readMetadata(directory / kMetadataFileName, now) == counted) return;
        unsealLocked(*start);
        SegmentFolder::writeInPlace(directory / kMetadataFileName, encodeJSON(counted, {.pretty = true}), now);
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
        SegmentFolder::writeInPlace(*currentSegmentDirectory_ / kMetadataFileName,
                                    encodeJSON(metadata, {.pretty = true}), clock_.now());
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

std::vector<std::string> SegmentStore::listSegments() const {
    std::vector<std::string> names;
    SegmentFolder::forEach(segmentsDirectory(), [&](std::string_view name, uint64_t) { names.emplace_back(name); });
    return names;
}

void SegmentStore::unsealLocked(Timestamp segmentStart) {
    recordedWindows_->unseal(segmentName(segmentStart));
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

SegmentStore::RangeEvents SegmentStore::loadRangeLocked(Timestamp from, Timestamp to, bool withTexts) const {
    const std::vector<fs::path> directories = candidateDirectories(from, to);
    // Each segment decodes on its own; a week is thousands of them.
    std::vector<std::vector<HistoryEvent>> decoded(directories.size());
    const size_t threads = directories.size() >= kParallelSegments ? parallelPieceThreads(kDecodeThreads) : 1;
    forEachPieceInParallel(directories.size(), threads, [&](size_t i) {
        std::vector<HistoryEvent> events = readSegmentEvents(directories[i], withTexts);
        std::erase_if(events, [&](const HistoryEvent& e) { return !(from <= e.timestamp && e.timestamp < to); });
        decoded[i] = std::move(events);
    });
    RangeEvents range;
    size_t total = 0;
    for (const auto& events : decoded) total += events.size();
    range.events.reserve(total);
    for (size_t i = 0; i < directories.size(); ++i) {
        if (decoded[i].empty()) continue;
        std::move(decoded[i].begin(), decoded[i].end(), std::back_inserter(range.events));
        decoded[i] = {};
        range.evidencePaths.push_back((directories[i] / kEventsFileName).string());
        std::error_code ec;
        if (fs::exists(directories[i] / kMetadataFileName, ec))
            range.evidencePaths.push_back((directories[i] / kMetadataFileName).string());
    }
    // Segments are read in time order and hold their lines so, nearly always.
    const auto earlier = [](const HistoryEvent& a, const HistoryEvent& b) { return a.timestamp < b.timestamp; };
    if (!std::is_sorted(range.events.begin(), range.events.end(), earlier))
        std::stable_sort(range.events.begin(), range.events.end(), earlier);
    return range;
}

std::vector<HistoryEvent> SegmentStore::loadEvents(Timestamp from, Timestamp to) {
    std::lock_guard lock(mutex_);
    return loadRangeLocked(from, to).events;
}

std::vector<HistoryEvent> SegmentStore::loadEventsWithoutTexts(Timestamp from, Timestamp to) {
    std::lock_guard lock(mutex_);
    return loadRangeLocked(from, to, false).events;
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
    return SegmentSearch::terms(text);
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
    return SegmentSearch::best(std::move(eligible), query, evidenceLine_, limit);
}

std::vector<std::string> SegmentStore::evidencePaths(Timestamp from, Timestamp to) {
    std::lock_guard lock(mutex_);
    return loadRangeLocked(from, to).evidencePaths;
}

std::vector<MemoryWindow> SegmentStore::recordedWindows(MemoryGranularity granularity, Timestamp cutoff) {
    std::lock_guard lock(mutex_);
    return recordedWindows_->windows(granularity, cutoff, currentSegmentStart_);
}

SegmentStore::RecordedWindowsUpdate SegmentStore::recordedWindowsUpdate(MemoryGranularity granularity, Timestamp cutoff,
                                                                        std::optional<KnownRecordedWindows> known) {
    std::lock_guard lock(mutex_);
    return recordedWindows_->update(granularity, cutoff, known, currentSegmentStart_);
}

void SegmentStore::clearAllHistory() {
    std::lock_guard lock(mutex_);
    // A mis-set root must never take another folder with it.
    fs::path root = rootURL_.lexically_normal();
    if (!root.has_filename()) root = root.parent_path();
    if (root.filename() != "event-stream") throw SegmentStoreError(SegmentStoreError::Code::refusedRoot);

    closeLocked();
    // Waited for, so that nothing is made under the root once it is gone.
    preparer_->discard();
    recordedWindows_->clear();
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
