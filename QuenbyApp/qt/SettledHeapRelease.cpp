#include "QuenbyApp/qt/SettledHeapRelease.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

#include <sys/mman.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <string>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "QuenbyCore/foundation/FileIO.h"
#include "QuenbyCore/foundation/SerialQueue.h"

namespace quenby::app {

namespace {

bool endsWithFontExtension(std::string_view path) {
    const auto dot = path.rfind('.');
    if (dot == std::string_view::npos) return false;
    std::string extension(path.substr(dot + 1));
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    static constexpr std::array<std::string_view, 4> kFontExtensions{"ttf", "ttc", "otf", "otc"};
    return std::find(kFontExtensions.begin(), kFontExtensions.end(), extension) != kFontExtensions.end();
}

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

std::vector<SettledHeapRelease::MappedRange> SettledHeapRelease::fontFileMappings(std::string_view maps) {
    std::vector<MappedRange> found;
    while (!maps.empty()) {
        const auto newline = maps.find('\n');
        std::string_view line = maps.substr(0, newline);
        maps.remove_prefix(newline == std::string_view::npos ? maps.size() : newline + 1);
        // address perms offset device inode path
        const std::string_view range = nextField(line);
        const std::string_view perms = nextField(line);
        nextField(line);
        nextField(line);
        const std::string_view inode = nextField(line);
        const auto pathStart = line.find_first_not_of(' ');
        if (pathStart == std::string_view::npos || inode == "0") continue;
        const std::string_view path = line.substr(pathStart);
        // Written or executable pages are not the file's bytes alone; a file
        // gone from disk could not be read again.
        if (perms != "r--p" || path.front() != '/' || path.ends_with(" (deleted)") || !endsWithFontExtension(path))
            continue;
        const auto dash = range.find('-');
        if (dash == std::string_view::npos) continue;
        MappedRange mapped;
        const auto first = std::from_chars(range.data(), range.data() + dash, mapped.begin, 16);
        const auto second = std::from_chars(range.data() + dash + 1, range.data() + range.size(), mapped.end, 16);
        if (first.ec != std::errc{} || second.ec != std::errc{} || first.ptr != range.data() + dash ||
            second.ptr != range.data() + range.size() || mapped.end <= mapped.begin)
            continue;
        found.push_back(mapped);
    }
    return found;
}

void SettledHeapRelease::releaseUnusedMemory() {
#if defined(__GLIBC__)
    ::malloc_trim(0);
#endif
    std::string maps;
    try {
        maps = readFile("/proc/self/maps");
    } catch (const std::exception&) {
        return;
    }
    // A private mapping never written holds the page cache's pages: unmapped
    // here, the next read maps the same bytes again.
    for (const MappedRange& mapped : fontFileMappings(maps))
        ::madvise(reinterpret_cast<void*>(mapped.begin), mapped.end - mapped.begin, MADV_DONTNEED);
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
