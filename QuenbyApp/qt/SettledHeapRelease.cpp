#include "QuenbyApp/qt/SettledHeapRelease.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

#include <sys/mman.h>

#include <charconv>
#include <optional>
#include <string>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "QuenbyCore/foundation/FileIO.h"
#include "QuenbyCore/foundation/SerialQueue.h"

namespace quenby::app {

namespace {

std::string_view nextField(std::string_view& line) {
    const auto start = line.find_first_not_of(' ');
    if (start == std::string_view::npos) {
        line = {};
        return {};
    }
    line.remove_prefix(start);
    const auto end = line.find(' ');
    const std::string_view field = line.substr(0, end);
    line.remove_prefix(end == std::string_view::npos ? line.size() : end);
    return field;
}

}  // namespace

SettledHeapRelease::SettledHeapRelease(std::function<void()> release, int quietMs) : release_(std::move(release)) {
    if (!release_) {
        worker_ = std::make_unique<SerialQueue>("com.quenby.app.heap-release");
        release_ = [worker = worker_.get()] { worker->async(releaseUnusedMemory); };
    }
    timer_.setSingleShot(true);
    timer_.setInterval(quietMs);
    connect(&timer_, &QTimer::timeout, this, [this] { release_(); });
    if (QCoreApplication* application = QCoreApplication::instance()) application->installEventFilter(this);
}

SettledHeapRelease::~SettledHeapRelease() {
    if (QCoreApplication* application = QCoreApplication::instance()) application->removeEventFilter(this);
}

namespace {

// One mapping's header of a smaps text, with what decides whether its pages
// may be dropped.
struct Mapping {
    SettledHeapRelease::MappedRange range;
    bool candidate = false;
    long residentKb = -1;
    long anonymousKb = -1;
};

std::optional<Mapping> mappingHeader(std::string_view line) {
    // address perms offset device inode path
    const std::string_view range = nextField(line);
    const std::string_view perms = nextField(line);
    nextField(line);
    nextField(line);
    const std::string_view inode = nextField(line);
    const auto dash = range.find('-');
    if (dash == std::string_view::npos || perms.size() != 4) return std::nullopt;
    Mapping mapping;
    auto& [begin, end] = mapping.range;
    const auto first = std::from_chars(range.data(), range.data() + dash, begin, 16);
    const auto second = std::from_chars(range.data() + dash + 1, range.data() + range.size(), end, 16);
    if (first.ec != std::errc{} || second.ec != std::errc{} || first.ptr != range.data() + dash ||
        second.ptr != range.data() + range.size() || end <= begin)
        return std::nullopt;
    const auto pathStart = line.find_first_not_of(' ');
    const std::string_view path = pathStart == std::string_view::npos ? std::string_view{} : line.substr(pathStart);
    // Written pages are not the file's bytes alone, shared ones are another
    // process's too, and a file gone from disk could not be read again.
    mapping.candidate = (perms == "r--p" || perms == "r-xp") && inode != "0" && !path.empty() &&
                        path.front() == '/' && !path.ends_with(" (deleted)");
    return mapping;
}

// The kilobytes of a "Name:   123 kB" line, -1 if it is not one.
long kilobytes(std::string_view value) {
    const auto start = value.find_first_not_of(' ');
    if (start == std::string_view::npos) return -1;
    long parsed = -1;
    const auto result = std::from_chars(value.data() + start, value.data() + value.size(), parsed);
    if (result.ec != std::errc{} || std::string_view(result.ptr, value.data() + value.size()) != " kB") return -1;
    return parsed;
}

}  // namespace

std::vector<SettledHeapRelease::MappedRange> SettledHeapRelease::cleanFileMappings(std::string_view smaps) {
    std::vector<MappedRange> found;
    std::optional<Mapping> current;
    const auto finish = [&] {
        // Without both counts the mapping is not known to be clean.
        if (current && current->candidate && current->residentKb > 0 && current->anonymousKb == 0)
            found.push_back(current->range);
        current.reset();
    };
    while (!smaps.empty()) {
        const auto newline = smaps.find('\n');
        const std::string_view line = smaps.substr(0, newline);
        smaps.remove_prefix(newline == std::string_view::npos ? smaps.size() : newline + 1);
        const auto firstSpace = line.find(' ');
        const std::string_view name = line.substr(0, firstSpace);
        if (!name.ends_with(':')) {
            finish();
            current = mappingHeader(line);
            continue;
        }
        if (!current || firstSpace == std::string_view::npos) continue;
        const std::string_view value = line.substr(firstSpace);
        if (name == "Rss:") current->residentKb = kilobytes(value);
        else if (name == "Anonymous:") current->anonymousKb = kilobytes(value);
    }
    finish();
    return found;
}

void SettledHeapRelease::releaseUnusedMemory() {
#if defined(__GLIBC__)
    ::malloc_trim(0);
#endif
    std::string smaps;
    try {
        smaps = readFile("/proc/self/smaps");
    } catch (const std::exception&) {
        return;
    }
    // A private mapping never written holds the page cache's pages: unmapped
    // here, the next read maps the same bytes again.
    for (const MappedRange& mapped : cleanFileMappings(smaps))
        ::madvise(reinterpret_cast<void*>(mapped.begin), mapped.end - mapped.begin, MADV_DONTNEED);
}

void SettledHeapRelease::releaseNow() {
    timer_.stop();
    release_();
}

bool SettledHeapRelease::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        // A widget polished is one about to be shown for the first time: a
        // window, page or row being built.
        case QEvent::Polish: timer_.start(); break;
        case QEvent::Hide:
            if (watched->isWidgetType() && static_cast<QWidget*>(watched)->isWindow()) timer_.start();
            break;
        default: break;
    }
    return false;
}

}  // namespace quenby::app
