#pragma once

// The raw event history on disk: one folder per fixed-length time segment under
// <root>/segments, named by its UTC start ("2025-03-04T09-50-00Z"), holding
// "events.jsonl" (one compact JSON line per event, the record) and
// "metadata.json" (cached counts, rebuilt from the events file when missing).
//
// While the writer holds a segment open, its events file ends in blank lines:
// room the appends overwrite, so that an append does not change the file's
// size and its flush is the data's alone. Readers skip empty lines; closing
// the segment (or the writer reopening it after a crash) cuts the room off.
// The writer makes the next segment's folder and room while the open one
// fills, under a hidden name in "segments" that readers pass over, and renames
// it into place when a new segment opens (SegmentPreparer says how); closing
// removes it, and so does the next writer after a crash.
// The open segment's metadata file always tells whether the segment holds an
// event and a memory-eligible one (what readers decide its windows by); its
// counts and end may lag the lines by up to ten seconds of the clock, and are
// exact once the segment is closed. A writer that ended without closing (a
// crash) leaves a note naming the segment ("open-segment" in the root); the
// next writer's first append repairs that segment and recounts its metadata
// from the lines.
//
// Thread-safety: every public function may be called from any thread; the
// instance runs them one at a time under one internal mutex (the search's
// scoring runs after the lock is released, since it calls the injected
// evidence-line function). Exactly one instance may append to a given root (the
// capture coordinator's); other instances on the same root, in this or another
// process, may only read. Readers keep no cache and re-read the files on every
// call (except what the recorded windows keep, see there); a damaged or partly
// written line costs that line only.
//
// Failures: file-system failures throw std::system_error (or
// std::filesystem::filesystem_error); encoding failures throw EncodingError;
// the store's own cases throw SegmentStoreError.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "QuenbyCore/events/HistoryEvent.h"
#include "QuenbyCore/events/MemoryWindow.h"
#include "QuenbyCore/events/SegmentMetadata.h"
#include "QuenbyCore/foundation/Clock.h"
#include "QuenbyCore/foundation/Log.h"
#include "QuenbyCore/foundation/Timestamp.h"

namespace quenby {

class SegmentPreparer;
class SegmentRecordedWindows;

class SegmentStoreError : public std::runtime_error {
public:
    enum class Code {
        fileWriteUnknown,  // no events file open after opening a segment
        refusedRoot,       // clearing a root that is not an "event-stream" folder
    };
    explicit SegmentStoreError(Code code);
    Code code() const { return code_; }
    static const char* description(Code code);

private:
    Code code_;
};

class SegmentStore {
public:
    // One event as a line of evidence text; the search lower-cases it and looks
    // for the query and its terms in it. Must not fail and must be thread-safe.
    using EvidenceLineFunction = std::function<std::string(const HistoryEvent&)>;
    // Runs the making of the next segment's folder off the appends' path.
    // Empty: a thread of the store's own, joined by close() and destruction.
    // Tests pass one that keeps the job to run it when they choose (or never;
    // a job run after close() does nothing).
    using PreparationRunner = std::function<void(std::function<void()> job)>;

    // Stores the root (absent: paths::dataRoot()/"event-stream") and the segment
    // length in seconds (positive; the application uses 600). Touches no file.
    // An empty `evidenceLine` means defaultEvidenceLine. `clock` must outlive the store.
    SegmentStore(std::optional<std::filesystem::path> rootURL, double segmentDuration,
                 const Clock& clock = SystemClock::shared(), EvidenceLineFunction evidenceLine = {},
                 PreparationRunner preparationRunner = {});
    // Removes the folder the writer staged, cuts the room off an open events
    // file and closes it (errors ignored); the metadata is not written, so the
    // next writer recounts it as after a crash.
    ~SegmentStore();
    SegmentStore(const SegmentStore&) = delete;
    SegmentStore& operator=(const SegmentStore&) = delete;

    const std::filesystem::path& rootURL() const { return rootURL_; }
    // Where the segment files are; the paths memories cite lie under it.
    std::filesystem::path segmentsDirectory() const { return rootURL_ / "segments"; }
    double segmentDuration() const { return segmentDuration_; }

    // ---- writing (one writer per root) ----

    // Appends the event as one line to the events file of its segment, opening
    // (and repairing) that segment first when it is not the open one, then
    // fdatasyncs. Returns once the line is on storage. A new segment opens in
    // the folder staged for it when that is ready, and never waits for it. A write or sync that
    // fails (a full disk) leaves the file at its last whole line: what was
    // written of the line is cut off before anything else is appended. The
    // metadata cache is refreshed best-effort as the header says (a failure is
    // logged, at most once a minute, never thrown). Throws on folder creation,
    // read, repair, open, encode, write or sync failures.
    void append(const HistoryEvent& event);

    // Removes the folder staged for the next segment (waiting for its making
    // when that runs), cuts the room off the open segment's events file,
    // writes its metadata, closes the file and forgets it. Does nothing more
    // without an open segment. Throws when closing the file fails.
    void close();

    // ---- reading ----

    // The `limit` most recent events, newest first, reading segments from the
    // newest back only as far as needed. Throws when "segments" cannot be listed.
    std::vector<HistoryEvent> loadRecentEvents(size_t limit);

    // Events with from <= timestamp < to, ascending by timestamp (stable).
    // Empty when from >= to. Throws when "segments" cannot be listed. A range
    // of many segments is decoded on a few threads, joined before it returns.
    std::vector<HistoryEvent> loadEvents(Timestamp from, Timestamp to);

    // loadEvents with the free texts emptied: every "text", "value" and
    // "selectedText" (tree, typed, selected and element texts) reads back "".
    // The same lines decode or fail as with loadEvents; identities, times,
    // applications, windows and input spans are whole. For readers that never
    // look at the texts: it skips decoding most of a segment's bytes.
    std::vector<HistoryEvent> loadEventsWithoutTexts(Timestamp from, Timestamp to);

    // Memory-eligible events of [from, to) matching `query` (trimmed,
    // lower-cased): each scores 12 when its lower-cased evidence line contains
    // the query, plus 2 per search term it contains; zero scores are dropped;
    // the `limit` best (ties: newest) are returned ascending by timestamp. An
    // empty query returns the newest `limit` eligible events, ascending.
    // Throws like loadEvents.
    std::vector<HistoryEvent> searchEvents(std::string_view query, Timestamp from, Timestamp to, size_t limit);

    // Paths of the events files (each followed by its metadata file, when that
    // exists) of the segments holding an event of [from, to), in segment order.
    std::vector<std::string> evidencePaths(Timestamp from, Timestamp to);

    // loadEvents and evidencePaths of one range from a single read of its
    // files, for callers that need both.
    struct RangeEvents {
        std::vector<HistoryEvent> events;
        std::vector<std::string> evidencePaths;
    };
    RangeEvents loadEventsWithEvidencePaths(Timestamp from, Timestamp to);

    // The aligned windows of `granularity` that hold a segment's first
    // memory-eligible event and end at or before `cutoff`, one per start,
    // ascending. Uses each segment's metadata when it has the eligible count,
    // otherwise counts from the events file and rewrites the metadata. Throws
    // when "segments" cannot be listed or an events file cannot be read.
    // Later calls read only what changed (SegmentRecordedWindows says how), so
    // a metadata file edited by another program inside a finished segment's
    // folder is not seen until the folder is replaced or "recorded-windows"
    // beside the segments is removed.
    std::vector<MemoryWindow> recordedWindows(MemoryGranularity granularity, Timestamp cutoff);

    // The same answer for a caller that keeps the one it had: `known` is the
    // version and cutoff of that answer. When only some windows may differ,
    // `from` is set and `windows` holds the answer's windows starting at or
    // after it, to replace the caller's from there on; otherwise `windows` is
    // the whole answer. A pass after one new segment reads and lists only what
    // changed, not the year.
    struct RecordedWindowsUpdate {
        uint64_t version = 0;
        std::optional<Timestamp> from;
        std::vector<MemoryWindow> windows;
    };
    struct KnownRecordedWindows {
        uint64_t version = 0;
        Timestamp cutoff;
    };
    RecordedWindowsUpdate recordedWindowsUpdate(MemoryGranularity granularity, Timestamp cutoff,
                                                std::optional<KnownRecordedWindows> known);

    // Closes the open segment, then deletes the whole root with everything in it.
    // Refuses (SegmentStoreError::refusedRoot, nothing deleted) a root whose last
    // component is not "event-stream". Throws when closing or removal fails.
    void clearAllHistory();

    // ---- helpers (stateless, thread-safe) ----

    // Start of the segment holding `t`: d * floor(unix seconds / d).
    static Timestamp segmentStart(Timestamp t, double segmentDuration);
    // "yyyy-MM-dd'T'HH-mm-ss'Z'" in UTC, e.g. "2025-03-04T09-50-00Z".
    static std::string segmentName(Timestamp start);
    // The start named by a segment folder; nullopt unless the name parses
    // strictly and formats back to exactly the same text.
    static std::optional<Timestamp> parseSegmentName(std::string_view name);

    // Repairs an events file and returns its decodable events in file order.
    // Every line that parses as JSON is kept, event or not (a complete last
    // line gets its line feed); empty lines (the writer's room) go. A line
    // that does not parse is torn: after the last whole line it is what a
    // crash left, and is dropped; between whole lines it is damage, and its
    // bytes go, a line each, into a new "events.jsonl.damaged-<unix seconds of
    // now>" beside the file (never overwriting an earlier one). The file is
    // replaced atomically, only when something changed. A missing file reads
    // as empty; a link (never followed), a folder or anything else that is no
    // regular file is set aside with its log line (readStoreFile) and reads
    // as missing. Throws on read or write failure.
    static std::vector<HistoryEvent> repairAndLoadEvents(const std::filesystem::path& file, Timestamp now);

    // The events of a file's bytes, split at line feeds; empty lines (the
    // writer's room) and undecodable ones (partial, invalid UTF-8, not an
    // event) are skipped. File order.
    static std::vector<HistoryEvent> decodeEventLines(std::string_view bytes);

    // Up to 20 distinct search terms of an already trimmed, lower-cased query:
    // words of at least 2 characters split at non-alphanumerics, then every pair
    // of neighbouring CJK ideographs (U+4E00-U+9FFF, other characters skipped).
    static std::vector<std::string> searchTerms(std::string_view text);

    // A stand-in evidence line: id, time, kind, application, window, target,
    // typed, selected and tree texts, diagnostic; empty fields removed, sorted
    // keys, "/" escaped.
    static std::string defaultEvidenceLine(const HistoryEvent& event);

private:
    // Names of the non-hidden entries of "segments"; empty when it is missing.
    std::vector<std::string> listSegments() const;
    std::vector<std::filesystem::path> candidateDirectories(Timestamp from, Timestamp to) const;
    RangeEvents loadRangeLocked(Timestamp from, Timestamp to, bool withTexts = true) const;
    // Before the writer changes a segment's files.
    void unsealLocked(Timestamp segmentStart);

    // repairAndLoadEvents; nullopt when there is no events file (or it was set aside).
    static std::optional<std::vector<HistoryEvent>> repairEventsFile(const std::filesystem::path& file,
                                                                     Timestamp now);
    void ensureSegment(Timestamp t);
    // Once, before this writer's first segment: removes the folder a writer
    // that ended without closing left staged, and repairs and recounts the
    // segment it left open.
    void recoverLeftOpenSegmentLocked(Timestamp opening);
    // The staged folder goes, when this instance has written (only the writer stages).
    void discardStagedLocked();
    // Writes the line at the end of the open file's lines and syncs it; on
    // failure cuts the file back to its last whole line and throws.
    void writeLineLocked(std::string_view line);
    // Line feeds past the open file's room up to `to`.
    void makeRoomLocked(uint64_t to);
    // Truncates the open file to its lines; false when that fails.
    bool cutBackLocked();
    void closeLocked();
    // The open segment's metadata to its file, the segment unsealed first when its time is over.
    void writeCurrentMetadataLocked();
    bool writeMetadataBestEffort(const SegmentMetadata& metadata);

    const std::filesystem::path rootURL_;
    const double segmentDuration_;
    const Clock& clock_;
    const EvidenceLineFunction evidenceLine_;
    const Logger logger_{"storage"};

    mutable std::mutex mutex_;
    std::optional<Timestamp> currentSegmentStart_;
    std::optional<std::filesystem::path> currentSegmentDirectory_;
    int currentEventFile_ = -1;
    // The open file's lines end at `linesEnd_`; up to `roomEnd_` (its size) it
    // holds line feeds. `cutBackPending_`: a failed append left bytes after the
    // lines that a failed truncation did not remove; `cutBackCause_` is the
    // errno of the append that left them.
    uint64_t linesEnd_ = 0;
    uint64_t roomEnd_ = 0;
    bool cutBackPending_ = false;
    int cutBackCause_ = 0;
    // The next room's size, and how many bytes of lines the last segment closed held.
    uint64_t roomStep_ = 0;
    uint64_t lastSegmentBytes_ = 0;
    // Whether this instance has opened a segment: the root's writer.
    bool wroteHere_ = false;
    std::optional<SegmentMetadata> currentMetadata_;
    // What the metadata file holds (the last successful write) and when a write was last tried.
    std::optional<SegmentMetadata> writtenMetadata_;
    std::optional<Timestamp> lastMetadataWriteAt_;
    std::optional<Timestamp> lastMetadataWriteFailureAt_;
    // Made and removed under `mutex_`; the making itself runs off it.
    std::unique_ptr<SegmentPreparer> preparer_;
    // What recordedWindows keeps; used under `mutex_`.
    std::unique_ptr<SegmentRecordedWindows> recordedWindows_;
};

}  // namespace quenby
