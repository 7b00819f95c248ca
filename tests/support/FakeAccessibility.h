#pragma once

// An in-memory accessibility tree for tests: elements with attributes and
// children, hit testing, focus, observers whose notifications the test posts,
// a trust switch, and optional clock advance per attribute read (to run the
// traversal's time budget on virtual time). Thread-safe, so a capture worker
// may read it from its own queue.

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "QuenbyCore/foundation/Clock.h"
#include "QuenbyCore/foundation/SerialQueue.h"
#include "QuenbyCore/platform/Accessibility.h"

namespace quenby::testing {

class FakeAccessibility;

class FakeAccessibilityElement final : public AccessibilityElement,
                                       public std::enable_shared_from_this<FakeAccessibilityElement> {
public:
    explicit FakeAccessibilityElement(FakeAccessibility* owner = nullptr) : owner_(owner) {}

    // A detached element with these string attributes ({"AXRole", "AXButton"}, ...).
    static std::shared_ptr<FakeAccessibilityElement> make(
        std::initializer_list<std::pair<const std::string, std::string>> attributes = {});

    FakeAccessibilityElement& set(const std::string& attribute, AccessibilityValue value);
    FakeAccessibilityElement& unset(const std::string& attribute);
    // Appends `child` to "AXChildren" (creating it) and returns the child.
    std::shared_ptr<FakeAccessibilityElement> addChild(std::shared_ptr<FakeAccessibilityElement> child);
    // Appends a new child with these string attributes.
    std::shared_ptr<FakeAccessibilityElement> addChild(
        std::initializer_list<std::pair<const std::string, std::string>> attributes);
    // Sets an element-list attribute ("AXVisibleChildren", ...).
    FakeAccessibilityElement& setElements(const std::string& attribute,
                                          const std::vector<std::shared_ptr<FakeAccessibilityElement>>& elements);
    // The element a hit test on this element answers; nullopt makes it fail.
    FakeAccessibilityElement& setHitTestResult(std::optional<AccessibilityElementRef> result);

    AccessibilityElementRef ref() const { return AccessibilityElementRef(shared_from_this()); }
    // How often `attribute` was read.
    int readCount(const std::string& attribute) const;
    // Attaches this element and every element reachable through its attributes
    // to `owner` (for the clock hook).
    void setOwner(FakeAccessibility* owner) const;

    std::optional<AccessibilityValue> copyAttributeValue(std::string_view attribute) const override;
    std::optional<AccessibilityElementRef> elementAtPosition(float x, float y) const override;
    bool isSameElement(const AccessibilityElement& other) const override { return this == &other; }
    size_t identityHash() const override { return std::hash<const void*>()(this); }

    // The last hit-test position.
    std::optional<std::pair<float, float>> lastHitTest() const;

private:
    mutable std::mutex mutex_;
    mutable FakeAccessibility* owner_;
    std::map<std::string, AccessibilityValue, std::less<>> attributes_;
    mutable std::map<std::string, int, std::less<>> reads_;
    std::optional<AccessibilityElementRef> hitTestResult_;
    mutable std::optional<std::pair<float, float>> lastHitTest_;
};

class FakeAccessibilityObserver;

class FakeAccessibility final : public Accessibility {
public:
    FakeAccessibility() = default;
    ~FakeAccessibility() override;

    // Registers the application element of a process.
    void setApplication(int32_t processIdentifier, std::shared_ptr<FakeAccessibilityElement> application);
    std::shared_ptr<FakeAccessibilityElement> systemWide() const { return systemWide_; }
    void setTrusted(bool trusted);
    // Prompt flags of every trust check, in order.
    std::vector<bool> trustChecks() const;
    // Every attribute read advances `clock` by the given seconds (0 to stop).
    void advanceClockOnRead(ManualClock* clock, const std::string& attribute, double seconds);
    void didRead(std::string_view attribute) const;
    // Runs `hook` after every attribute read, on the reading thread, outside
    // the fake's locks (nullptr to remove). Trees must be attached, as for
    // advanceClockOnRead.
    void setReadHook(std::function<void(std::string_view)> hook);

    // Delivers `notification` about `element` to every attached observer of the
    // process that registered it on that element. Returns the number of deliveries.
    int post(int32_t processIdentifier, const AccessibilityElementRef& element, const std::string& notification);
    // From now on the process's events are counted (each post, each announce);
    // without it eventCount says it cannot tell.
    void countEvents(int32_t processIdentifier);
    // An event of the process that no observer asked for (it only counts).
    // It moves the window revision too; `announceFocusedChange` is a change
    // of the focused element's own text, which does not.
    void announce(int32_t processIdentifier);
    void announceFocusedChange(int32_t processIdentifier);
    // Registrations currently held by the observers of a process.
    std::set<std::pair<const AccessibilityElement*, std::string>> registrations(int32_t processIdentifier) const;
    int liveObserverCount() const;
    int createdObserverCount() const { return createdObservers_; }

    // From now on focusContextRevision answers for the process: the focus
    // generation plus its focus context changes.
    void trackFocusContext(int32_t processIdentifier);
    // A change of what surrounds the process's focus (its window's title, a
    // role, ...), as the platform would announce it.
    void changeFocusContext(int32_t processIdentifier);
    // answersNow says false for the process from now on (true again with false).
    void setSilent(int32_t processIdentifier, bool silent);
    // How often answersNow was asked for the process.
    int answerChecks(int32_t processIdentifier) const;

    // The keyboard focus answered for every key time from now on (nullopt:
    // not known). Each call makes a new focus generation.
    void setKeyboardFocus(std::optional<KeyboardFocus> focus);
    // The focus's window renamed itself: same focus, same generation.
    void renameFocusWindow(const std::string& title);
    // `change` runs once, right after the next keyboardFocusAt answered: a
    // change that lands between a key's focus read and its capture.
    void afterNextFocusRead(std::function<void()> change);

    // Outermost readTogether calls so far: the crossings a platform whose
    // reads run on a thread of their own would make.
    int crossings() const { return crossings_; }

    // From now on postToReadingThread takes work to a thread of its own, as a
    // platform whose reads cross to one does; its id.
    void runReadingThread();
    std::thread::id readingThreadId();

    bool isProcessTrusted(bool prompt) const override;
    void readTogether(const std::function<void()>& reads) const override;
    bool postToReadingThread(std::function<void()>& task) const override;
    std::optional<KeyboardFocus> keyboardFocusAt(Timestamp keyTime) const override;
    AccessibilityElementRef applicationElement(int32_t processIdentifier) const override;
    AccessibilityElementRef systemWideElement() const override { return systemWide_->ref(); }
    std::optional<uint64_t> eventCount(int32_t processIdentifier) const override;
    std::optional<uint64_t> focusContextRevision(int32_t processIdentifier) const override;
    // Answers while the process's events are counted: the focus generation
    // plus its announcements other than focused changes.
    std::optional<uint64_t> windowRevision(int32_t processIdentifier) const override;
    bool answersNow(int32_t processIdentifier) const override;
    std::unique_ptr<AccessibilityObserver> createObserver(int32_t processIdentifier,
                                                          AccessibilityNotificationCallback callback) override;

private:
    friend class FakeAccessibilityObserver;
    mutable std::mutex mutex_;
    std::map<int32_t, std::shared_ptr<FakeAccessibilityElement>> applications_;
    mutable std::map<int32_t, std::shared_ptr<FakeAccessibilityElement>> deadApplications_;
    std::shared_ptr<FakeAccessibilityElement> systemWide_ = std::make_shared<FakeAccessibilityElement>();
    bool trusted_ = true;
    std::optional<KeyboardFocus> keyboardFocus_;
    mutable std::function<void()> afterNextFocusRead_;
    uint64_t focusGeneration_ = 0;
    mutable std::vector<bool> trustChecks_;
    ManualClock* clock_ = nullptr;
    std::string clockAttribute_;
    double clockSeconds_ = 0;
    std::function<void(std::string_view)> readHook_;
    std::vector<FakeAccessibilityObserver*> observers_;
    int createdObservers_ = 0;
    std::map<int32_t, uint64_t> eventCounts_;
    std::map<int32_t, uint64_t> windowChanges_;
    std::map<int32_t, uint64_t> focusContextChanges_;
    std::set<int32_t> silent_;
    mutable std::map<int32_t, int> answerChecks_;
    mutable std::atomic<int> crossings_{0};
    std::unique_ptr<SerialQueue> readingThread_;
};

}  // namespace quenby::testing
