#include <gtest/gtest.h>

#include "CaptureCoordinatorTestSupport.h"

// Which scheduled captures become events: a selection or a window change is
// written even when the tree did not change; captures of an unchanged window
// write nothing, however their traversals were cut.

namespace quenby {
namespace {

using quenby::testing::CoordinatorFixture;
using quenby::testing::FakeAccessibilityElement;
using Strings = std::vector<std::string>;

TEST(CaptureCoordinatorEventKindsTest, KeyboardSelectionInAnUnchangedWindowIsWritten) {
    CoordinatorFixture f;
    f.editorApp->set("AXFocusedUIElement", f.editorText->ref());
    f.coordinator->start();
    f.settle();
    f.step(2);
    // Shift+arrows: only the selection changes, the tree stays as it was.
    f.editorText->set("AXSelectedText", std::string("first"));
    ASSERT_GT(f.ax.post(4242, f.editorText->ref(), "AXSelectedTextChanged"), 0);
    f.step(1);

    auto events = f.events();
    ASSERT_EQ(events.size(), 2u);
    const auto& selection = events[1];
    EXPECT_EQ(rawValue(selection.kind), std::string("selection.changed"));
    ASSERT_TRUE(selection.selection);
    EXPECT_EQ(selection.selection->selectedText, "first");
    EXPECT_EQ(selection.diagnostic, "AX trigger: selection_settled; source: AXSelectedTextChanged");
    ASSERT_TRUE(selection.accessibility);
    EXPECT_EQ(selection.accessibility->mode, AccessibilityTreeMode::partial);
    EXPECT_EQ(selection.accessibility->text, "");

    // Emptied selection in the same unchanged tree: nothing new, nothing written.
    f.editorText->set("AXSelectedText", std::string());
    f.ax.post(4242, f.editorText->ref(), "AXSelectedTextChanged");
    f.step(1);
    EXPECT_EQ(f.events().size(), 2u);
}

TEST(CaptureCoordinatorEventKindsTest, FocusMovingToAnotherWindowOfTheSameTitleIsWritten) {
    CoordinatorFixture f;
    f.coordinator->start();
    f.settle();
    f.step(2);
    // A second window with the same title and the same content takes the focus.
    auto twin = FakeAccessibilityElement::make({{"AXRole", "AXWindow"}, {"AXTitle", "Notes"}});
    twin->addChild({{"AXRole", "AXStaticText"}, {"AXTitle", "first line"}});
    f.editorApp->set("AXFocusedWindow", twin->ref());
    ASSERT_GT(f.ax.post(4242, f.editorApp->ref(), "AXFocusedWindowChanged"), 0);
    f.step(1);

    auto events = f.events();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(rawValue(events[1].kind), std::string("window.changed"));
    EXPECT_EQ(events[1].window->title, "Notes");
    EXPECT_EQ(events[1].diagnostic, "AX trigger: window_settled; source: AXFocusedWindowChanged");
    ASSERT_TRUE(events[1].accessibility);
    EXPECT_EQ(events[1].accessibility->mode, AccessibilityTreeMode::partial);
    EXPECT_EQ(events[1].accessibility->text, "");
}

// Each traversal reads slowly enough to be cut by its time budget several
// times; one group of elements answers only every other time, as a busy
// application does. None of it is a change of the window.
TEST(CaptureCoordinatorEventKindsTest, BudgetCutTraversalsOfAnUnchangedTreeWriteNothing) {
    struct Case {
        const char* name;
        bool flakyGroup;
    };
    for (const Case& c : {Case{"every element answers", false}, Case{"a group answers every other time", true}}) {
        SCOPED_TRACE(c.name);
        CoordinatorFixture f;
        auto group = f.editorWindow->addChild({{"AXRole", "AXGroup"}, {"AXTitle", "menu"}});
        std::vector<std::shared_ptr<FakeAccessibilityElement>> items;
        for (int i = 0; i < 6; ++i)
            items.push_back(group->addChild({{"AXRole", "AXMenuItem"}, {"AXTitle", "item " + std::to_string(i)}}));
        for (int i = 0; i < 6; ++i)
            f.editorWindow->addChild({{"AXRole", "AXStaticText"}, {"AXTitle", "line " + std::to_string(i)}});
        f.ax.advanceClockOnRead(&f.clock, "AXRole", 0.15);  // a chunk holds only a few elements

        f.coordinator->start();
        f.settle();
        f.step(40);  // the first traversal ends, the window is known
        const size_t known = f.events().size();
        ASSERT_GE(known, 2u);  // the activation and the rest of its chunks

        int traversals = 0;
        for (int round = 0; traversals < 3 && round < 40; ++round) {
            const int before = f.editorWindow->readCount("AXChildren");
            if (c.flakyGroup) {
                if (round % 2 == 0) {
                    group->unset("AXRole");  // does not answer: no role, no children
                    group->unset("AXChildren");
                } else {
                    group->set("AXRole", std::string("AXGroup"));
                    group->setElements("AXChildren", items);
                }
            }
            f.step(13);
            if (f.editorWindow->readCount("AXChildren") > before) ++traversals;
        }
        EXPECT_EQ(traversals, 3);
        EXPECT_EQ(f.events().size(), known);
    }
}

TEST(CaptureCoordinatorEventKindsTest, HiddenContentAndObjectReplacementsNeverReachAnEvent) {
    CoordinatorFixture f;
    auto hiddenTab = f.editorWindow->addChild({{"AXRole", "AXGroup"}, {"AXTitle", "New Tab"}});
    hiddenTab->addChild({{"AXRole", "AXLink"}, {"AXTitle", "Top site tile"}});
    hiddenTab->set("AXHidden", AccessibilityNumber{true});
    f.editorWindow->addChild({{"AXRole", "AXStaticText"}, {"AXValue", "see \xEF\xBF\xBC\xEF\xBF\xBC here"}});
    f.coordinator->start();
    f.settle();
    f.step(2);
    auto events = f.events();
    ASSERT_EQ(events.size(), 1u);
    ASSERT_TRUE(events[0].accessibility);
    const std::string& tree = events[0].accessibility->text;
    EXPECT_EQ(tree.find("New Tab"), std::string::npos) << tree;
    EXPECT_EQ(tree.find("Top site tile"), std::string::npos) << tree;
    EXPECT_EQ(tree.find("\xEF\xBF\xBC"), std::string::npos) << tree;
    EXPECT_NE(tree.find("value=\"see  here\""), std::string::npos) << tree;
}

}  // namespace
}  // namespace quenby
