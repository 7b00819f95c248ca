#include "QuenbyApp/shell/diagnostics/DiagnosticRedaction.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "QuenbyApp/common/AmbrelDiagnosticIssue.h"
#include "QuenbyApp/shell/diagnostics/DiagnosticRedactionFiles.h"
#include "QuenbyApp/shell/diagnostics/DiagnosticRedactionRules.h"
#include "QuenbyCore/agents/AgentBindingSettings.h"
#include "QuenbyCore/agents/AgentBindingSettingsStore.h"
#include "QuenbyCore/events/ObservationSettings.h"
#include "QuenbyCore/events/ObservationSettingsStore.h"
#include "QuenbyCore/events/SegmentMetadata.h"
#include "QuenbyCore/events/SegmentStore.h"

namespace quenby::app::diagnostics {

namespace {

namespace fs = std::filesystem;

bool leavesOut(int error) {
    return error == ENOENT || error == ELOOP || error == ENOTDIR || error == ENXIO;
}

// A folder of the data root, opened without following a link; empty when it
// vanished or is a link. Other failures throw.
OwnedDescriptor openDirectoryAt(int parent, const fs::path& name, const fs::path& shownPath) {
    const int fd = ::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0 && !leavesOut(errno)) throwFileError("open folder", shownPath);
    return OwnedDescriptor(fd);
}

// A regular file, opened without following a link and without blocking on a
// pipe that took its place; empty when it vanished, is a link or is no regular
// file. Other failures throw.
OwnedDescriptor openFileAt(int parent, const fs::path& name, const fs::path& shownPath) {
    OwnedDescriptor file(::openat(parent, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (!file) {
        if (leavesOut(errno)) return {};
        throwFileError("open", shownPath);
    }
    struct stat st {};
    if (::fstat(file.get(), &st) != 0) throwFileError("stat", shownPath);
    if (!S_ISREG(st.st_mode)) return {};
    return file;
}

// Lines of a file read in chunks, so a file is never held whole.
class LineReader {
public:
    static constexpr size_t kMaximumLineBytes = 32u << 20;

    struct Line {
        std::string text;  // without its line feed
        bool terminated;   // false for a last line without a line feed
    };

    LineReader(int fd, fs::path shownPath) : fd_(fd), shownPath_(std::move(shownPath)) {}

    // The next line; nullopt at the end. A line longer than the maximum is
    // skipped whole. Throws on a read failure.
    std::optional<Line> next() {
        std::string line;
        bool oversized = false;
        while (true) {
            if (position_ == filled_ && !fill()) {
                if (oversized || line.empty()) return std::nullopt;
                return Line{std::move(line), false};
            }
            const char* begin = buffer_.data() + position_;
            const char* end = buffer_.data() + filled_;
            const char* feed = static_cast<const char*>(std::memchr(begin, '\n', static_cast<size_t>(end - begin)));
            const char* stop = feed ? feed : end;
            if (!oversized) line.append(begin, stop);
            if (line.size() > kMaximumLineBytes) {
                oversized = true;
                line.clear();
            }
            position_ = static_cast<size_t>(stop - buffer_.data());
            if (feed) {
                ++position_;
                if (!oversized) return Line{std::move(line), true};
                oversized = false;
            }
        }
    }

private:
    bool fill() {
        while (true) {
            const ssize_t n = ::read(fd_, buffer_.data(), buffer_.size());
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) throwFileError("read", shownPath_);
            position_ = 0;
            filled_ = static_cast<size_t>(n);
            return n > 0;
        }
    }

    int fd_;
    fs::path shownPath_;
    std::vector<char> buffer_ = std::vector<char>(64 * 1024);
    size_t position_ = 0;
    size_t filled_ = 0;
};

void createFolder(const fs::path& path) {
    if (::mkdir(path.c_str(), 0700) != 0) throwFileError("create folder", path);
}

// ---- copiers by kind ----

// A line's redacted form, or nullopt to leave the line out.
using LineRedaction = std::function<std::optional<std::string>(std::string_view)>;
// A parsed document's redacted form, or nullopt to leave the file out.
using DocumentRedaction = std::function<std::optional<Json>(Json)>;

void copyLines(OwnedDescriptor source, const fs::path& shownSource, const fs::path& destination,
               const LineRedaction& redact) {
    LineReader reader(source.get(), shownSource);
    PackageFile out(destination, PackageFile::Creation::createNew);
    while (auto line = reader.next()) {
        auto redacted = redact(line->text);
        if (!redacted) continue;
        out.write(*redacted);
        if (line->terminated) out.write("\n");
    }
    out.close();
}

void copyDocument(OwnedDescriptor source, const fs::path& shownSource, const fs::path& destination,
                  const DocumentRedaction& redact) {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(::fdopen(source.get(), "r"), &std::fclose);
    if (!file) throwFileError("open", shownSource);
    source.release();
    std::string text;
    char chunk[64 * 1024];
    for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, file.get())) > 0;) text.append(chunk, n);
    if (std::ferror(file.get())) return;  // as a document that does not parse
    std::optional<Json> parsed = parseJSONIfWellFormed(text);
    if (!parsed) return;
    std::optional<Json> redacted;
    try {
        redacted = redact(std::move(*parsed));
    } catch (const std::exception&) {
        return;  // not in its record's form
    }
    if (!redacted) return;
    PackageFile out(destination, PackageFile::Creation::createNew);
    out.write(encodePretty(*redacted) + "\n");
    out.close();
}

std::optional<std::string> redactedJSONLine(std::string_view line, JsonFormat format) {
    std::optional<Json> parsed = parseJSONIfWellFormed(line);
    if (!parsed) return std::nullopt;
    redactJSON(*parsed);
    return writeJSON(*parsed, format);
}

std::optional<std::string> redactedIssueLine(std::string_view line) {
    try {
        Json issue = json::encodeValue(decodeJSON<AmbrelDiagnosticIssue>(line));
        redactJSON(issue);
        return writeJSON(issue, {.escapeSlashes = true});
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::optional<Json> redactedDocument(Json document) {
    redactJSON(document);
    return document;
}

// Through the record's own decoder and encoder, so members it does not know drop out.
template <class Record>
std::optional<Json> redactedRecord(Json document) {
    return redactedDocument(json::encodeValue(json::decodeValue<Record>(document, {})));
}

std::optional<Json> redactedAgentBindings(Json document) {
    return redactedRecord<AgentBindingSettings>(
        AgentBindingSettingsStore::removingUnsupportedAgents(std::move(document)));
}

// ---- what each file of the data root is ----

enum class FileKind {
    leftOut,
    eventLines,
    segmentMetadata,
    issueLines,
    jsonLines,
    jsonDocument,
    agentBindings,
    observationSettings,
    text,
};

// The data root's item a file lies in.
enum class ItemFamily { eventStream, diagnostics, other };

ItemFamily familyOf(const fs::path& item) {
    const std::string name = item.filename().string();
    if (name == "event-stream") return ItemFamily::eventStream;
    if (name == "diagnostics") return ItemFamily::diagnostics;
    return ItemFamily::other;  // memories, the panel's state, anything else: by the file's form
}

FileKind genericKindOf(const fs::path& name) {
    const std::string extension = name.extension().string();
    if (extension == ".json") return FileKind::jsonDocument;
    if (extension == ".jsonl") return FileKind::jsonLines;
    if (extension == ".md" || extension == ".txt") return FileKind::text;
    return FileKind::leftOut;
}

// `relative` is the file's path inside the item.
FileKind kindOf(ItemFamily family, const fs::path& relative) {
    switch (family) {
        case ItemFamily::eventStream: {
            // Only the segments' two files: anything else there may hold raw events in another form.
            std::vector<std::string> parts;
            for (const auto& part : relative) parts.push_back(part.string());
            if (parts.size() != 3 || parts[0] != "segments" || !SegmentStore::parseSegmentName(parts[1]))
                return FileKind::leftOut;
            if (parts[2] == "events.jsonl") return FileKind::eventLines;
            if (parts[2] == "metadata.json") return FileKind::segmentMetadata;
            return FileKind::leftOut;
        }
        case ItemFamily::diagnostics:
            if (relative.extension() == ".jsonl") return FileKind::issueLines;
            return genericKindOf(relative);
        case ItemFamily::other:
            return genericKindOf(relative);
    }
    return FileKind::leftOut;
}

FileKind kindOfItemFile(const fs::path& item) {
    const std::string name = item.filename().string();
    if (name == AgentBindingSettingsStore::kFileName) return FileKind::agentBindings;
    if (name == ObservationSettingsStore::kFileName) return FileKind::observationSettings;
    return genericKindOf(item.filename());
}

void copyFile(FileKind kind, int parent, const fs::path& name, const fs::path& source, const fs::path& destination) {
    if (kind == FileKind::leftOut) return;
    OwnedDescriptor file = openFileAt(parent, name, source);
    if (!file) return;
    switch (kind) {
        case FileKind::leftOut:
            return;
        case FileKind::eventLines:
            return copyLines(std::move(file), source, destination, redactedEventLine);
        case FileKind::issueLines:
            return copyLines(std::move(file), source, destination, redactedIssueLine);
        case FileKind::jsonLines:
            return copyLines(std::move(file), source, destination,
                             [](std::string_view line) { return redactedJSONLine(line, {}); });
        case FileKind::text:
            return copyLines(std::move(file), source, destination,
                             [](std::string_view line) { return std::optional(cuttingURLs(line)); });
        case FileKind::segmentMetadata:
            return copyDocument(std::move(file), source, destination, redactedRecord<SegmentMetadata>);
        case FileKind::agentBindings:
            return copyDocument(std::move(file), source, destination, redactedAgentBindings);
        case FileKind::observationSettings:
            return copyDocument(std::move(file), source, destination, redactedRecord<ObservationSettings>);
        case FileKind::jsonDocument:
            return copyDocument(std::move(file), source, destination, redactedDocument);
    }
}

void copyFolder(const OwnedDescriptor& folder, const fs::path& source, const fs::path& destination, ItemFamily family,
                const fs::path& relative) {
    createFolder(destination);
    std::vector<std::string> names;
    {
        const int listed = ::dup(folder.get());
        if (listed < 0) throwFileError("open folder", source);
        std::unique_ptr<DIR, int (*)(DIR*)> directory(::fdopendir(listed), &::closedir);
        if (!directory) {
            ::close(listed);
            throwFileError("open folder", source);
        }
        while (true) {
            errno = 0;
            const dirent* entry = ::readdir(directory.get());
            if (!entry) {
                if (errno != 0) throwFileError("list", source);
                break;
            }
            // Hidden entries are temporary files of atomic writes and the like.
            if (entry->d_name[0] == '.') continue;
            names.emplace_back(entry->d_name);
        }
    }
    for (const auto& name : names) {
        struct stat st {};
        if (::fstatat(folder.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (leavesOut(errno)) continue;
            throwFileError("stat", source / name);
        }
        if (S_ISDIR(st.st_mode)) {
            OwnedDescriptor child = openDirectoryAt(folder.get(), name, source / name);
            if (child) copyFolder(child, source / name, destination / name, family, relative / name);
        } else if (S_ISREG(st.st_mode)) {
            copyFile(kindOf(family, relative / name), folder.get(), name, source / name, destination / name);
        }
        // Links, pipes, sockets and devices are not copied.
    }
}

}  // namespace

void copyRedactedItem(const std::filesystem::path& source, const std::filesystem::path& destination) {
    struct stat st {};
    if (::lstat(source.c_str(), &st) != 0) {
        if (leavesOut(errno)) return;
        throwFileError("stat", source);
    }
    if (S_ISDIR(st.st_mode)) {
        OwnedDescriptor folder = openDirectoryAt(AT_FDCWD, source, source);
        if (folder) copyFolder(folder, source, destination, familyOf(source), {});
    } else if (S_ISREG(st.st_mode)) {
        copyFile(kindOfItemFile(source), AT_FDCWD, source, source, destination);
    }
}

}  // namespace quenby::app::diagnostics
