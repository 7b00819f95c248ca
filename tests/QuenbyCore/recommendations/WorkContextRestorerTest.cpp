#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <fstream>
#include <future>
#include <thread>

#include "QuenbyCore/recommendations/WorkContextAddress.h"
#include "QuenbyCore/recommendations/WorkContextRestorer.h"
#include "RecommendationFixtures.h"
#include "support/TempDir.h"

using namespace quenby;
using namespace quenby::testing;
namespace fs = std::filesystem;

namespace {

// Notes each call made on the main scheduler's thread: the desktop must never
// be asked from there.
struct MainThreadWatch {
    const ThreadScheduler* main = nullptr;
    std::atomic<int> callsOnMain{0};
    std::atomic<int> calls{0};
    void note() {
        ++calls;
        if (main && main->isCurrentThread()) ++callsOnMain;
    }
};

// Records what would have reached the desktop.
struct FakeOpener : DesktopOpener {
    MainThreadWatch* watch = nullptr;
    std::vector<std::string> urls, files, applications;
    bool answer = true;
    std::chrono::milliseconds deadline{0};
    bool noted(bool result) {
        if (watch) watch->note();
        return result;
    }
    bool openURL(const std::string&) override { return noted(false); }
    bool openURLAndWait(const std::string& url, std::chrono::milliseconds wait, std::stop_token) override {
        urls.push_back(url);
        deadline = wait;
        return noted(answer);
    }
    bool openFileAndWait(const fs::path& file, std::chrono::milliseconds wait, std::stop_token) override {
        files.push_back(file.string());
        deadline = wait;
        return noted(answer);
    }
    bool openApplication(const std::string& id) override {
        applications.push_back(id);
        return noted(answer);
    }
    bool runInTerminal(const fs::path&) override { return noted(false); }
};

struct FakeWindows : ApplicationWindows {
    MainThreadWatch* watch = nullptr;
    std::vector<ApplicationWindow> list;
    std::vector<uint32_t> activatedWindows;
    std::vector<int32_t> activatedApplications;
    void note() {
        if (watch) watch->note();
    }
    std::vector<ApplicationWindow> windows() override {
        note();
        return list;
    }
    bool activateWindow(uint32_t id) override {
        note();
        activatedWindows.push_back(id);
        return std::any_of(list.begin(), list.end(), [&](const auto& w) { return w.windowIdentifier == id; });
    }
    bool activateApplication(int32_t pid) override {
        note();
        activatedApplications.push_back(pid);
        return true;
    }
};

bool restore(const WorkContextTarget& target, DesktopOpener& opener, ApplicationWindows& windows) {
    return WorkContextRestorer::restoreNow(target, opener, &windows, {});
}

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
        const bool expected = !c.urls.empty() || !c.files.empty();
        EXPECT_EQ(restore(c.target, opener, windows), expected) << c.target.destination.value_or("(none)");
        if (expected) {
            EXPECT_EQ(opener.deadline, WorkContextRestorer::kOpenerDeadline) << "the verdict is awaited";
        }
        EXPECT_EQ(opener.urls, c.urls) << c.target.destination.value_or("(none)");
        EXPECT_EQ(opener.files, c.files) << c.target.destination.value_or("(none)");
    }
    FakeOpener refusing;
    refusing.answer = false;
    FakeWindows windows;
    EXPECT_FALSE(restore(pageTarget("https://example.com/"), refusing, windows));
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
        window(20, 31, "xterm", "~/reports"),
        window(21, 5, "org.example.Other", "~/budget"),
        window(22, 32, "xterm", "~/budget"),
    };
    auto restorer = [&](const WorkContextTarget& target) { return restore(target, opener, windows); };

    EXPECT_TRUE(restorer(windowTarget("org.gnome.TextEditor", "Plan ABC-12")));
    EXPECT_EQ(windows.activatedWindows, std::vector<uint32_t>{12});
    EXPECT_TRUE(windows.activatedApplications.empty());

    // No window of that title any more: the application is activated all the same.
    EXPECT_TRUE(restorer(windowTarget("org.gnome.TextEditor", "Budget")));
    EXPECT_EQ(windows.activatedApplications, std::vector<int32_t>{7});

    // Not running: started from its desktop entry.
    EXPECT_TRUE(restorer(windowTarget("org.gnome.Calculator", "Calc")));
    EXPECT_EQ(opener.applications, std::vector<std::string>{"org.gnome.Calculator"});
    opener.answer = false;
    EXPECT_FALSE(restorer(windowTarget("org.gnome.Missing", "x")));

    EXPECT_FALSE(restorer(windowTarget(std::nullopt, "Plan ABC-12")));
    EXPECT_EQ(windows.activatedWindows.size(), 1u);
    EXPECT_EQ(opener.applications.size(), 2u);

    // Terminals, viewers and players often run one process per window: the
    // title is looked for in every process of the application, and without a
    // match the first process's front window is used.
    EXPECT_TRUE(restorer(windowTarget("xterm", "~/budget")));
    EXPECT_EQ(windows.activatedWindows, (std::vector<uint32_t>{12, 22}));
    EXPECT_TRUE(restorer(windowTarget("xterm", "~/gone")));
    EXPECT_EQ(windows.activatedApplications, (std::vector<int32_t>{7, 31}));
}

// The desktop is asked on the restorer's worker only, one request after
// another, and each answer comes back on the main scheduler.
TEST(WorkContextRestorer, RestoresOnItsWorkerAndAnswersOnTheMainScheduler) {
    TempDir dir;
    const fs::path document = dir / "notes.txt";
    std::ofstream(document) << "x";
    ThreadScheduler main;
    MainThreadWatch watch;
    watch.main = &main;
    FakeOpener opener;
    opener.watch = &watch;
    std::atomic<int> windowListsMade{0};
    FakeWindows* made = nullptr;
    const std::thread::id caller = std::this_thread::get_id();
    std::atomic<bool> windowsMadeElsewhere{true};
    WorkContextRestorer restorer(
        opener,
        [&]() -> std::unique_ptr<ApplicationWindows> {
            ++windowListsMade;
            if (main.isCurrentThread() || std::this_thread::get_id() == caller) windowsMadeElsewhere = false;
            auto windows = std::make_unique<FakeWindows>();
            windows->watch = &watch;
            windows->list = {window(40, 9, "org.gnome.TextEditor", "Plan")};
            made = windows.get();
            return windows;
        },
        main);

    const WorkContextTarget targets[] = {
        pageTarget("https://example.com/"),
        pageTarget(WorkContextAddress::fileURL(document).string(), WorkContextTargetKind::file),
        windowTarget("org.gnome.TextEditor", "Plan"),
        windowTarget("org.gnome.TextEditor", "Plan"),
        windowTarget("org.gnome.Calculator", "Calc"),
    };
    std::vector<std::future<std::pair<bool, bool>>> answers;  // result, answered on the main thread
    // Asked from the main thread itself, as the panel does.
    std::promise<void> asked;
    main.post([&] {
        for (const auto& target : targets) {
            auto promise = std::make_shared<std::promise<std::pair<bool, bool>>>();
            answers.push_back(promise->get_future());
            restorer.restore(target, [promise, &main](bool restored) {
                promise->set_value({restored, main.isCurrentThread()});
            });
        }
        asked.set_value();
    });
    asked.get_future().wait();
    for (auto& answer : answers) {
        ASSERT_EQ(answer.wait_for(std::chrono::seconds(30)), std::future_status::ready);
        const auto [restored, onMain] = answer.get();
        EXPECT_TRUE(restored);
        EXPECT_TRUE(onMain) << "answered on the main scheduler";
    }
    EXPECT_GT(watch.calls, 0);
    EXPECT_EQ(watch.callsOnMain, 0) << "the desktop was asked on the main thread";
    EXPECT_EQ(windowListsMade, 1) << "the window list is made once and kept";
    EXPECT_TRUE(windowsMadeElsewhere) << "the window list is made on the worker";
    EXPECT_EQ(opener.urls, std::vector<std::string>{"https://example.com/"});
    EXPECT_EQ(opener.files, std::vector<std::string>{document.string()});
    EXPECT_EQ(opener.applications, std::vector<std::string>{"org.gnome.Calculator"});
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->activatedWindows, (std::vector<uint32_t>{40, 40}));
}

// Destroying the restorer stops a wait in progress (the opener's deadline is
// not sat out) and drops its answer.
TEST(WorkContextRestorer, DestructionStopsAWaitAndDropsItsAnswer) {
    struct WaitingOpener : FakeOpener {
        std::promise<void> entered;
        bool openURLAndWait(const std::string&, std::chrono::milliseconds, std::stop_token stop) override {
            entered.set_value();
            std::mutex mutex;
            std::condition_variable_any woken;
            std::unique_lock lock(mutex);
            woken.wait(lock, stop, [] { return false; });
            return true;
        }
    } opener;
    ManualClock clock{at(1)};
    ManualScheduler main{clock};
    bool answered = false;
    {
        WorkContextRestorer restorer(opener, [] { return std::unique_ptr<ApplicationWindows>(); }, main);
        restorer.restore(pageTarget("https://example.com/"), [&](bool) { answered = true; });
        opener.entered.get_future().wait();
    }
    main.runUntilIdle();
    EXPECT_FALSE(answered);
}
