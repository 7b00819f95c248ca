// The heap's free pages and the font files' pages go back once after a burst
// of building or closing, and never while the interface is left alone; only
// mappings that hold nothing but a font file's bytes are dropped.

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
}

// Of a process's mappings, the read-only private ones of font files, whatever
// the case of their extension; never written, executable, shared, anonymous
// or deleted ones, nor other files.
TEST(SettledHeapReleaseFonts, OnlyReadOnlyPrivateFontFileMappingsAreDropped) {
    struct Case {
        std::string line;
        bool dropped;
    };
    const std::vector<Case> cases{
        {"7f10a000-7f10c000 r--p 00000000 fe:00 1234 /usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc", true},
        {"7f20a000-7f20b000 r--p 00010000 fe:00 1235 /home/me/.local/share/fonts/My Font.TTF", true},
        {"7f30a000-7f30b000 r--p 00000000 fe:00 1236 /usr/share/fonts/truetype/dejavu/DejaVuSans.otf", true},
        {"7f40a000-7f40b000 r--s 00000000 fe:00 1237 /usr/share/fonts/shared.ttf", false},
        {"7f50a000-7f50b000 rw-p 00000000 fe:00 1238 /usr/share/fonts/written.ttf", false},
        {"7f60a000-7f60b000 r-xp 00000000 fe:00 1239 /usr/share/fonts/code.otf", false},
        {"7f70a000-7f70b000 r--p 00000000 fe:00 1240 /usr/share/fonts/gone.ttc (deleted)", false},
        {"7f80a000-7f80b000 r--p 00000000 fe:00 1241 /usr/lib/x86_64-linux-gnu/libQt6Gui.so.6.4.2", false},
        {"7f90a000-7f90b000 r--p 00000000 fe:00 1242 /var/cache/fontconfig/abc-le64.cache-8", false},
        {"7fa0a000-7fa0b000 r--p 00000000 00:00 0 ", false},
        {"7fb0a000-7fb0b000 r--p 00000000 00:00 0 [vvar]", false},
        {"7fc0a000-7fc0b000 r--p 00000000 00:01 12 /memfd:font.ttf (deleted)", false},
        {"zz-7fd0b000 r--p 00000000 fe:00 1243 /usr/share/fonts/broken.ttf", false},
        {"7fe0b000-7fe0a000 r--p 00000000 fe:00 1244 /usr/share/fonts/backwards.ttf", false},
    };
    for (const Case& c : cases) {
        const auto found = SettledHeapRelease::fontFileMappings(c.line + "\n");
        EXPECT_EQ(found.size(), c.dropped ? 1u : 0u) << c.line;
    }
    // The ranges themselves, from a text of several lines without a last line feed.
    std::string maps;
    for (const Case& c : cases) maps += c.line + "\n";
    maps += "7ff0a000-7ff0e000 r--p 00000000 fe:00 1250 /usr/share/fonts/last.otc";
    EXPECT_EQ(SettledHeapRelease::fontFileMappings(maps),
              (std::vector<Range>{{0x7f10a000, 0x7f10c000}, {0x7f20a000, 0x7f20b000}, {0x7f30a000, 0x7f30b000},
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
TEST(SettledHeapReleaseFonts, ADroppedFontMappingReadsTheSameBytes) {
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
    const auto ranges = SettledHeapRelease::fontFileMappings(quenby::readFile("/proc/self/maps"));
    EXPECT_NE(std::find_if(ranges.begin(), ranges.end(), [&](const Range& r) { return r.begin == begin; }),
              ranges.end());
    EXPECT_GT(residentKilobytes(begin), 0);
    SettledHeapRelease::releaseUnusedMemory();
    EXPECT_EQ(residentKilobytes(begin), 0) << "the mapping's pages are no longer resident";
    EXPECT_EQ(std::string(view, bytes.size()), bytes);
    ::munmap(mapped, bytes.size());
}

}  // namespace
