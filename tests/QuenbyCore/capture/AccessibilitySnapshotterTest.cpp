#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "support/FakeAccessibility.h"
#include "QuenbyCore/capture/AccessibilitySnapshotter.h"
#include "QuenbyCore/capture/AccessibilityTreeDiffer.h"
#include "QuenbyCore/capture/SystemPermission.h"

namespace quenby {
namespace {

using testing::FakeAccessibility;
using testing::FakeAccessibilityElement;
using Element = std::shared_ptr<FakeAccessibilityElement>;
using Cutoff = AccessibilityCaptureCoverage::CutoffReason;

constexpr int32_t kPid = 42;

ApplicationContext app(int32_t pid = kPid) { return ApplicationContext{"Mail", pid, "org.example.Mail", false}; }

struct Desktop {
    FakeAccessibility ax;
    ManualClock clock;
    Element application = FakeAccessibilityElement::make({{"AXRole", "AXApplication"}});
    Element window = FakeAccessibilityElement::make({{"AXRole", "AXWindow"}});

    Desktop() {
        application->set("AXFocusedWindow", window->ref());
        ax.setApplication(kPid, application);
    }
    // A window with `n` static texts titled "aaaa" (lines of 41 characters).
    void widen(int n) {
        for (int i = 0; i < n; ++i) window->addChild({{"AXRole", "AXStaticText"}, {"AXTitle", "aaaa"}});
    }
    void deepen(int levels) {
        Element e = window;
        for (int i = 0; i < levels; ++i) e = e->addChild({{"AXRole", "AXGroup"}});
    }
};

std::vector<std::string> lines(const std::optional<std::string>& text) {
    std::vector<std::string> out;
    if (!text) return out;
    size_t b = 0;
    while (b <= text->size()) {
        size_t e = text->find('\n', b);
        if (e == std::string::npos) e = text->size();
        out.push_back(text->substr(b, e - b));
        b = e + 1;
    }
    return out;
}

TEST(AccessibilitySnapshotterTest, TraversalOrderFollowsFocusPriorityVisibilityAndIndex) {
    Desktop d;
    d.window->set("AXTitle", std::string("Inbox"));
    auto field = FakeAccessibilityElement::make(
        {{"AXRole", "AXTextField"}, {"AXValue", "draft"}, {"AXPlaceholderValue", "Search"}});
    field->addChild({{"AXRole", "AXStaticText"}, {"AXValue", "hint"}});
    auto button = d.window->addChild({{"AXRole", "AXButton"}, {"AXTitle", "Send"}});
    auto group = d.window->addChild({{"AXRole", "AXGroup"}});
    auto hello = d.window->addChild({{"AXRole", "AXStaticText"}, {"AXValue", "Hello"}});
    d.window->setElements("AXVisibleChildren", {hello});
    group->addChild(field);
    group->addChild({{"AXRole", "AXLink"}, {"AXTitle", "Docs"}});
    d.application->set("AXFocusedUIElement", field->ref());
    d.ax.setApplication(kPid, d.application);

    AccessibilitySnapshotter s(d.ax, d.clock);
    auto ctx = s.capture(app(), std::nullopt, true, false);
    EXPECT_EQ(lines(ctx.accessibilityTree), (std::vector<std::string>{
                                                "focused role=\"AXTextField\" placeholder=\"Search\"",
                                                "window role=\"AXWindow\" title=\"Inbox\"",
                                                "focused.0 role=\"AXStaticText\" value=\"hint\"",
                                                "window.0 role=\"AXStaticText\" value=\"Hello\"",
                                                "window.2 role=\"AXGroup\"",
                                                "window.1 role=\"AXButton\" title=\"Send\"",
                                                "window.2.1 role=\"AXLink\" title=\"Docs\"",
                                            }));
    ASSERT_TRUE(ctx.accessibilityCoverage);
    EXPECT_TRUE(ctx.accessibilityCoverage->isComplete);
    EXPECT_EQ(ctx.accessibilityCoverage->totalVisitedNodes, 7);
    EXPECT_EQ(field->readCount("AXValue"), 0);  // typed values stay out without the setting
}

TEST(AccessibilitySnapshotterTest, RepeatedChildGetsIndexOfFirstOccurrenceInConcatenatedLists) {
    Desktop d;
    auto a = FakeAccessibilityElement::make({{"AXRole", "AXButton"}, {"AXTitle", "a"}});
    auto b = FakeAccessibilityElement::make({{"AXRole", "AXButton"}, {"AXTitle", "b"}});
    auto c = FakeAccessibilityElement::make({{"AXRole", "AXButton"}, {"AXTitle", "c"}});
    d.window->setElements("AXVisibleChildren", {a, b});
    d.window->setElements("AXChildren", {a, b, c});
    AccessibilitySnapshotter s(d.ax, d.clock);
    auto ctx = s.capture(app(), std::nullopt, true, false);
    EXPECT_EQ(lines(ctx.accessibilityTree),
              (std::vector<std::string>{"window role=\"AXWindow\"", "window.0 role=\"AXButton\" title=\"a\"",
                                        "window.1 role=\"AXButton\" title=\"b\"",
                                        "window.4 role=\"AXButton\" title=\"c\""}));
}

TEST(AccessibilitySnapshotterTest, TraversalPriorityTable) {
    struct Case {
        std::optional<std::string> role;
        bool visible;
        int64_t priority;
    };
    const Case cases[] = {{"AXWebArea", false, 500}, {"AXDocument", true, 600}, {"AXTable", false, 420},
                          {"AXOutline", false, 420}, {"AXList", true, 520},     {"AXBrowser", false, 420},
                          {"AXScrollArea", false, 360}, {"AXSplitGroup", false, 360}, {"AXGroup", false, 360},
                          {"AXStaticText", false, 300}, {"AXHeading", false, 300}, {"AXLink", false, 300},
                          {"AXCell", false, 300}, {"AXRow", false, 300}, {"AXButton", false, 300},
                          {"AXImage", false, 300}, {"AXSlider", false, 0}, {std::nullopt, true, 100}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.role.value_or("-"));
        EXPECT_EQ(AccessibilitySnapshotter::traversalPriority(c.role, c.visible), c.priority);
    }
}

// Every way a chunk ends, with the coverage it reports, chunk after chunk.
TEST(AccessibilitySnapshotterTest, CutoffReasonsAndCoverageTable) {
    struct Limits {
        int64_t nodes = AccessibilitySnapshotter::kDefaultNodesPerChunk;
        int64_t characters = AccessibilitySnapshotter::kDefaultCharactersPerChunk;
        double seconds = AccessibilitySnapshotter::kDefaultSecondsPerChunk;
        int64_t depth = AccessibilitySnapshotter::kDefaultHardMaxTreeDepth;
        int64_t hardNodes = AccessibilitySnapshotter::kDefaultHardMaxTreeNodes;
        int64_t hardCharacters = AccessibilitySnapshotter::kDefaultHardMaxTreeCharacters;
    };
    struct Chunk {
        Cutoff reason;
        int64_t visited;
        int64_t remaining;
        int64_t elapsedMilliseconds = 0;
    };
    struct Case {
        const char* name;
        Limits limits;
        std::function<void(Desktop&)> build;
        std::vector<Chunk> chunks;
    };
    const Case cases[] = {
        {"fits one chunk", {}, [](Desktop& d) { d.widen(3); }, {{Cutoff::complete, 4, 0}}},
        {"node quantum, then continued",
         {},
         [](Desktop& d) { d.widen(999); },
         {{Cutoff::nodeQuantum, 512, 488}, {Cutoff::complete, 488, 0}}},
        {"tiny character budget renders one element per chunk",
         {.characters = 10},
         [](Desktop& d) { d.widen(2); },
         {{Cutoff::characterQuantum, 1, 2}, {Cutoff::characterQuantum, 1, 1}, {Cutoff::complete, 1, 0}}},
        {"a line over the budget is pushed back",
         {.characters = 100},
         [](Desktop& d) { d.widen(3); },
         {{Cutoff::characterQuantum, 2, 2}, {Cutoff::complete, 2, 0}}},
        {"time quantum (budget clamped to 0.05 s)",
         {.seconds = 0.01},
         [](Desktop& d) {
             d.widen(4);
             d.ax.advanceClockOnRead(&d.clock, "AXIdentifier", 0.02);
         },
         {{Cutoff::timeQuantum, 3, 2, 60}, {Cutoff::complete, 2, 0, 40}}},
        {"hard node limit counts waiting elements",
         {.nodes = 2, .hardNodes = 4},
         [](Desktop& d) { d.widen(10); },
         {{Cutoff::nodeQuantum, 2, 2}, {Cutoff::hardNodeLimit, 2, 0}}},
        {"hard character limit drops the line and ends the traversal",
         {.characters = 50, .hardCharacters = 100},
         [](Desktop& d) { d.widen(10); },
         {{Cutoff::characterQuantum, 1, 10}, {Cutoff::hardCharacterLimit, 1, 0}}},
        {"hard depth limit renders level 64 and nothing below",
         {},
         [](Desktop& d) { d.deepen(70); },
         {{Cutoff::hardDepthLimit, 65, 0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Desktop d;
        c.build(d);
        AccessibilitySnapshotter s(d.ax, d.clock, c.limits.nodes, c.limits.characters, c.limits.seconds,
                                   c.limits.depth, c.limits.hardNodes, c.limits.hardCharacters);
        std::optional<Uuid> session;
        int64_t total = 0;
        for (size_t i = 0; i < c.chunks.size(); ++i) {
            SCOPED_TRACE("chunk " + std::to_string(i));
            auto ctx = s.capture(app(), std::nullopt, true, false);
            ASSERT_TRUE(ctx.accessibilityCoverage);
            const auto& cov = *ctx.accessibilityCoverage;
            const auto& want = c.chunks[i];
            total += want.visited;
            if (session) {
                EXPECT_EQ(cov.sessionID, *session);
            }
            session = cov.sessionID;
            EXPECT_EQ(cov.sequence, static_cast<int64_t>(i));
            EXPECT_EQ(cov.cutoffReason, want.reason);
            EXPECT_EQ(cov.isComplete, want.reason == Cutoff::complete);
            EXPECT_EQ(cov.visitedNodes, want.visited);
            EXPECT_EQ(cov.totalVisitedNodes, total);
            EXPECT_EQ(cov.remainingFrontier, want.remaining);
            EXPECT_EQ(cov.elapsedMilliseconds, want.elapsedMilliseconds);
            EXPECT_EQ(static_cast<int64_t>(lines(ctx.accessibilityTree).size()), want.visited);
            EXPECT_EQ(s.hasTraversalSession(), want.remaining > 0);
        }
        // The traversal is over: the next tree capture starts a new session.
        auto next = s.capture(app(), std::nullopt, true, false);
        EXPECT_NE(next.accessibilityCoverage->sessionID, *session);
        EXPECT_EQ(next.accessibilityCoverage->sequence, 0);
    }
}

TEST(AccessibilitySnapshotterTest, ContinuedChunksRenderEveryElementOnce) {
    Desktop d;
    d.widen(30);
    auto focused = d.window->addChild({{"AXRole", "AXButton"}, {"AXTitle", "OK"}});
    d.application->set("AXFocusedUIElement", focused->ref());
    AccessibilitySnapshotter s(d.ax, d.clock, 7);
    std::vector<std::string> all;
    for (int i = 0; i < 10; ++i) {
        auto ctx = s.capture(app(), std::nullopt, true, false);
        for (auto& l : lines(ctx.accessibilityTree)) all.push_back(l);
        if (ctx.accessibilityCoverage->isComplete) break;
    }
    ASSERT_EQ(all.size(), 32u);
    EXPECT_EQ(all[0], "focused role=\"AXButton\" title=\"OK\"");
    EXPECT_EQ(std::count_if(all.begin(), all.end(), [](const std::string& l) { return l.find("\"OK\"") != l.npos; }),
              1);
}

// Each crossing to where the reads run wakes two threads: a window is read
// several elements per crossing, to the same lines as one at a time, and a
// crossing ends after a few milliseconds of reads.
TEST(AccessibilitySnapshotterTest, AWindowIsReadSeveralElementsPerCrossing) {
    std::optional<std::string> fastTree;
    for (const double secondsPerElement : {0.0, 0.004}) {
        SCOPED_TRACE(secondsPerElement);
        Desktop d;
        d.widen(30);
        d.ax.advanceClockOnRead(&d.clock, "AXIdentifier", secondsPerElement);
        AccessibilitySnapshotter s(d.ax, d.clock);
        const int before = d.ax.crossings();
        auto ctx = s.capture(app(), std::nullopt, true, false);
        ASSERT_TRUE(ctx.accessibilityCoverage && ctx.accessibilityCoverage->isComplete);
        EXPECT_EQ(lines(ctx.accessibilityTree).size(), 31u);
        const int crossings = d.ax.crossings() - before;
        if (secondsPerElement == 0) {
            EXPECT_EQ(crossings, 2);  // the focus, then the whole window
            fastTree = ctx.accessibilityTree;
        } else {
            // 31 elements of 4 ms, four to a crossing of 15 ms.
            EXPECT_EQ(crossings, 1 + 8);
            EXPECT_EQ(ctx.accessibilityTree, fastTree);
        }
    }
}

TEST(AccessibilitySnapshotterTest, SessionRestartsOnOtherSettingWindowOrProcess) {
    Desktop d;
    d.widen(20);
    auto other = FakeAccessibilityElement::make({{"AXRole", "AXWindow"}});
    AccessibilitySnapshotter s(d.ax, d.clock, 5);
    auto first = s.capture(app(), std::nullopt, true, false);
    auto same = s.capture(app(), std::nullopt, true, false);
    EXPECT_EQ(same.accessibilityCoverage->sessionID, first.accessibilityCoverage->sessionID);
    EXPECT_EQ(same.accessibilityCoverage->sequence, 1);

    // A capture without a tree leaves the traversal alone.
    s.capture(app(), std::nullopt, false, true);
    auto still = s.capture(app(), std::nullopt, true, false);
    EXPECT_EQ(still.accessibilityCoverage->sequence, 2);

    auto editable = s.capture(app(), std::nullopt, true, true);
    EXPECT_NE(editable.accessibilityCoverage->sessionID, first.accessibilityCoverage->sessionID);
    EXPECT_EQ(editable.accessibilityCoverage->sequence, 0);

    d.application->set("AXFocusedWindow", other->ref());
    auto moved = s.capture(app(), std::nullopt, true, true);
    EXPECT_NE(moved.accessibilityCoverage->sessionID, editable.accessibilityCoverage->sessionID);
    EXPECT_EQ(moved.accessibilityCoverage->sequence, 0);
}

TEST(AccessibilitySnapshotterTest, FocusedWindowRootAndMissingWindow) {
    {
        Desktop d;
        d.application->set("AXFocusedUIElement", d.window->ref());
        AccessibilitySnapshotter s(d.ax, d.clock);
        auto ctx = s.capture(app(), std::nullopt, true, false);
        EXPECT_EQ(ctx.accessibilityTree, "focused role=\"AXWindow\"");
    }
    {
        Desktop d;
        d.application->unset("AXFocusedWindow");
        d.application->setElements("AXChildren", {d.window});
        AccessibilitySnapshotter s(d.ax, d.clock);
        auto ctx = s.capture(app(), std::nullopt, true, false);
        EXPECT_EQ(ctx.accessibilityTree, "window role=\"AXApplication\"\nwindow.0 role=\"AXWindow\"");
        EXPECT_EQ(ctx.window, (WindowContext{}));
    }
}

TEST(AccessibilitySnapshotterTest, TargetIsHitElementElseFocusedElement) {
    Desktop d;
    auto focused = d.window->addChild({{"AXRole", "AXButton"}, {"AXTitle", "focused"}});
    auto hit = d.window->addChild({{"AXRole", "AXButton"}, {"AXTitle", "hit"}});
    d.application->set("AXFocusedUIElement", focused->ref());
    AccessibilitySnapshotter s(d.ax, d.clock);
    const double inf = std::numeric_limits<double>::infinity();

    EXPECT_EQ(s.capture(app(), ScreenPoint{10, 20}, false, false).target->title, "focused");  // hit test fails
    d.application->setHitTestResult(hit->ref());
    EXPECT_EQ(s.capture(app(), ScreenPoint{10.5, 20.25}, false, false).target->title, "hit");
    EXPECT_EQ(d.application->lastHitTest(), std::make_pair(10.5f, 20.25f));
    EXPECT_EQ(s.capture(app(), ScreenPoint{inf, 3}, false, false).target->title, "focused");
    EXPECT_EQ(s.capture(app(), std::nullopt, false, false).target->title, "focused");

    // Without an application focus the system-wide focus is used.
    d.application->unset("AXFocusedUIElement");
    d.ax.systemWide()->set("AXFocusedUIElement", hit->ref());
    EXPECT_EQ(s.capture(app(), std::nullopt, false, false).target->title, "hit");
}

TEST(AccessibilitySnapshotterTest, SecureTargetSetsSecureInputAndHidesSelection) {
    Desktop d;
    auto password = d.window->addChild({{"AXRole", "AXTextField"},
                                        {"AXSubrole", "AXSecureTextField"},
                                        {"AXValue", "hunter2"},
                                        {"AXSelectedText", "hunter2"}});
    d.application->set("AXFocusedUIElement", password->ref());
    AccessibilitySnapshotter s(d.ax, d.clock);
    auto ctx = s.capture(app(), std::nullopt, true, true);
    EXPECT_TRUE(ctx.application->secureInput);
    EXPECT_TRUE(ctx.target->isSecureTextField);
    EXPECT_EQ(ctx.target->value, std::nullopt);
    EXPECT_EQ(ctx.selectedText, std::nullopt);
    EXPECT_EQ(ctx.accessibilityTree->find("hunter2"), std::string::npos);
    EXPECT_EQ(password->readCount("AXValue"), 0);
    EXPECT_EQ(password->readCount("AXSelectedText"), 0);

    auto text = d.window->addChild({{"AXRole", "AXTextArea"}, {"AXValue", "notes"}, {"AXSelectedText", "no"}});
    d.application->set("AXFocusedUIElement", text->ref());
    auto plain = s.capture(app(), std::nullopt, false, false);
    EXPECT_FALSE(plain.application->secureInput);
    EXPECT_EQ(plain.selectedText, "no");
    EXPECT_EQ(plain.target->value, std::nullopt);
    EXPECT_EQ(s.capture(app(), std::nullopt, false, true).target->value, "notes");
}

TEST(AccessibilitySnapshotterTest, WindowTitleAndWebAddressPrecedence) {
    Desktop d;
    d.window->set("AXTitle", std::string(2000, 'w'));
    auto target = d.window->addChild({{"AXRole", "AXLink"}});
    auto web = d.window->addChild({{"AXRole", "AXWebArea"}, {"AXURL", "https://tree.example"}});
    d.application->set("AXFocusedUIElement", target->ref());
    AccessibilitySnapshotter s(d.ax, d.clock);

    auto ctx = s.capture(app(), std::nullopt, true, false);
    EXPECT_EQ(ctx.window->title, std::string(1024, 'w'));
    EXPECT_EQ(ctx.window->url, "https://tree.example");  // from the rendered chunk
    EXPECT_EQ(s.capture(app(), std::nullopt, false, false).window->url, std::nullopt);

    target->set("AXURL", AccessibilityURL{"https://target.example"});
    EXPECT_EQ(s.capture(app(), std::nullopt, true, false).window->url, "https://target.example");
    target->set("AXDocument", std::string("file:///doc.txt"));
    EXPECT_EQ(s.capture(app(), std::nullopt, true, false).window->url, "file:///doc.txt");
    d.window->set("AXURL", AccessibilityURL{"https://window.example"});
    EXPECT_EQ(s.capture(app(), std::nullopt, true, false).window->url, "https://window.example");
    d.window->set("AXDocument", std::string("https://document.example"));
    EXPECT_EQ(s.capture(app(), std::nullopt, true, false).window->url, "https://document.example");
}

TEST(AccessibilitySnapshotterTest, EmptyContextWithoutProcessOrFrontmostApplication) {
    Desktop d;
    AccessibilitySnapshotter s(d.ax, d.clock);
    ApplicationContext noPid{"Mail", std::nullopt, "org.example.Mail", false};
    EXPECT_EQ(s.capture(noPid, std::nullopt, true, true), CapturedDesktopContext{});
    EXPECT_EQ(d.application->readCount("AXFocusedWindow"), 0);

    // A process whose tree cannot be read still yields its application, nothing
    // else: its tree is unknown, not empty.
    auto gone = s.capture(app(9), std::nullopt, true, false);
    EXPECT_EQ(gone.application, app(9));
    EXPECT_EQ(gone.target, std::nullopt);
    EXPECT_EQ(gone.accessibilityTree, "");
    ASSERT_TRUE(gone.accessibilityCoverage);
    EXPECT_FALSE(gone.accessibilityCoverage->isComplete);
    EXPECT_EQ(gone.accessibilityCoverage->remainingFrontier, 0);
}

// A background tab or a closed menu is not what the user sees: neither it nor
// anything below it is rendered, and the visible children keep their indexes.
TEST(AccessibilitySnapshotterTest, HiddenChildrenAndTheirSubtreesAreNotRendered) {
    Desktop d;
    Element hiddenTab = d.window->addChild({{"AXRole", "AXGroup"}, {"AXTitle", "New Tab"}});
    hiddenTab->set("AXHidden", AccessibilityNumber{true});
    hiddenTab->addChild({{"AXRole", "AXLink"}, {"AXTitle", "tile"}});
    Element shown = d.window->addChild({{"AXRole", "AXGroup"}, {"AXTitle", "Page"}});
    shown->set("AXHidden", AccessibilityNumber{false});
    shown->addChild({{"AXRole", "AXStaticText"}, {"AXValue", "text"}});
    AccessibilitySnapshotter s(d.ax, d.clock);
    auto context = s.capture(app(), std::nullopt, true, false);
    EXPECT_EQ(lines(context.accessibilityTree),
              (std::vector<std::string>{"window role=\"AXWindow\"", "window.1 role=\"AXGroup\" title=\"Page\"",
                                        "window.1.0 role=\"AXStaticText\" value=\"text\""}));
    EXPECT_TRUE(context.accessibilityCoverage->isComplete);
    EXPECT_EQ(hiddenTab->readCount("AXChildren"), 0);
}

// Reads that run into the platform's time-out may come back without values
// that are there: such elements give no line, and the traversal does not
// complete, so nothing they hide counts as removed. Their children are read.
TEST(AccessibilitySnapshotterTest, ElementsSlowToAnswerAreLeftOutAndTheTraversalCannotComplete) {
    Desktop d;
    Element group = d.window->addChild({{"AXRole", "AXGroup"}});
    Element text = group->addChild({{"AXRole", "AXStaticText"}, {"AXValue", "deep"}});
    d.ax.advanceClockOnRead(&d.clock, "AXPlaceholderValue", 0.6);  // every element is slow
    AccessibilitySnapshotter s(d.ax, d.clock, 512, 98'304, 10.0);    // all in one chunk
    EXPECT_EQ(text->readCount("AXRole"), 0);
    auto context = s.capture(app(), std::nullopt, true, false);
    EXPECT_EQ(context.accessibilityTree, "");
    ASSERT_TRUE(context.accessibilityCoverage);
    EXPECT_FALSE(context.accessibilityCoverage->isComplete);
    EXPECT_EQ(context.accessibilityCoverage->remainingFrontier, 0);
    EXPECT_GE(text->readCount("AXRole"), 1);  // reached through its slow parents

    d.ax.advanceClockOnRead(&d.clock, "AXPlaceholderValue", 0);
    auto again = s.capture(app(), std::nullopt, true, false);
    EXPECT_TRUE(again.accessibilityCoverage->isComplete);
    EXPECT_EQ(lines(again.accessibilityTree).size(), 3u);
}

TEST(AccessibilitySnapshotterTest, LimitsAreClamped) {
    Desktop d;
    AccessibilitySnapshotter s(d.ax, d.clock, 0, -5, 0.0, 0, 1, 1);
    EXPECT_EQ(s.nodesPerChunk(), 1);
    EXPECT_EQ(s.charactersPerChunk(), 1);
    EXPECT_DOUBLE_EQ(s.secondsPerChunk(), 0.05);
    EXPECT_EQ(s.hardMaxTreeDepth(), 1);
    EXPECT_EQ(s.hardMaxTreeNodes(), 1);
    EXPECT_EQ(s.hardMaxTreeCharacters(), 1);
    AccessibilitySnapshotter big(d.ax, d.clock, 600, 100, 1.0, 64, 10, 10);
    EXPECT_EQ(big.hardMaxTreeNodes(), 600);
    EXPECT_EQ(big.hardMaxTreeCharacters(), 100);
}

// A window of many static texts around an editable text area with the focus;
// the area holds one child (its hint).
struct EditorDesktop : Desktop {
    Element area = FakeAccessibilityElement::make({{"AXRole", "AXTextArea"}, {"AXValue", "draft"}});
    Element hint = area->addChild({{"AXRole", "AXStaticText"}, {"AXValue", "hint"}});
    std::vector<Element> texts;
    EditorDesktop() {
        window->set("AXTitle", std::string("Notes"));
        for (int i = 0; i < 200; ++i)
            texts.push_back(window->addChild({{"AXRole", "AXStaticText"}, {"AXTitle", "line " + std::to_string(i)}}));
        window->addChild(area);
        application->set("AXFocusedUIElement", area->ref());
    }
    // How often anything outside the text area was read.
    int otherReads() const {
        int n = 0;
        for (const auto& text : texts) n += text->readCount("AXRole") + text->readCount("AXTitle");
        return n + window->readCount("AXChildren");
    }
};

using TreeRead = AccessibilitySnapshotter::TreeRead;

// What a change of the focused element gives when merged into the last whole
// read, against what a whole read of the changed window gives: the same tree
// and the same rendering by the differ.
TEST(AccessibilitySnapshotterTest, FocusedChangeReadsOnlyTheFocusedElementAndEqualsAWholeRead) {
    struct Case {
        const char* name;
        std::function<void(EditorDesktop&)> change;
    };
    const std::vector<Case> cases{
        {"typed text", [](EditorDesktop& d) { d.area->set("AXValue", std::string("draft and more")); }},
        {"caret move only", [](EditorDesktop&) {}},
        {"hint below the focus", [](EditorDesktop& d) { d.hint->set("AXValue", std::string("2 words")); }},
        {"selection", [](EditorDesktop& d) { d.area->set("AXSelectedText", std::string("dra")); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EditorDesktop merged, whole;
        AccessibilitySnapshotter mergeSnap(merged.ax, merged.clock), wholeSnap(whole.ax, whole.clock);
        AccessibilityTreeDiffer mergeDiffer, wholeDiffer;
        auto first = mergeSnap.capture(app(), std::nullopt, true, true);
        auto firstWhole = wholeSnap.capture(app(), std::nullopt, true, true);
        ASSERT_TRUE(first.accessibilityCoverage->isComplete);
        mergeDiffer.context(first.accessibilityTree, "scope", first.accessibilityCoverage);
        wholeDiffer.context(firstWhole.accessibilityTree, "scope", firstWhole.accessibilityCoverage);

        c.change(merged);
        c.change(whole);
        const int before = merged.otherReads();
        const int areaBefore = merged.area->readCount("AXRole");
        auto after = mergeSnap.capture(app(), std::nullopt, true, true, TreeRead::focusedChange);
        EXPECT_TRUE(mergeSnap.lastTreeWasMerged());
        EXPECT_EQ(merged.otherReads(), before);  // nothing but the focused element was read
        EXPECT_GT(merged.area->readCount("AXRole"), areaBefore);
        auto afterWhole = wholeSnap.capture(app(), std::nullopt, true, true);
        EXPECT_FALSE(wholeSnap.lastTreeWasMerged());

        EXPECT_EQ(after.accessibilityTree, afterWhole.accessibilityTree);
        EXPECT_EQ(after.selectedText, afterWhole.selectedText);
        EXPECT_EQ(after.target, afterWhole.target);
        ASSERT_TRUE(after.accessibilityCoverage);
        EXPECT_TRUE(after.accessibilityCoverage->isComplete);
        EXPECT_EQ(after.accessibilityCoverage->sequence, 0);
        EXPECT_EQ(after.accessibilityCoverage->totalVisitedNodes, afterWhole.accessibilityCoverage->totalVisitedNodes);
        EXPECT_NE(after.accessibilityCoverage->sessionID, first.accessibilityCoverage->sessionID);
        auto m = mergeDiffer.context(after.accessibilityTree, "scope", after.accessibilityCoverage);
        auto w = wholeDiffer.context(afterWhole.accessibilityTree, "scope", afterWhole.accessibilityCoverage);
        ASSERT_TRUE(m && w);
        EXPECT_EQ(m->mode, w->mode);
        EXPECT_EQ(m->text, w->text);
    }
}

// Whatever the kept lines cannot stand for is read whole: the answer is then
// exactly what a whole read gives.
TEST(AccessibilitySnapshotterTest, FocusedChangeFallsBackToAWholeRead) {
    struct Case {
        const char* name;
        std::function<void(EditorDesktop&)> change;
        bool editable = true;  // the setting of the second capture
        bool firstRead = true;
    };
    const std::vector<Case> cases{
        {"focused element gone", [](EditorDesktop& d) { d.area->unset("AXRole"); }},
        {"focus moved to another element",
         [](EditorDesktop& d) {
             auto other = d.window->addChild({{"AXRole", "AXTextField"}, {"AXValue", "x"}});
             d.application->set("AXFocusedUIElement", other->ref());
         }},
        {"child added below the focus", [](EditorDesktop& d) { d.area->addChild({{"AXRole", "AXImage"}}); }},
        {"window title changed", [](EditorDesktop& d) { d.window->set("AXTitle", std::string("*Notes")); }},
        {"another window",
         [](EditorDesktop& d) {
             auto other = FakeAccessibilityElement::make({{"AXRole", "AXWindow"}, {"AXTitle", "Notes"}});
             other->addChild(d.area);
             d.application->set("AXFocusedWindow", other->ref());
         }},
        {"typed-text setting switched", [](EditorDesktop&) {}, false},
        {"no whole read before", [](EditorDesktop&) {}, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EditorDesktop d;
        AccessibilitySnapshotter s(d.ax, d.clock);
        if (c.firstRead) s.capture(app(), std::nullopt, true, true);
        c.change(d);
        auto after = s.capture(app(), std::nullopt, true, c.editable, TreeRead::focusedChange);
        EXPECT_FALSE(s.lastTreeWasMerged());
        AccessibilitySnapshotter fresh(d.ax, d.clock);
        EXPECT_EQ(after.accessibilityTree, fresh.capture(app(), std::nullopt, true, c.editable).accessibilityTree);
    }
}

// Each crossing to the application costs it and us a bus round trip: the
// tree's line of the focused element comes from the read that gave the
// target, whole or merged, and still shows what that read found.
TEST(AccessibilitySnapshotterTest, TheFocusedElementIsReadOncePerCapture) {
    for (const TreeRead read : {TreeRead::whole, TreeRead::focusedChange}) {
        SCOPED_TRACE(read == TreeRead::whole ? "whole" : "merged");
        EditorDesktop d;
        AccessibilitySnapshotter s(d.ax, d.clock);
        const int firstBefore = d.area->readCount("AXValue");
        s.capture(app(), std::nullopt, true, true);
        EXPECT_EQ(d.area->readCount("AXValue") - firstBefore, 1);
        d.area->set("AXValue", std::string("draft and more"));
        const int before = d.area->readCount("AXValue");
        auto after = s.capture(app(), std::nullopt, true, true, read);
        EXPECT_EQ(s.lastTreeWasMerged(), read == TreeRead::focusedChange);
        EXPECT_EQ(d.area->readCount("AXValue") - before, 1);
        ASSERT_TRUE(after.target && after.accessibilityTree);
        EXPECT_EQ(after.target->value, "draft and more");
        EXPECT_NE(after.accessibilityTree->find("draft and more"), std::string::npos);
        EXPECT_EQ(after.accessibilityTree->find("draft\n"), std::string::npos);
    }
    // The pointer over another element makes that the target: the focused
    // element is then read for the tree.
    EditorDesktop d;
    d.application->setHitTestResult(d.texts[3]->ref());
    AccessibilitySnapshotter s(d.ax, d.clock);
    auto captured = s.capture(app(), ScreenPoint{10, 10}, true, true);
    ASSERT_TRUE(captured.target && captured.accessibilityTree);
    EXPECT_EQ(captured.target->title, "line 3");
    EXPECT_NE(captured.accessibilityTree->find("draft"), std::string::npos);
}

// A window that needs more than one chunk is never merged into: a whole read
// of it would write its chunks as they come.
TEST(AccessibilitySnapshotterTest, FocusedChangeNeedsAWindowReadInOneChunk) {
    EditorDesktop d;
    AccessibilitySnapshotter s(d.ax, d.clock, 64);
    for (int i = 0; i < 10; ++i)
        if (s.capture(app(), std::nullopt, true, true).accessibilityCoverage->isComplete) break;
    d.area->set("AXValue", std::string("draft and more"));
    auto after = s.capture(app(), std::nullopt, true, true, TreeRead::focusedChange);
    EXPECT_FALSE(s.lastTreeWasMerged());
    EXPECT_FALSE(after.accessibilityCoverage->isComplete);
}

TEST(AccessibilitySnapshotterTest, TrustCheckPassesThePromptFlag) {
    FakeAccessibility ax;
    ax.setTrusted(false);
    EXPECT_FALSE(SystemPermission::isAccessibilityTrusted(ax));
    EXPECT_FALSE(SystemPermission::isAccessibilityTrusted(ax, true));
    ax.setTrusted(true);
    EXPECT_TRUE(SystemPermission::isAccessibilityTrusted(ax, false));
    EXPECT_EQ(ax.trustChecks(), (std::vector<bool>{false, true, false}));
}

// An editor window with a focused text area, as a key read sees it.
struct KeyDesktop : Desktop {
    Element area = window->addChild({{"AXRole", "AXTextArea"}, {"AXValue", "ab"}, {"AXSelectedText", "b"}});

    KeyDesktop() {
        window->set("AXTitle", std::string("notes.txt - Editor"));
        window->set("AXDocument", std::string("file:///notes.txt"));
        application->set("AXFocusedUIElement", area->ref());
        ax.setApplication(kPid, application);
        ax.trackFocusContext(kPid);
        ax.setKeyboardFocus(KeyboardFocus{kPid, "AXTextArea"});
    }
    // Reads of what only a focus context change can alter.
    int contextReads() const {
        return application->readCount("AXFocusedWindow") + application->readCount("AXFocusedUIElement") +
               window->readCount("AXTitle") + window->readCount("AXDocument") + area->readCount("AXTitle") +
               area->readCount("AXPlaceholderValue") + area->readCount("AXIdentifier");
    }
};

TEST(AccessibilitySnapshotterTest, KeyReadsTakeTheWindowAndElementFromTheLastKeyWhileNothingAroundTheFocusChanged) {
    KeyDesktop d;
    AccessibilitySnapshotter s(d.ax, d.clock);

    auto first = s.captureKey(app(), true);
    EXPECT_FALSE(s.lastKeyWasReused());
    EXPECT_EQ(first.window->title, "notes.txt - Editor");
    EXPECT_EQ(first.window->url, "file:///notes.txt");
    EXPECT_EQ(first.target->role, "AXTextArea");
    EXPECT_EQ(first.target->value, "ab");
    EXPECT_FALSE(first.application->secureInput);
    EXPECT_EQ(first.selectedText, std::nullopt);  // a keyboard event has no use for it
    const int reads = d.contextReads();

    d.area->set("AXValue", std::string("abc"));
    auto second = s.captureKey(app(), true);
    EXPECT_TRUE(s.lastKeyWasReused());
    EXPECT_EQ(d.contextReads(), reads);
    EXPECT_EQ(second.target->value, "abc");  // what the key changed is read again
    auto expected = first;
    expected.target->value = "abc";
    EXPECT_EQ(second, expected);
    EXPECT_EQ(d.area->readCount("AXSelectedText"), 0);
    EXPECT_EQ(d.area->readCount("AXChildren"), 0);

    // Without values the kept element answers without one.
    auto withoutValues = s.captureKey(app(), false);
    EXPECT_EQ(withoutValues.target->value, std::nullopt);
}

TEST(AccessibilitySnapshotterTest, KeyReadsReadEverythingAgainAfterAChangeAroundTheFocus) {
    struct Case {
        const char* name;
        std::function<void(KeyDesktop&)> change;
        std::function<void(const CapturedDesktopContext&)> check;
    };
    const std::vector<Case> cases{
        {"focus moved",
         [](KeyDesktop& d) { d.ax.setKeyboardFocus(KeyboardFocus{kPid, "AXTextArea"}); },
         [](const CapturedDesktopContext& c) { EXPECT_EQ(c.target->value, "ab"); }},
        {"focus lost",
         [](KeyDesktop& d) { d.ax.setKeyboardFocus(std::nullopt); },
         [](const CapturedDesktopContext& c) { EXPECT_EQ(c.target->value, "ab"); }},
        {"window title announced",
         [](KeyDesktop& d) {
             d.window->set("AXTitle", std::string("*notes.txt - Editor"));
             d.ax.changeFocusContext(kPid);
         },
         [](const CapturedDesktopContext& c) { EXPECT_EQ(c.window->title, "*notes.txt - Editor"); }},
        {"password field unannounced",
         [](KeyDesktop& d) {
             d.area->set("AXRole", std::string("AXTextField"));
             d.area->set("AXSubrole", std::string("AXSecureTextField"));
         },
         [](const CapturedDesktopContext& c) {
             EXPECT_TRUE(c.application->secureInput);
             EXPECT_TRUE(c.target->isSecureTextField);
             EXPECT_EQ(c.target->value, std::nullopt);
         }},
        {"element gone",
         [](KeyDesktop& d) { d.area->unset("AXRole"); },
         [](const CapturedDesktopContext& c) { EXPECT_EQ(c.target->role, std::nullopt); }},
        {"other values setting",
         [](KeyDesktop&) {},
         [](const CapturedDesktopContext& c) { EXPECT_EQ(c.target->value, std::nullopt); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        KeyDesktop d;
        AccessibilitySnapshotter s(d.ax, d.clock);
        s.captureKey(app(), true);
        c.change(d);
        const int titleReads = d.window->readCount("AXTitle");
        const bool values = std::string(c.name) != "other values setting";
        auto context = s.captureKey(app(), values);
        EXPECT_FALSE(s.lastKeyWasReused());
        EXPECT_EQ(d.window->readCount("AXTitle"), titleReads + 1);
        c.check(context);
    }
}

// A kept element's role can come from a cache while its process is stopped;
// its value cannot. A key read that reads no value asks the process itself.
TEST(AccessibilitySnapshotterTest, AKeyReadWithoutAValueReusesOnlyWhatAProcessThatAnswersKept) {
    for (const bool silent : {false, true}) {
        SCOPED_TRACE(silent ? "silent" : "answering");
        KeyDesktop d;
        AccessibilitySnapshotter s(d.ax, d.clock);
        s.captureKey(app(), false);
        d.ax.setSilent(kPid, silent);
        s.captureKey(app(), false);
        EXPECT_EQ(s.lastKeyWasReused(), !silent);
        EXPECT_EQ(d.ax.answerChecks(kPid), 1);
        EXPECT_EQ(d.area->readCount("AXValue"), 0);
    }
    KeyDesktop d;  // the value read is the round trip
    AccessibilitySnapshotter s(d.ax, d.clock);
    s.captureKey(app(), true);
    s.captureKey(app(), true);
    EXPECT_TRUE(s.lastKeyWasReused());
    EXPECT_EQ(d.ax.answerChecks(kPid), 0);
}

TEST(AccessibilitySnapshotterTest, KeyReadsKeepNothingWhenTheRevisionCannotBeToldOrTheFocusIsAnotherProcesss) {
    {
        Desktop d;  // no revision answered
        auto area = d.window->addChild({{"AXRole", "AXTextArea"}});
        d.application->set("AXFocusedUIElement", area->ref());
        AccessibilitySnapshotter s(d.ax, d.clock);
        s.captureKey(app(), true);
        s.captureKey(app(), true);
        EXPECT_FALSE(s.lastKeyWasReused());
        EXPECT_EQ(d.window->readCount("AXTitle"), 2);
    }
    {
        Desktop d;  // the focus known only system-wide
        d.ax.trackFocusContext(kPid);
        auto elsewhere = FakeAccessibilityElement::make({{"AXRole", "AXTextField"}});
        d.ax.systemWide()->set("AXFocusedUIElement", elsewhere->ref());
        AccessibilitySnapshotter s(d.ax, d.clock);
        EXPECT_EQ(s.captureKey(app(), true).target->role, "AXTextField");
        s.captureKey(app(), true);
        EXPECT_FALSE(s.lastKeyWasReused());
    }
    {
        Desktop d;
        AccessibilitySnapshotter s(d.ax, d.clock);
        EXPECT_EQ(s.captureKey(ApplicationContext{"Mail", std::nullopt, "org.example.Mail", false}, true),
                  CapturedDesktopContext{});
    }
}

}  // namespace
}  // namespace quenby
