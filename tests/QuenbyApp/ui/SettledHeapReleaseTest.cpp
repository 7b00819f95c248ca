// The heap's free pages and the pages of files mapped read-only go back once
// after a burst of building or closing, and never while the interface is left
// alone; only mappings that hold nothing but a file's bytes are dropped, and
// the program runs on over its dropped code.

#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

#include <sys/mman.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "QuenbyApp/ui/OffscreenApplication.h"

#include "QuenbyApp/qt/SettledHeapRelease.h"
#include "QuenbyCore/foundation/FileIO.h"
#include "support/TempDir.h"

using quenby::app::SettledHeapRelease;
using Range = SettledHeapRelease::MappedRange;

namespace {

class SettledHeapReleaseTest : public ::testing::Test {
protected:
    void SetUp() override { quenby::testing::offscreenApplication(); }
    // The quiet interval of 0 ends at the loop's next turn.
    void settle() {
        for (int i = 0; i < 3; ++i) QApplication::processEvents();
    }
    int releases = 0;
};

TEST_F(SettledHeapReleaseTest, ABurstOfBuildingOrClosingReleasesOnceAfterItSettles) {
    auto window = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(window.get());
    for (int i = 0; i < 5; ++i) layout->addWidget(new QLabel(QString::number(i)));
    window->show();
    settle();

    SettledHeapRelease heap([this] { ++releases; }, 0);
    settle();
    EXPECT_EQ(releases, 0) << "nothing built or closed: nothing to give back";

    // A page of new rows shown at once: one release after the burst.
    auto* page = new QWidget(window.get());
    auto* rows = new QVBoxLayout(page);
    for (int i = 0; i < 20; ++i) rows->addWidget(new QLabel(QString("row %1").arg(i)));
    layout->addWidget(page);
    page->show();
    EXPECT_TRUE(heap.isPending());
    settle();
    EXPECT_EQ(releases, 1);
    EXPECT_FALSE(heap.isPending());

    // Widgets hidden and shown again inside a window are no burst.
    page->hide();
    page->show();
    settle();
    EXPECT_EQ(releases, 1);

    // A window closed is.
    window->hide();
    settle();
    EXPECT_EQ(releases, 2);
    settle();
    EXPECT_EQ(releases, 2);

    // Given back at once, a release still waiting is not repeated.
    page->hide();
    auto* more = new QLabel("more", page);
    page->show();
    more->show();
    EXPECT_TRUE(heap.isPending());
    heap.releaseNow();
    EXPECT_EQ(releases, 3);
    EXPECT_FALSE(heap.isPending());
    settle();
    EXPECT_EQ(releases, 3);
}

// One mapping's record of a smaps text: its header and the counts that matter.
std::string smapsRecord(const std::string& header, long residentKb, long anonymousKb) {
    return header + "\nSize:               1024 kB\nKernelPageSize:        4 kB\nRss:  " + std::to_string(residentKb) +
           " kB\nPss:                  8 kB\nPrivate_Clean:          8 kB\nAnonymous:  " + std::to_string(anonymousKb) +
           " kB\nLazyFree:              0 kB\nVmFlags: rd mr mw me sd\n";
}

// Of a process's mappings, the resident private ones of files on disk, read
// only or executable, with no page written (no anonymous page): fonts, code,
// constant data. Never written, shared, anonymous, deleted or empty ones.
TEST(SettledHeapReleaseMappings, OnlyResidentNeverWrittenPrivateFileMappingsAreDropped) {
    struct Case {
        std::string header;
        long residentKb;
        long anonymousKb;
        bool dropped;
    };
    const std::vector<Case> cases{
        {"7f10a000-7f10c000 r--p 00000000 fe:00 1234 /usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc", 8, 0, true},
        {"7f20a000-7f20b000 r--p 00010000 fe:00 1235 /home/me/.local/share/fonts/My Font.TTF", 4, 0, true},
        {"7f30a000-7f30b000 r-xp 00010000 fe:00 1236 /usr/lib/x86_64-linux-gnu/libQt6Gui.so.6.4.2", 4, 0, true},
        {"7f31a000-7f31b000 r--p 00000000 fe:00 1237 /usr/lib/x86_64-linux-gnu/libicudata.so.72.1", 4, 0, true},
        {"7f32a000-7f32b000 r--p 00000000 fe:00 1242 /var/cache/fontconfig/abc-le64.cache-8", 4, 0, true},
        // Relocated constants made read-only again hold written copies.
        {"7f33a000-7f33b000 r--p 00200000 fe:00 1236 /usr/lib/x86_64-linux-gnu/libQt6Gui.so.6.4.2", 4, 4, false},
        // Code a debugger wrote a breakpoint into.
        {"7f34a000-7f34b000 r-xp 00010000 fe:00 1238 /usr/bin/ambrel", 8, 4, false},
        {"7f40a000-7f40b000 r--s 00000000 fe:00 1237 /usr/share/fonts/shared.ttf", 4, 0, false},
        {"7f41a000-7f41b000 r-xs 00000000 fe:00 1237 /usr/lib/shared-code.so", 4, 0, false},
        {"7f50a000-7f50b000 rw-p 00000000 fe:00 1238 /usr/lib/x86_64-linux-gnu/libQt6Gui.so.6.4.2", 4, 0, false},
        {"7f51a000-7f51b000 ---p 00000000 fe:00 1238 /usr/lib/x86_64-linux-gnu/libQt6Gui.so.6.4.2", 0, 0, false},
        {"7f60a000-7f60b000 r--p 00000000 fe:00 1239 /usr/share/fonts/not-resident.otf", 0, 0, false},
        {"7f70a000-7f70b000 r--p 00000000 fe:00 1240 /usr/lib/replaced.so (deleted)", 4, 0, false},
        {"7fa0a000-7fa0b000 r--p 00000000 00:00 0 ", 4, 4, false},
        {"7fa1a000-7fa1b000 r-xp 00000000 00:00 0 ", 4, 4, false},
        {"7fb0a000-7fb0b000 r--p 00000000 00:00 0 [vvar]", 4, 0, false},
        {"7fb1a000-7fb1b000 r-xp 00000000 00:00 0 [vdso]", 4, 0, false},
        {"7fc0a000-7fc0b000 r--p 00000000 00:01 12 /memfd:font.ttf (deleted)", 4, 0, false},
        {"zz-7fd0b000 r--p 00000000 fe:00 1243 /usr/share/fonts/broken.ttf", 4, 0, false},
        {"7fe0b000-7fe0a000 r--p 00000000 fe:00 1244 /usr/share/fonts/backwards.ttf", 4, 0, false},
    };
    for (const Case& c : cases) {
        const auto found =
            SettledHeapRelease::cleanFileMappings(smapsRecord(c.header, c.residentKb, c.anonymousKb));
        EXPECT_EQ(found.size(), c.dropped ? 1u : 0u) << c.header;
    }
    // A record without its counts (cut off) is not known to be clean.
    EXPECT_TRUE(SettledHeapRelease::cleanFileMappings("7f10a000-7f10c000 r--p 00000000 fe:00 1 /usr/lib/a.so\n"
                                                      "Rss:                  8 kB\n")
                    .empty());
    // The ranges themselves, from a text of several records without a last line feed.
    std::string smaps;
    for (const Case& c : cases) smaps += smapsRecord(c.header, c.residentKb, c.anonymousKb);
    smaps += "7ff0a000-7ff0e000 r--p 00000000 fe:00 1250 /usr/share/fonts/last.otc\nRss:  16 kB\nAnonymous:  0 kB";
    EXPECT_EQ(SettledHeapRelease::cleanFileMappings(smaps),
              (std::vector<Range>{{0x7f10a000, 0x7f10c000},
                                  {0x7f20a000, 0x7f20b000},
                                  {0x7f30a000, 0x7f30b000},
                                  {0x7f31a000, 0x7f31b000},
                                  {0x7f32a000, 0x7f32b000},
                                  {0x7ff0a000, 0x7ff0e000}}));
}

// The resident kilobytes of the mapping that starts at `begin`, -1 if none.
long residentKilobytes(uintptr_t begin) {
    char start[32];
    std::snprintf(start, sizeof start, "%lx-", static_cast<unsigned long>(begin));
    const std::string smaps = quenby::readFile("/proc/self/smaps");
    const auto at = smaps.find("\n" + std::string(start));
    if (at == std::string::npos) return -1;
    const auto rss = smaps.find("\nRss:", at + 1);
    return rss == std::string::npos ? -1 : std::strtol(smaps.c_str() + rss + 5, nullptr, 10);
}

// Dropped, a font file's pages are no longer resident and read the same bytes again.
TEST(SettledHeapReleaseMappings, ADroppedFontMappingReadsTheSameBytes) {
    quenby::testing::TempDir dir;
    const std::filesystem::path font = dir.path() / "Sample.ttf";
    std::string bytes(3 * 4096 + 100, '\0');
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 + 3);
    quenby::writeFileAtomically(font, bytes);
    const int fd = ::open(font.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    void* mapped = ::mmap(nullptr, bytes.size(), PROT_READ, MAP_PRIVATE, fd, 0);
    ::close(fd);
    ASSERT_NE(mapped, MAP_FAILED);
    const auto* view = static_cast<const char*>(mapped);
    ASSERT_EQ(std::string(view, bytes.size()), bytes);
    const auto begin = reinterpret_cast<uintptr_t>(mapped);
    const auto ranges = SettledHeapRelease::cleanFileMappings(quenby::readFile("/proc/self/smaps"));
    EXPECT_NE(std::find_if(ranges.begin(), ranges.end(), [&](const Range& r) { return r.begin == begin; }),
              ranges.end());
    EXPECT_GT(residentKilobytes(begin), 0);
    SettledHeapRelease::releaseUnusedMemory();
    EXPECT_EQ(residentKilobytes(begin), 0) << "the mapping's pages are no longer resident";
    EXPECT_EQ(std::string(view, bytes.size()), bytes);
    ::munmap(mapped, bytes.size());
}

// The start of the mapping that holds `address`, 0 if none.
uintptr_t mappingHolding(uintptr_t address) {
    const std::string maps = quenby::readFile("/proc/self/maps");
    for (size_t at = 0; at < maps.size();) {
        const size_t end = std::min(maps.find('\n', at), maps.size());
        char* rest = nullptr;
        const uintptr_t begin = std::strtoul(maps.c_str() + at, &rest, 16);
        const uintptr_t last = std::strtoul(rest + 1, nullptr, 16);
        if (address >= begin && address < last) return begin;
        at = end + 1;
    }
    return 0;
}

// The program's own code is dropped and runs on; pages it wrote into a
// private file mapping (as the loader writes relocated constants before
// making them read-only) are kept.
TEST(SettledHeapReleaseMappings, CodeIsDroppedAndWrittenPagesAreKept) {
    quenby::testing::TempDir dir;
    const std::filesystem::path file = dir.path() / "constants.bin";
    const std::string original(2 * 4096, 'o');
    quenby::writeFileAtomically(file, original);
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    void* mapped = ::mmap(nullptr, original.size(), PROT_READ | PROT_WRITE, MAP_PRIVATE, fd, 0);
    ::close(fd);
    ASSERT_NE(mapped, MAP_FAILED);
    auto* bytes = static_cast<char*>(mapped);
    std::fill(bytes, bytes + 4096, 'w');
    ASSERT_EQ(::mprotect(mapped, original.size(), PROT_READ), 0);

    const uintptr_t code = mappingHolding(reinterpret_cast<uintptr_t>(&SettledHeapRelease::cleanFileMappings));
    ASSERT_NE(code, 0u);
    const long codeBefore = residentKilobytes(code);
    SettledHeapRelease::releaseUnusedMemory();
    const long codeAfter = residentKilobytes(code);
    EXPECT_LT(codeAfter, codeBefore) << "the code not run since is no longer resident";
    // Run over the dropped code: the parser works as before.
    EXPECT_EQ(SettledHeapRelease::cleanFileMappings(
                  "7f10a000-7f10c000 r-xp 00000000 fe:00 1 /usr/lib/a.so\nRss:  8 kB\nAnonymous:  0 kB\n"),
              (std::vector<Range>{{0x7f10a000, 0x7f10c000}}));
    EXPECT_EQ(std::string(bytes, 4096), std::string(4096, 'w')) << "the written page is kept";
    EXPECT_EQ(std::string(bytes + 4096, 4096), std::string(4096, 'o'));
    ::munmap(mapped, original.size());
}

}  // namespace
