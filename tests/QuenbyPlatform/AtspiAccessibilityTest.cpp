#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>

#include <chrono>
#include <filesystem>
#include <functional>
#include <sstream>
#include <thread>
#include <unistd.h>

#include <systemd/sd-bus.h>

#include "AtspiTestWindow.h"
#include "QuenbyCore/foundation/Clock.h"
#include "QuenbyPlatform/AtspiAccessibility.h"
#include "QuenbyPlatform/AtspiRoleTable.h"
#include "QuenbyPlatform/atspi/AccessibilityBusStatus.h"
#include "QuenbyPlatform/atspi/AtspiElement.h"
#include "QuenbyPlatform/atspi/AtspiThread.h"

using namespace quenby;
using namespace quenby::platform;
using namespace quenby::testing::atspi;
using quenby::testing::eventually;
using quenby::testing::xdotool;

TEST_F(AtspiAccessibilityTest, ReadsTheWindowTreeWithoutThePassword) {
    auto window = elementAttribute(application_, "AXFocusedWindow");
    ASSERT_TRUE(window);
    EXPECT_EQ(text(*window, "AXRole"), "AXWindow");
    EXPECT_EQ(text(*window, "AXTitle"), title_);

    const auto all = tree();
    auto entry = findFirst(all, "AXTextField", std::nullopt);
    ASSERT_TRUE(entry);
    EXPECT_EQ(text(*entry, "AXValue"), "hello entry");
    EXPECT_EQ(text(*entry, "AXPlaceholderValue"), "Search notes");

    auto password = findFirst(all, "AXTextField", "AXSecureTextField");
    ASSERT_TRUE(password);
    EXPECT_FALSE((*password)->copyAttributeValue("AXValue"));
    EXPECT_FALSE((*password)->copyAttributeValue("AXSelectedText"));
    for (const auto& element : all)
        for (const char* attribute : {"AXValue", "AXTitle", "AXDescription", "AXSelectedText"})
            EXPECT_EQ(text(element, attribute).value_or("").find("hunter2"), std::string::npos) << attribute;

    auto area = findFirst(all, "AXTextArea", std::nullopt);
    ASSERT_TRUE(area);
    EXPECT_EQ(text(*area, "AXValue"), "first line\nsecond line");

    auto button = findFirst(all, "AXButton", std::nullopt);
    ASSERT_TRUE(button);
    EXPECT_EQ(text(*button, "AXTitle"), "Send report");
    EXPECT_FALSE((*button)->copyAttributeValue("AXPlaceholderValue"));

    // The entry has the focus the window gave it at start.
    ASSERT_TRUE(eventually([&] {
        auto focused = elementAttribute(application_, "AXFocusedUIElement");
        return focused && *focused == *entry;
    }));
    // The desktop's focus is whichever window is active: make it ours.
    EXPECT_TRUE(eventually([&] {
        activate();
        auto systemFocus = elementAttribute(accessibility_->systemWideElement(), "AXFocusedUIElement");
        return systemFocus && *systemFocus == *entry;
    }));
}

// Reads run together cross to the AT-SPI thread once, and answer as the
// same reads made one by one.
TEST_F(AtspiAccessibilityTest, ReadsRunTogetherAnswerAsReadsApart) {
    const auto attributes = {"AXRole", "AXSubrole", "AXTitle", "AXValue", "AXPlaceholderValue"};
    auto read = [&] {
        std::vector<std::string> lines;
        std::vector<AccessibilityElementRef> all;
        collect(application_, all);
        for (const auto& element : all) {
            std::string line;
            for (const char* attribute : attributes) line += text(element, attribute).value_or("-") + "|";
            lines.push_back(line);
        }
        return lines;
    };
    const auto apart = read();
    std::vector<std::string> together;
    std::thread::id ranOn;
    accessibility_->readTogether([&] {
        ranOn = std::this_thread::get_id();
        together = read();
    });
    EXPECT_NE(ranOn, std::this_thread::get_id());
    ASSERT_GT(apart.size(), 5u);
    EXPECT_EQ(together, apart);
}

// Roles, names, states and children come from libatspi's cache, kept current
// from the bus's change signals: a traversal of an unchanged window costs no
// round trip for them, so they answer even while the application cannot.
TEST_F(AtspiAccessibilityTest, AStoppedApplicationsTreeStillAnswersFromTheCache) {
    auto describe = [&] {
        std::vector<std::string> lines;
        for (const auto& element : tree())
            lines.push_back(text(element, "AXRole").value_or("?") + "/" + text(element, "AXSubrole").value_or("") +
                            "/" + text(element, "AXTitle").value_or(""));
        return lines;
    };
    const auto before = describe();
    ASSERT_GT(before.size(), 5u);

    struct Stopped {
        pid_t pid;
        explicit Stopped(pid_t p) : pid(p) { ::kill(pid, SIGSTOP); }
        ~Stopped() { ::kill(pid, SIGCONT); }
    } stopped(pid());
    EXPECT_EQ(describe(), before);
}

// Elements let go of on any thread wait to be released together on the
// AT-SPI thread: every one of them is, also when many go at once, and a
// second batch after the first.
TEST_F(AtspiAccessibilityTest, ElementsLetGoOfAreAllReleased) {
    namespace atspi = quenby::platform::atspi;
    using atspi::AtspiThread;
    AtspiAccessible* desktop = AtspiThread::shared().call([] { return atspi_get_desktop(0); });
    ASSERT_NE(desktop, nullptr);
    auto references = [desktop] { return static_cast<guint>(g_atomic_int_get(&G_OBJECT(desktop)->ref_count)); };
    const guint before = references();
    for (int round = 0; round < 2; ++round) {
        {
            std::vector<AccessibilityElementRef> held;
            for (int i = 0; i < 50; ++i)
                held.push_back(atspi::AtspiElement::wrap(
                    atspi::GRef<AtspiAccessible>(static_cast<AtspiAccessible*>(g_object_ref(desktop)))));
            EXPECT_EQ(references(), before + 50);
        }
        EXPECT_TRUE(eventually([&] { return references() == before; }, 5)) << "round " << round;
    }
    AtspiThread::shared().post([desktop] { g_object_unref(desktop); });
}

// This program's own labels rename themselves (the home page's minute) while
// another application is in front: such a change counts as one around this
// process's focus without asking the label's role, a call that this
// program's own main thread would have to answer.
TEST_F(AtspiAccessibilityTest, OwnNameChangesCountWithoutCallingBack) {
    namespace atspi = quenby::platform::atspi;
    // Another process observed: name changes of every process are listened to.
    auto observer = accessibility_->createObserver(pid(), [](auto&, auto&) {});
    ASSERT_TRUE(observer);
    const std::string address =
        atspi::AtspiThread::shared().call([] { return atspi::AccessibilityBusStatus::shared().address(); });
    ASSERT_FALSE(address.empty());
    sd_bus* raw = nullptr;
    ASSERT_GE(sd_bus_new(&raw), 0);
    std::unique_ptr<sd_bus, decltype(&sd_bus_flush_close_unref)> bus(raw, &sd_bus_flush_close_unref);
    ASSERT_GE(sd_bus_set_address(raw, address.c_str()), 0);
    ASSERT_GE(sd_bus_set_bus_client(raw, 1), 0);
    ASSERT_GE(sd_bus_start(raw), 0);
    const char* unique = nullptr;
    ASSERT_GE(sd_bus_get_unique_name(raw, &unique), 0);
    int roleCalls = 0;
    auto countRoleCalls = [](sd_bus_message* m, void* calls, sd_bus_error*) {
        if (sd_bus_message_is_method_call(m, "org.a11y.atspi.Accessible", "GetRole")) ++*static_cast<int*>(calls);
        return 0;
    };
    ASSERT_GE(sd_bus_add_filter(raw, nullptr, countRoleCalls, &roleCalls), 0);
    auto rename = [&](const char* name) {
        return sd_bus_emit_signal(raw, "/org/a11y/atspi/accessible/7", "org.a11y.atspi.Event.Object", "PropertyChange",
                                  "siiv(so)", "accessible-name", 0, 0, "s", name, unique,
                                  "/org/a11y/atspi/accessible/root") >= 0;
    };
    // Runs this connection (unknown calls are answered with an error) until `done`.
    auto serve = [&](const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (!done() && std::chrono::steady_clock::now() < end) {
            while (sd_bus_process(raw, nullptr) > 0) {
            }
            sd_bus_wait(raw, 50'000);
        }
        return done();
    };
    const int32_t self = static_cast<int32_t>(getpid());
    // Heard once, so that this process has counts; the listening may start late.
    ASSERT_TRUE(serve([&] {
        if (accessibility_->windowRevision(self)) return true;
        rename("截至 18:00");
        return false;
    })) << "no name change of this process was heard";
    const auto around = accessibility_->focusContextRevision(self);
    const auto window = accessibility_->windowRevision(self);
    ASSERT_TRUE(around && window);
    ASSERT_TRUE(rename("截至 18:01"));
    ASSERT_TRUE(serve([&] { return accessibility_->windowRevision(self) != window; }));
    EXPECT_GT(accessibility_->focusContextRevision(self), around);
    serve([] { return false; }, std::chrono::seconds(1));  // a call back, if any, has arrived by now
    EXPECT_EQ(roleCalls, 0);
}

TEST_F(AtspiAccessibilityTest, HitTestFindsTheButtonAsTheSameElement) {
    auto hit = application_->elementAtPosition(static_cast<float>(buttonCentre_.x), static_cast<float>(buttonCentre_.y));
    ASSERT_TRUE(hit);
    EXPECT_EQ(text(*hit, "AXRole"), "AXButton");
    EXPECT_EQ(text(*hit, "AXTitle"), "Send report");
    auto button = findFirst(tree(), "AXButton", std::nullopt);
    ASSERT_TRUE(button);
    EXPECT_EQ(*hit, *button);
    EXPECT_EQ(hit->hash(), button->hash());

    EXPECT_FALSE(application_->elementAtPosition(5000, 5000)) << "outside every window";
}

TEST_F(AtspiAccessibilityTest, TypingRaisesValueChangedForTheWatchedProcess) {
    std::vector<std::pair<AccessibilityElementRef, std::string>> received;
    auto observer = accessibility_->createObserver(
        pid(), [&](const AccessibilityElementRef& element, const std::string& name) { received.push_back({element, name}); });
    ASSERT_TRUE(observer);
    EXPECT_FALSE(accessibility_->createObserver(999999, [](auto&, auto&) {})) << "no such process";

    auto entry = findFirst(tree(), "AXTextField", std::nullopt);
    ASSERT_TRUE(entry);
    EXPECT_TRUE(observer->addNotification(application_, "AXFocusedUIElementChanged"));
    EXPECT_TRUE(observer->addNotification(*entry, "AXValueChanged"));
    EXPECT_FALSE(observer->addNotification(*entry, "AXNoSuchNotification"));
    observer->attachToMainThread();

    auto valueChanged = [&] {
        for (const auto& [element, name] : received)
            if (name == "AXValueChanged" && element == *entry) return true;
        return false;
    };
    // Other tests may take the focus meanwhile: activate, click and type again.
    for (int attempt = 0; attempt < 3 && !valueChanged(); ++attempt) {
        activate();
        xdotool({"mousemove", "--sync", std::to_string(entryCentre_.x), std::to_string(entryCentre_.y), "click", "1"});
        xdotool({"type", "--delay", "30", "xyz"});
        main_.runUntil(valueChanged, 5);
    }
    ASSERT_TRUE(valueChanged());
    EXPECT_NE(text(*entry, "AXValue").value_or("").find("xyz"), std::string::npos);
    // Its events are counted from the first observer on; a process never heard from has no count.
    const auto spoken = accessibility_->eventCount(pid());
    ASSERT_TRUE(spoken);
    EXPECT_GT(*spoken, 0u);
    EXPECT_FALSE(accessibility_->eventCount(999999));
    {
        auto focus = accessibility_->keyboardFocusAt(SystemClock::shared().now());
        ASSERT_TRUE(focus);
        EXPECT_EQ(focus->processIdentifier, pid());
        EXPECT_EQ(focus->role, "AXTextField");
        EXPECT_TRUE(focus->editable && focus->focused && !focus->secure);
        EXPECT_EQ(focus->windowTitle, title_);
    }
    // Typing changes text and values, which do not move what surrounds the
    // focus, nor anything in the window but the focused entry; a focus change
    // moves both.
    const auto around = accessibility_->focusContextRevision(pid());
    const auto window = accessibility_->windowRevision(pid());
    ASSERT_TRUE(around);
    ASSERT_TRUE(window);
    EXPECT_FALSE(accessibility_->focusContextRevision(999999));
    EXPECT_FALSE(accessibility_->windowRevision(999999));
    {
        const auto focusBefore = accessibility_->keyboardFocusAt(SystemClock::shared().now());
        const auto heard = accessibility_->eventCount(pid()).value_or(0);
        xdotool({"type", "--delay", "30", "abc"});
        ASSERT_TRUE(eventually([&] { return accessibility_->eventCount(pid()).value_or(0) > heard; }));
        main_.runUntil([] { return false; }, 0.3);
        const auto focusAfter = accessibility_->keyboardFocusAt(SystemClock::shared().now());
        // Another test's window may have taken the focus meanwhile.
        if (focusBefore && focusAfter && focusBefore->generation == focusAfter->generation) {
            EXPECT_EQ(accessibility_->focusContextRevision(pid()), around);
            EXPECT_EQ(accessibility_->windowRevision(pid()), window);
        }
    }

    // Focus moving to the password entry is reported, and typing there is not text.
    auto focusedPassword = [&] {
        auto focused = elementAttribute(application_, "AXFocusedUIElement");
        return focused && text(*focused, "AXSubrole") == "AXSecureTextField";
    };
    for (int attempt = 0; attempt < 3 && !focusedPassword(); ++attempt) {
        activate();
        xdotool({"mousemove", "--sync", std::to_string(passwordCentre_.x), std::to_string(passwordCentre_.y), "click",
                 "1"});
        eventually(focusedPassword, 5);
    }
    ASSERT_TRUE(focusedPassword());
    EXPECT_TRUE(main_.runUntil(
        [&] {
            for (const auto& [element, name] : received)
                if (name == "AXFocusedUIElementChanged" && text(element, "AXSubrole") == "AXSecureTextField")
                    return true;
            return false;
        },
        5));
    ASSERT_TRUE(eventually([&] {
        auto focus = accessibility_->keyboardFocusAt(SystemClock::shared().now());
        return focus && focus->secure && focus->subrole == "AXSecureTextField";
    })) << "the password entry's focus was not kept";
    EXPECT_NE(accessibility_->focusContextRevision(pid()), around);
    EXPECT_NE(accessibility_->windowRevision(pid()), window);

    // Nothing arrives once detached, even for events already on their way.
    observer->detachFromMainThread();
    received.clear();
    activate();
    xdotool({"mousemove", "--sync", std::to_string(entryCentre_.x), std::to_string(entryCentre_.y), "click", "1"});
    xdotool({"type", "--delay", "30", "q"});
    main_.runUntil([] { return false; }, 1);
    EXPECT_TRUE(received.empty());
    // ... but the application's typing still moves its count.
    EXPECT_TRUE(eventually([&] { return accessibility_->eventCount(pid()).value_or(0) > *spoken; }));
}

namespace {

// Two windows of one process that announce their activation only as window
// events, never as a change of their active state, as a browser engine does.
class AtspiQuietWindowsTest : public AtspiAccessibilityTest {
protected:
    std::vector<std::string> windowOptions() const override {
        return {"--second-window", secondTitle_, "--quiet-activation"};
    }
    // Brings the second window, then the first, to the front, twice, and
    // runs `check` with whether the first one is in front each time.
    void switchBackAndForth(const std::function<void(bool firstInFront)>& check) {
        for (int round = 0; round < 2; ++round) {
            for (const auto& title : {secondTitle_, title_}) {
                SCOPED_TRACE("round " + std::to_string(round) + ", " + title);
                xdotool({"search", "--sync", "--name", "^" + title + "$", "windowactivate", "--sync"});
                check(title == title_);
            }
        }
    }
    const std::string secondTitle_ = "Second window " + std::to_string(getpid());
};

}  // namespace

// The focused window and element of the application are the window in front
// and its element, whichever window of the process came to the front last.
TEST_F(AtspiQuietWindowsTest, TheFocusedWindowFollowsSwitchesBetweenWindowsOfOneProcess) {
    auto focusedWindowTitle = [&] {
        auto window = elementAttribute(application_, "AXFocusedWindow");
        return window ? text(*window, "AXTitle") : std::nullopt;
    };
    // Whether the focused element is the first window's entry (which holds
    // "hello entry"; the second's is empty); nullopt when there is none.
    auto focusIsFirstEntry = [&]() -> std::optional<bool> {
        auto focused = elementAttribute(application_, "AXFocusedUIElement");
        if (!focused) return std::nullopt;
        return text(*focused, "AXValue") == "hello entry";
    };
    switchBackAndForth([&](bool first) {
        const auto& title = first ? title_ : secondTitle_;
        EXPECT_TRUE(eventually([&] { return focusedWindowTitle() == title; }, 5))
            << "the focused window read as " << focusedWindowTitle().value_or("none");
        EXPECT_TRUE(eventually([&] { return focusIsFirstEntry() == first; }, 5))
            << "the focused element is "
            << (!focusIsFirstEntry() ? "none" : *focusIsFirstEntry() ? "the first entry" : "another one");
    });
}

// Where the two windows overlap, a hit test finds the element of the one on
// top: the window in front.
TEST_F(AtspiQuietWindowsTest, AHitTestWhereWindowsOverlapFindsTheWindowInFront) {
    // The second window over the first one's entry.
    xdotool({"search", "--sync", "--name", "^" + secondTitle_ + "$", "windowmove", "--sync", "0", "0"});
    switchBackAndForth([&](bool first) {
        EXPECT_TRUE(eventually(
            [&] {
                auto hit = application_->elementAtPosition(static_cast<float>(entryCentre_.x),
                                                           static_cast<float>(entryCentre_.y));
                return hit && *hit && text(*hit, "AXRole") == "AXTextField" &&
                       (text(*hit, "AXValue") == "hello entry") == first;
            },
            5));
    });
}

// With another application in front, the process has no active window: its
// focused window is the one its focus stayed in, so the two read together
// never pair one window's title with another window's field.
TEST_F(AtspiQuietWindowsTest, BehindAnotherApplicationTheFocusedWindowIsTheOneItsFocusStayedIn) {
    auto heardFocusIn = [&](int32_t process, const std::string& title) {
        return eventually([&] {
            auto focus = accessibility_->keyboardFocusAt(SystemClock::shared().now());
            return focus && focus->processIdentifier == process && focus->windowTitle == title;
        });
    };
    for (const auto& title : {secondTitle_, title_}) {
        SCOPED_TRACE(title);
        xdotool({"search", "--sync", "--name", "^" + title + "$", "windowactivate", "--sync"});
        ASSERT_TRUE(heardFocusIn(pid(), title));

        const std::string otherTitle = "In front " + title;
        auto other = startAnotherWindow(otherTitle);
        ASSERT_TRUE(other->waitForOutput("ready", kWindowStartSeconds)) << notReadyReport(*other);
        xdotool({"search", "--sync", "--name", "^" + otherTitle + "$", "windowactivate", "--sync"});
        ASSERT_TRUE(heardFocusIn(other->pid(), otherTitle));
        // Read a few times: the process hears of its deactivation on its own time.
        for (int read = 0; read < 5; ++read) {
            main_.runUntil([] { return false; }, 0.2);
            std::optional<std::string> windowTitle, value;
            // Read in one go, as a capture reads them.
            accessibility_->readTogether([&] {
                auto window = elementAttribute(application_, "AXFocusedWindow");
                auto focused = elementAttribute(application_, "AXFocusedUIElement");
                if (window) windowTitle = text(*window, "AXTitle");
                if (focused) value = text(*focused, "AXValue");
            });
            EXPECT_EQ(windowTitle, title);
            // The first window's entry holds "hello entry"; the second's is empty.
            EXPECT_EQ(value == "hello entry", title == title_) << value.value_or("no focused element");
        }
        other.reset();
    }
}

// A field read again (as each key reads it) follows its text as it changes,
// down to empty, whichever way the read asks for it.
TEST_F(AtspiAccessibilityTest, AFieldReadAgainFollowsItsTextDownToEmpty) {
    auto entry = findFirst(tree(), "AXTextField", std::nullopt);
    ASSERT_TRUE(entry);
    EXPECT_EQ(text(*entry, "AXValue"), "hello entry");
    EXPECT_EQ(text(*entry, "AXValue"), "hello entry");

    auto typeInto = [&](const std::vector<std::string>& keys, const std::string& typed,
                        const std::optional<std::string>& expected) {
        // Other tests may take the focus meanwhile: activate, click and type again.
        for (int attempt = 0; attempt < 3 && text(*entry, "AXValue") != expected; ++attempt) {
            activate();
            // Not --sync: that waits for a move, and the pointer may already be there.
            xdotool({"mousemove", std::to_string(entryCentre_.x), std::to_string(entryCentre_.y), "click", "1"});
            for (const auto& key : keys) xdotool({"key", key});
            if (!typed.empty()) xdotool({"type", "--delay", "30", typed});
            eventually([&] { return text(*entry, "AXValue") == expected; }, 5);
        }
        EXPECT_EQ(text(*entry, "AXValue"), expected) << typed;
    };
    typeInto({"ctrl+a"}, "a much longer line of text than before", "a much longer line of text than before");
    typeInto({"ctrl+a", "BackSpace"}, "", "");
    typeInto({}, "back", "back");
}

TEST(AtspiRoleTable, MapsRolesToTheNamesCaptureUses) {
    struct Case {
        const char* atspi;
        AtspiRoleFacts facts;
        MappedRole expected;
    } cases[] = {
        {"text", {}, {"AXTextField", std::nullopt}},
        {"entry", {false, true}, {"AXTextField", std::nullopt}},
        {"text", {true, true}, {"AXTextArea", std::nullopt}},
        {"password text", {}, {"AXTextField", "AXSecureTextField"}},
        {"push button", {}, {"AXButton", std::nullopt}},
        {"label", {}, {"AXStaticText", std::nullopt}},
        {"static", {}, {"AXStaticText", std::nullopt}},
        {"terminal", {true, true}, {"AXTextArea", "AXTerminal"}},
        {"document web", {}, {"AXWebArea", std::nullopt}},
        {"frame", {}, {"AXWindow", "AXStandardWindow"}},
        {"dialog", {}, {"AXWindow", "AXDialog"}},
        {"check box", {}, {"AXCheckBox", std::nullopt}},
        {"made up role", {}, {"AXUnknown", std::nullopt}},
    };
    for (const auto& c : cases) EXPECT_EQ(AtspiRoleTable::map(c.atspi, c.facts), c.expected) << c.atspi;
}

TEST(AtspiRoleTable, MapsEventsToNotifications) {
    using V = std::vector<std::string>;
    struct Case {
        const char* type;
        int detail1;
        const char* role;
        V expected;
    } cases[] = {
        {"object:state-changed:focused", 1, "text", {"AXFocusedUIElementChanged"}},
        {"object:state-changed:focused", 0, "text", {}},
        {"object:text-changed:insert", 0, "text", {"AXValueChanged"}},
        {"object:text-changed:delete:system", 0, "text", {"AXValueChanged"}},
        {"object:text-changed-other", 0, "text", {}},
        {"object:text-selection-changed", 0, "text", {"AXSelectedTextChanged"}},
        {"object:property-change:accessible-name", 0, "frame", {"AXTitleChanged"}},
        {"object:children-changed:add", 0, "panel", {"AXCreated", "AXLayoutChanged"}},
        {"object:children-changed:remove", 0, "panel", {"AXLayoutChanged"}},
        {"object:state-changed:showing", 1, "menu", {"AXMenuOpened"}},
        {"object:state-changed:showing", 0, "popup menu", {"AXMenuClosed"}},
        {"object:state-changed:showing", 1, "panel", {}},
        {"object:state-changed:active", 1, "frame", {}},
        {"window:activate", 0, "frame", {"AXFocusedWindowChanged"}},
        {"window:create", 0, "frame", {"AXWindowCreated"}},
        // Every widget's bounds move with each keystroke (a status bar's
        // label): not a change worth a read; what changes inside comes as
        // children, text and names.
        {"object:bounds-changed", 0, "push button", {}},
        {"document:load-complete", 0, "document web", {"AXDocumentChanged"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AtspiRoleTable::notifications(c.type, c.detail1, c.role), c.expected) << c.type << " " << c.role;
}
