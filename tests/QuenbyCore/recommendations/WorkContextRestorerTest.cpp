#include <gtest/gtest.h>

#include <fstream>

#include "QuenbyCore/recommendations/WorkContextAddress.h"
#include "QuenbyCore/recommendations/WorkContextRestorer.h"
#include "RecommendationFixtures.h"
#include "support/TempDir.h"

using namespace quenby;
using namespace quenby::testing;
namespace fs = std::filesystem;

namespace {

// Records what would have reached the desktop.
struct FakeOpener : DesktopOpener {
    std::vector<std::string> urls, files, applications;
    bool answer = true;
    bool openURL(const std::string& url) override {
        urls.push_back(url);
        return answer;
    }
    bool openFile(const fs::path& file) override {
        files.push_back(file.string());
        return answer;
    }
    bool openApplication(const std::string& id) override {
        applications.push_back(id);
        return answer;
    }
    bool runInTerminal(const fs::path&) override { return false; }
};

struct FakeWindows : ApplicationWindows {
    std::vector<ApplicationWindow> list;
    std::vector<uint32_t> activatedWindows;
    std::vector<int32_t> activatedApplications;
    std::vector<ApplicationWindow> windows() override { return list; }
    bool activateWindow(uint32_t id) override {
        activatedWindows.push_back(id);
        return std::any_of(list.begin(), list.end(), [&](const auto& w) { return w.windowIdentifier == id; });
    }
    bool activateApplication(int32_t pid) override {
        activatedApplications.push_back(pid);
        return true;
    }
};

ApplicationWindow window(uint32_t id, int32_t pid, std::string bundle, std::optional<std::string> title) {
    return ApplicationWindow{id, std::move(title), RunningApplication{"App", pid, std::move(bundle)}};
}

WorkContextTarget windowTarget(std::optional<std::string> bundle, std::optional<std::string> title) {
    return WorkContextTarget::make(WorkContextTargetKind::applicationWindow, "t", std::nullopt, "App",
                                   std::move(bundle), std::move(title), at(1));
}

WorkContextTarget pageTarget(std::string destination, WorkContextTargetKind kind = WorkContextTargetKind::webPage) {
    return WorkContextTarget::make(kind, "t", std::move(destination), std::nullopt, std::nullopt, std::nullopt, at(1));
}

}  // namespace

TEST(WorkContextAddress, ParsesStrictly) {
    const struct {
        std::string text;
        bool parses;
        std::string scheme;
        bool userInfo;
        std::string host;
    } cases[] = {
        {"https://example.com/a/b?q=1#f", true, "https", false, "example.com"},
        {"HTTP://Example.com:8080/", true, "http", false, "Example.com"},
        {"https://user@example.com/", true, "https", true, "example.com"},
        {"https://user:pw@example.com/", true, "https", true, "example.com"},
        {"file:///tmp/a%20b.txt", true, "file", false, ""},
        {"javascript:alert(1)", true, "javascript", false, ""},
        {"https://example.com/a b", false, "", false, ""},
        {"https://example.com/%zz", false, "", false, ""},
        {"https://example.com:80x/", false, "", false, ""},
        {"1http://example.com", false, "", false, ""},
        {"https://exa<mple.com/", false, "", false, ""},
    };
    for (const auto& c : cases) {
        const auto a = WorkContextAddress::parse(c.text);
        ASSERT_EQ(a.has_value(), c.parses) << c.text;
        if (!a) continue;
        EXPECT_EQ(a->scheme, c.scheme) << c.text;
        EXPECT_EQ(a->hasUserInfo, c.userInfo) << c.text;
        EXPECT_EQ(a->host, c.host) << c.text;
    }
    const auto file = WorkContextAddress::fileURL("/tmp/季度 a#b.txt");
    EXPECT_EQ(file.string(), "file:///tmp/%E5%AD%A3%E5%BA%A6%20a%23b.txt");
    EXPECT_EQ(WorkContextAddress::parse(file.string())->standardizedFilePath(), fs::path("/tmp/季度 a#b.txt"));
    EXPECT_EQ(WorkContextAddress::parse("file:///tmp/x/../y/./z/")->standardizedFilePath(), fs::path("/tmp/y/z"));
    EXPECT_FALSE(WorkContextAddress::parse("file:///tmp/a%00b")->standardizedFilePath());
}

// What reaches the desktop opener from a stored target: only http(s)
// addresses and existing files; the opener then refuses what is not a plain
// document.
TEST(WorkContextRestorer, OpensOnlySafeDestinations) {
    TempDir dir;
    const fs::path document = dir / "notes.txt";
    std::ofstream(document) << "x";
    const std::string documentURL = WorkContextAddress::fileURL(document).string();
    using K = WorkContextTargetKind;
    const struct {
        WorkContextTarget target;
        std::vector<std::string> urls;
        std::vector<std::string> files;
    } cases[] = {
        {pageTarget("https://example.com/a?b=1"), {"https://example.com/a?b=1"}, {}},
        {pageTarget("HTTPS://example.com/"), {"https://example.com/"}, {}},
        {pageTarget(documentURL), {}, {document.string()}},  // a web page target with a file address opens the file
        {pageTarget(documentURL, K::file), {}, {document.string()}},
        {pageTarget(WorkContextAddress::fileURL(dir / "gone.txt").string(), K::file), {}, {}},
        {pageTarget("javascript:alert(1)"), {}, {}},
        {pageTarget("ftp://example.com/a"), {}, {}},
        {pageTarget("https://user@example.com/"), {}, {}},
        {pageTarget("https://user:pw@example.com/"), {}, {}},
        {pageTarget("//example.com/a"), {}, {}},
        {pageTarget(document.string(), K::file), {}, {}},  // no scheme
        {pageTarget("https://example.com/a b"), {}, {}},
        {WorkContextTarget::make(K::webPage, "t", std::nullopt, {}, {}, {}, at(1)), {}, {}},
    };
    for (const auto& c : cases) {
        FakeOpener opener;
        FakeWindows windows;
        WorkContextRestorer restorer(opener, windows);
        const bool expected = !c.urls.empty() || !c.files.empty();
        EXPECT_EQ(restorer.restore(c.target), expected) << c.target.destination.value_or("(none)");
        EXPECT_EQ(opener.urls, c.urls) << c.target.destination.value_or("(none)");
        EXPECT_EQ(opener.files, c.files) << c.target.destination.value_or("(none)");
    }
    FakeOpener refusing;
    refusing.answer = false;
    FakeWindows windows;
    EXPECT_FALSE(WorkContextRestorer(refusing, windows).restore(pageTarget("https://example.com/")));
}

TEST(WorkContextRestorer, MatchesWindowsExactlyFirstThenByContainment) {
    const std::vector<ApplicationWindow> windows = {
        window(1, 7, "org.mozilla.firefox", std::nullopt),
        window(2, 7, "org.mozilla.firefox", "ABC-12 review notes — Mozilla Firefox"),
        window(3, 7, "org.mozilla.firefox", "ABC-12 review"),
    };
    EXPECT_EQ(WorkContextRestorer::matchingWindow(windows, "abc-12  REVIEW"), 3u) << "the exact match beats an earlier containing one";
    EXPECT_EQ(WorkContextRestorer::matchingWindow(windows, "review notes"), 2u);
    EXPECT_EQ(WorkContextRestorer::matchingWindow(windows, "ABC-12 review notes — Mozilla Firefox (private)"), 2u);
    EXPECT_EQ(WorkContextRestorer::matchingWindow(windows, "unrelated"), std::nullopt);
    EXPECT_EQ(WorkContextRestorer::matchingWindow(windows, " - "), std::nullopt);
}

TEST(WorkContextRestorer, RaisesTheWindowOrActivatesOrStartsTheApplication) {
    FakeOpener opener;
    FakeWindows windows;
    windows.list = {
        window(10, 5, "org.example.Other", "Plan ABC-12"),
        window(11, 7, "org.gnome.TextEditor", "Plan ABC-12 draft"),
        window(12, 7, "org.gnome.TextEditor", "Plan ABC-12"),
    };
    WorkContextRestorer restorer(opener, windows);

    EXPECT_TRUE(restorer.restore(windowTarget("org.gnome.TextEditor", "Plan ABC-12")));
    EXPECT_EQ(windows.activatedWindows, std::vector<uint32_t>{12});
    EXPECT_TRUE(windows.activatedApplications.empty());

    // No window of that title any more: the application is activated all the same.
    EXPECT_TRUE(restorer.restore(windowTarget("org.gnome.TextEditor", "Budget")));
    EXPECT_EQ(windows.activatedApplications, std::vector<int32_t>{7});

    // Not running: started from its desktop entry.
    EXPECT_TRUE(restorer.restore(windowTarget("org.gnome.Calculator", "Calc")));
    EXPECT_EQ(opener.applications, std::vector<std::string>{"org.gnome.Calculator"});
    opener.answer = false;
    EXPECT_FALSE(restorer.restore(windowTarget("org.gnome.Missing", "x")));

    EXPECT_FALSE(restorer.restore(windowTarget(std::nullopt, "Plan ABC-12")));
    EXPECT_EQ(windows.activatedWindows.size(), 1u);
    EXPECT_EQ(opener.applications.size(), 2u);
}
