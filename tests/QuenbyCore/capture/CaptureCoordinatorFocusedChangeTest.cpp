#include <gtest/gtest.h>

#include "CaptureCoordinatorTestSupport.h"

// Typing into a large window: a text change of the focused element reads that
// element only and writes what a whole read of the window would write; the
// privacy rules hold for such reads as for whole ones; whatever the kept
// window cannot stand for is read whole.

namespace quenby {
namespace {

using quenby::testing::CoordinatorFixture;
using quenby::testing::FakeAccessibilityElement;
using Element = std::shared_ptr<FakeAccessibilityElement>;

struct LargeEditor {
    CoordinatorFixture f;
    std::vector<Element> labels;
    Element area;

    explicit LargeEditor(const char* role = "AXTextArea") {
        for (int i = 0; i < 200; ++i)
            labels.push_back(
                f.editorWindow->addChild({{"AXRole", "AXStaticText"}, {"AXTitle", "label " + std::to_string(i)}}));
        area = f.editorWindow->addChild({{"AXRole", role}, {"AXValue", "Dear team"}});
        f.editorApp->set("AXFocusedUIElement", area->ref());
    }
    // Reads of anything in the window but the text area.
    int otherReads() const {
        int n = f.editorWindow->readCount("AXChildren");
        for (const auto& label : labels) n += label->readCount("AXRole") + label->readCount("AXTitle");
        return n;
    }
    // Starts capture and lets the activation and its settling capture pass.
    void start() {
        f.coordinator->start();
        f.settle();
        f.step(2);
    }
    void type(const std::string& value) {
        area->set("AXValue", value);
        f.ax.post(4242, area->ref(), "AXValueChanged");
    }
};

TEST(CaptureCoordinatorFocusedChangeTest, TextChangeReadsOnlyTheFocusedElementAndWritesItsDiff) {
    LargeEditor e;
    e.start();
    ASSERT_EQ(e.f.kinds(), (std::vector<std::string>{"application.activated"}));
    const int before = e.otherReads();
    e.type("Dear team, the report");
    e.f.step(0.9);

    EXPECT_EQ(e.otherReads(), before);
    auto events = e.f.events();
    ASSERT_EQ(events.size(), 2u);
    const auto& changed = events[1];
    EXPECT_EQ(rawValue(changed.kind), std::string("accessibility.changed"));
    EXPECT_EQ(changed.diagnostic, "AX trigger: value_settled; source: AXValueChanged");
    EXPECT_EQ(changed.window->title, "Notes");
    ASSERT_TRUE(changed.accessibility);
    EXPECT_EQ(changed.accessibility->mode, AccessibilityTreeMode::diff);
    EXPECT_EQ(changed.accessibility->text,
              "- role=\"AXTextArea\" value=\"Dear team\"\n+ role=\"AXTextArea\" value=\"Dear team, the report\"");
    ASSERT_TRUE(changed.accessibility->coverage);
    EXPECT_TRUE(changed.accessibility->coverage->isComplete);
    EXPECT_EQ(changed.accessibility->coverage->totalVisitedNodes, 203);  // window, first line, labels, area

    // A caret move alone brings nothing new and writes nothing.
    e.f.ax.post(4242, e.area->ref(), "AXValueChanged");
    e.f.step(0.9);
    EXPECT_EQ(e.f.events().size(), 2u);
    EXPECT_EQ(e.otherReads(), before);

    // The heartbeat still reads all of the window, and finds the change
    // elsewhere that no focused read could see.
    e.labels[7]->set("AXTitle", std::string("label seven"));
    e.f.step(3);
    EXPECT_GT(e.otherReads(), before);
    events = e.f.events();
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[2].accessibility->text,
              "- role=\"AXStaticText\" title=\"label 7\"\n+ role=\"AXStaticText\" title=\"label seven\"");
    EXPECT_EQ(events[2].diagnostic, "AX trigger: active_heartbeat; source: adaptive heartbeat");
}

// Keys a little apart: the settling time counts from the latest change, so
// nothing is read while the keys come, and once after the last one, whole.
TEST(CaptureCoordinatorFocusedChangeTest, BurstOfChangesIsCapturedOnceAfterTheLast) {
    LargeEditor e;
    e.start();
    const int valueReads = e.area->readCount("AXValue");
    std::string text = "Dear team";
    for (char key : std::string("abcde")) {
        text += key;
        e.type(text);
        e.f.step(0.15);
    }
    // The first key's settling time (0.8 s) has passed, the last one's has not.
    e.f.step(0.1);
    EXPECT_EQ(e.area->readCount("AXValue"), valueReads);
    EXPECT_EQ(e.f.kinds(), (std::vector<std::string>{"application.activated"}));

    // Then the whole burst is one change (written by the settled capture or
    // by a heartbeat that came first; the other finds nothing new).
    e.f.step(0.6);
    auto events = e.f.events();
    ASSERT_EQ(events.size(), 2u);
    ASSERT_TRUE(events[1].accessibility);
    EXPECT_EQ(events[1].accessibility->text,
              "- role=\"AXTextArea\" value=\"Dear team\"\n+ role=\"AXTextArea\" value=\"Dear teamabcde\"");
    const int afterCapture = e.area->readCount("AXValue");
    EXPECT_GT(afterCapture, valueReads);
    e.f.step(0.9);
    EXPECT_EQ(e.f.events().size(), 2u);
}

TEST(CaptureCoordinatorFocusedChangeTest, PasswordFieldChangeWritesNothingAndIsNeverRead) {
    LargeEditor e;
    auto password = e.f.editorWindow->addChild({{"AXRole", "AXSecureTextField"}, {"AXValue", "hunter2"}});
    e.start();
    const size_t written = e.f.events().size();
    // The focus moves into the password field; typing there announces changes.
    e.f.editorApp->set("AXFocusedUIElement", password->ref());
    e.f.ax.post(4242, e.area->ref(), "AXFocusedUIElementChanged");
    e.f.step(1);
    for (const char* typed : {"hunter23", "hunter234"}) {
        password->set("AXValue", std::string(typed));
        e.f.ax.post(4242, password->ref(), "AXValueChanged");
        e.f.step(0.9);
    }
    EXPECT_EQ(e.f.events().size(), written);
    EXPECT_EQ(password->readCount("AXValue"), 0);
}

TEST(CaptureCoordinatorFocusedChangeTest, PrivateWindowChangeWritesNothing) {
    LargeEditor e;
    e.f.workspace.setFrontmost(RunningApplication{"Firefox", 4242, std::string("firefox")});
    e.f.editorWindow->set("AXTitle", std::string("Mozilla Firefox Private Browsing"));
    e.start();
    e.type("Dear team, secret plans");
    e.f.step(0.9);
    e.type("Dear team, secret plans again");
    e.f.step(0.9);
    EXPECT_TRUE(e.f.events().empty());
}

TEST(CaptureCoordinatorFocusedChangeTest, ChangeOfAnElementThatDisappearedReadsTheWholeWindow) {
    LargeEditor e;
    e.start();
    const int before = e.otherReads();
    // The text area is closed and the focus falls back on the window; its last
    // change is announced late.
    e.f.editorWindow->set("AXChildren", AccessibilityArray{});
    e.f.editorWindow->addChild(e.f.editorText);
    for (const auto& label : e.labels) e.f.editorWindow->addChild(label);
    e.f.editorApp->set("AXFocusedUIElement", e.f.editorWindow->ref());
    e.f.ax.post(4242, e.area->ref(), "AXValueChanged");
    e.f.step(0.9);

    EXPECT_GT(e.otherReads(), before);
    auto events = e.f.events();
    ASSERT_EQ(events.size(), 2u);
    ASSERT_TRUE(events[1].accessibility);
    EXPECT_EQ(events[1].accessibility->mode, AccessibilityTreeMode::diff);
    EXPECT_EQ(events[1].accessibility->text, "- role=\"AXTextArea\" value=\"Dear team\"");
}

}  // namespace
}  // namespace quenby
