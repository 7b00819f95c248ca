#include "support/FakeAccessibility.h"

#include <algorithm>

namespace quenby::testing {

std::shared_ptr<FakeAccessibilityElement> FakeAccessibilityElement::make(
    std::initializer_list<std::pair<const std::string, std::string>> attributes) {
    auto e = std::make_shared<FakeAccessibilityElement>();
    for (const auto& [k, v] : attributes) e->set(k, v);
    return e;
}

FakeAccessibilityElement& FakeAccessibilityElement::set(const std::string& attribute, AccessibilityValue value) {
    std::lock_guard lock(mutex_);
    attributes_.insert_or_assign(attribute, std::move(value));
    return *this;
}

FakeAccessibilityElement& FakeAccessibilityElement::unset(const std::string& attribute) {
    std::lock_guard lock(mutex_);
    attributes_.erase(attribute);
    return *this;
}

std::shared_ptr<FakeAccessibilityElement> FakeAccessibilityElement::addChild(
    std::shared_ptr<FakeAccessibilityElement> child) {
    FakeAccessibility* owner = nullptr;
    {
        std::lock_guard lock(mutex_);
        owner = owner_;
    }
    if (owner) child->setOwner(owner);
    std::lock_guard lock(mutex_);
    auto it = attributes_.find(std::string_view("AXChildren"));
    if (it == attributes_.end()) it = attributes_.emplace("AXChildren", AccessibilityArray{}).first;
    std::get<AccessibilityArray>(it->second.storage).push_back(AccessibilityValue(child->ref()));
    return child;
}

std::shared_ptr<FakeAccessibilityElement> FakeAccessibilityElement::addChild(
    std::initializer_list<std::pair<const std::string, std::string>> attributes) {
    return addChild(make(attributes));
}

FakeAccessibilityElement& FakeAccessibilityElement::setElements(
    const std::string& attribute, const std::vector<std::shared_ptr<FakeAccessibilityElement>>& elements) {
    AccessibilityArray array;
    for (const auto& e : elements) array.push_back(AccessibilityValue(e->ref()));
    return set(attribute, std::move(array));
}

FakeAccessibilityElement& FakeAccessibilityElement::setHitTestResult(std::optional<AccessibilityElementRef> result) {
    std::lock_guard lock(mutex_);
    hitTestResult_ = std::move(result);
    return *this;
}

namespace {
void collectElements(const AccessibilityValue& value, std::vector<const FakeAccessibilityElement*>& out) {
    if (const auto* e = value.getIf<AccessibilityElementRef>()) {
        if (const auto* fake = dynamic_cast<const FakeAccessibilityElement*>(e->get())) out.push_back(fake);
    } else if (const auto* a = value.getIf<AccessibilityArray>()) {
        for (const auto& member : *a) collectElements(member, out);
    }
}
}  // namespace

void FakeAccessibilityElement::setOwner(FakeAccessibility* owner) const {
    std::vector<const FakeAccessibilityElement*> pending{this};
    std::set<const FakeAccessibilityElement*> seen;
    while (!pending.empty()) {
        const auto* e = pending.back();
        pending.pop_back();
        if (!seen.insert(e).second) continue;
        std::lock_guard lock(e->mutex_);
        e->owner_ = owner;
        for (const auto& [name, value] : e->attributes_) collectElements(value, pending);
    }
}

int FakeAccessibilityElement::readCount(const std::string& attribute) const {
    std::lock_guard lock(mutex_);
    auto it = reads_.find(attribute);
    return it == reads_.end() ? 0 : it->second;
}

std::optional<AccessibilityValue> FakeAccessibilityElement::copyAttributeValue(std::string_view attribute) const {
    std::optional<AccessibilityValue> result;
    FakeAccessibility* owner = nullptr;
    {
        std::lock_guard lock(mutex_);
        reads_[std::string(attribute)] += 1;
        auto it = attributes_.find(attribute);
        if (it != attributes_.end()) result = it->second;
        owner = owner_;
    }
    if (owner) owner->didRead(attribute);
    return result;
}

std::optional<AccessibilityElementRef> FakeAccessibilityElement::elementAtPosition(float x, float y) const {
    std::lock_guard lock(mutex_);
    lastHitTest_ = std::make_pair(x, y);
    return hitTestResult_;
}

std::optional<std::pair<float, float>> FakeAccessibilityElement::lastHitTest() const {
    std::lock_guard lock(mutex_);
    return lastHitTest_;
}

// Observer: registrations are (element identity, name) pairs; callbacks run
// synchronously in post(), standing in for the main thread.
class FakeAccessibilityObserver final : public AccessibilityObserver {
public:
    FakeAccessibilityObserver(FakeAccessibility& owner, int32_t pid, AccessibilityNotificationCallback callback)
        : owner_(owner), pid_(pid), callback_(std::move(callback)) {
        std::lock_guard lock(owner_.mutex_);
        owner_.observers_.push_back(this);
    }
    ~FakeAccessibilityObserver() override {
        std::lock_guard lock(owner_.mutex_);
        auto& v = owner_.observers_;
        v.erase(std::remove(v.begin(), v.end(), this), v.end());
    }
    bool addNotification(const AccessibilityElementRef& element, const std::string& notification) override {
        if (!element) return false;
        registrations_.insert({element.get(), notification});
        return true;
    }
    void removeNotification(const AccessibilityElementRef& element, const std::string& notification) override {
        registrations_.erase({element.get(), notification});
    }
    void attachToMainThread() override { attached_ = true; }
    void detachFromMainThread() override { attached_ = false; }

    FakeAccessibility& owner_;
    int32_t pid_;
    AccessibilityNotificationCallback callback_;
    std::set<std::pair<const AccessibilityElement*, std::string>> registrations_;
    bool attached_ = false;
};

FakeAccessibility::~FakeAccessibility() = default;

void FakeAccessibility::setApplication(int32_t processIdentifier,
                                       std::shared_ptr<FakeAccessibilityElement> application) {
    application->setOwner(this);
    std::lock_guard lock(mutex_);
    applications_[processIdentifier] = std::move(application);
}

void FakeAccessibility::setTrusted(bool trusted) {
    std::lock_guard lock(mutex_);
    trusted_ = trusted;
}

std::vector<bool> FakeAccessibility::trustChecks() const {
    std::lock_guard lock(mutex_);
    return trustChecks_;
}

void FakeAccessibility::runReadingThread() { readingThread_ = std::make_unique<SerialQueue>("fake-reading"); }

std::thread::id FakeAccessibility::readingThreadId() {
    return readingThread_->sync([] { return std::this_thread::get_id(); });
}

bool FakeAccessibility::postToReadingThread(std::function<void()>& task) const {
    if (!readingThread_) return false;
    readingThread_->async(std::move(task));
    return true;
}

void FakeAccessibility::readTogether(const std::function<void()>& reads) const {
    // Nesting is per thread: a worker's crossing and the main thread's are two.
    static thread_local int depth = 0;
    if (depth++ == 0) ++crossings_;
    struct Leave {
        ~Leave() { --depth; }
    } leave;
    reads();
}

void FakeAccessibility::advanceClockOnRead(ManualClock* clock, const std::string& attribute, double seconds) {
    std::vector<std::shared_ptr<FakeAccessibilityElement>> apps;
    {
        std::lock_guard lock(mutex_);
        for (auto& [pid, app] : applications_) apps.push_back(app);
    }
    for (auto& app : apps) app->setOwner(this);  // trees may have grown since setApplication
    std::lock_guard lock(mutex_);
    clock_ = clock;
    clockAttribute_ = attribute;
    clockSeconds_ = seconds;
}

void FakeAccessibility::setReadHook(std::function<void(std::string_view)> hook) {
    std::vector<std::shared_ptr<FakeAccessibilityElement>> apps;
    {
        std::lock_guard lock(mutex_);
        for (auto& [pid, app] : applications_) apps.push_back(app);
    }
    for (auto& app : apps) app->setOwner(this);
    std::lock_guard lock(mutex_);
    readHook_ = std::move(hook);
}

void FakeAccessibility::didRead(std::string_view attribute) const {
    ManualClock* clock = nullptr;
    double seconds = 0;
    std::function<void(std::string_view)> hook;
    {
        std::lock_guard lock(mutex_);
        if (clock_ && attribute == clockAttribute_) {
            clock = clock_;
            seconds = clockSeconds_;
        }
        hook = readHook_;
    }
    if (clock && seconds > 0) clock->advance(seconds);
    if (hook) hook(attribute);
}

int FakeAccessibility::post(int32_t processIdentifier, const AccessibilityElementRef& element,
                            const std::string& notification) {
    announce(processIdentifier);
    std::vector<FakeAccessibilityObserver*> targets;
    {
        std::lock_guard lock(mutex_);
        for (auto* o : observers_)
            if (o->pid_ == processIdentifier && o->attached_ &&
                o->registrations_.count({element.get(), notification}))
                targets.push_back(o);
    }
    int delivered = 0;
    for (auto* o : targets) {
        auto callback = o->callback_;  // the callback may destroy its observer
        callback(element, notification);
        ++delivered;
    }
    return delivered;
}

void FakeAccessibility::countEvents(int32_t processIdentifier) {
    std::lock_guard lock(mutex_);
    eventCounts_.try_emplace(processIdentifier, 0);
}

void FakeAccessibility::announce(int32_t processIdentifier) {
    announceFocusedChange(processIdentifier);
    std::lock_guard lock(mutex_);
    ++windowChanges_[processIdentifier];
}

void FakeAccessibility::announceFocusedChange(int32_t processIdentifier) {
    std::lock_guard lock(mutex_);
    if (auto it = eventCounts_.find(processIdentifier); it != eventCounts_.end()) ++it->second;
}

std::optional<uint64_t> FakeAccessibility::windowRevision(int32_t processIdentifier) const {
    std::lock_guard lock(mutex_);
    if (!eventCounts_.contains(processIdentifier)) return std::nullopt;
    const auto it = windowChanges_.find(processIdentifier);
    return focusGeneration_ + (it == windowChanges_.end() ? 0 : it->second);
}

std::optional<uint64_t> FakeAccessibility::eventCount(int32_t processIdentifier) const {
    std::lock_guard lock(mutex_);
    auto it = eventCounts_.find(processIdentifier);
    if (it == eventCounts_.end()) return std::nullopt;
    return it->second;
}

void FakeAccessibility::trackFocusContext(int32_t processIdentifier) {
    std::lock_guard lock(mutex_);
    focusContextChanges_.try_emplace(processIdentifier, 0);
}

void FakeAccessibility::changeFocusContext(int32_t processIdentifier) {
    std::lock_guard lock(mutex_);
    if (auto it = focusContextChanges_.find(processIdentifier); it != focusContextChanges_.end()) ++it->second;
}

std::optional<uint64_t> FakeAccessibility::focusContextRevision(int32_t processIdentifier) const {
    std::lock_guard lock(mutex_);
    auto it = focusContextChanges_.find(processIdentifier);
    if (it == focusContextChanges_.end()) return std::nullopt;
    return focusGeneration_ + it->second;
}

void FakeAccessibility::setSilent(int32_t processIdentifier, bool silent) {
    std::lock_guard lock(mutex_);
    if (silent) {
        silent_.insert(processIdentifier);
    } else {
        silent_.erase(processIdentifier);
    }
}

int FakeAccessibility::answerChecks(int32_t processIdentifier) const {
    std::lock_guard lock(mutex_);
    auto it = answerChecks_.find(processIdentifier);
    return it == answerChecks_.end() ? 0 : it->second;
}

bool FakeAccessibility::answersNow(int32_t processIdentifier) const {
    std::lock_guard lock(mutex_);
    ++answerChecks_[processIdentifier];
    return !silent_.contains(processIdentifier);
}

std::set<std::pair<const AccessibilityElement*, std::string>> FakeAccessibility::registrations(
    int32_t processIdentifier) const {
    std::lock_guard lock(mutex_);
    std::set<std::pair<const AccessibilityElement*, std::string>> all;
    for (auto* o : observers_)
        if (o->pid_ == processIdentifier) all.insert(o->registrations_.begin(), o->registrations_.end());
    return all;
}

int FakeAccessibility::liveObserverCount() const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(observers_.size());
}

void FakeAccessibility::setKeyboardFocus(std::optional<KeyboardFocus> focus) {
    std::lock_guard lock(mutex_);
    ++focusGeneration_;
    if (focus) focus->generation = focusGeneration_;
    keyboardFocus_ = std::move(focus);
}

void FakeAccessibility::renameFocusWindow(const std::string& title) {
    std::lock_guard lock(mutex_);
    if (keyboardFocus_) keyboardFocus_->windowTitle = title;
}

void FakeAccessibility::afterNextFocusRead(std::function<void()> change) {
    std::lock_guard lock(mutex_);
    afterNextFocusRead_ = std::move(change);
}

std::optional<KeyboardFocus> FakeAccessibility::keyboardFocusAt(Timestamp) const {
    std::optional<KeyboardFocus> focus;
    std::function<void()> change;
    {
        std::lock_guard lock(mutex_);
        focus = keyboardFocus_;
        change = std::exchange(afterNextFocusRead_, nullptr);
    }
    if (change) change();
    return focus;
}

bool FakeAccessibility::isProcessTrusted(bool prompt) const {
    std::lock_guard lock(mutex_);
    trustChecks_.push_back(prompt);
    return trusted_;
}

AccessibilityElementRef FakeAccessibility::applicationElement(int32_t processIdentifier) const {
    std::lock_guard lock(mutex_);
    auto it = applications_.find(processIdentifier);
    if (it != applications_.end()) return it->second->ref();
    // A process without a tree: an element whose every call fails.
    auto& dead = deadApplications_[processIdentifier];
    if (!dead) dead = std::make_shared<FakeAccessibilityElement>();
    return dead->ref();
}

std::unique_ptr<AccessibilityObserver> FakeAccessibility::createObserver(int32_t processIdentifier,
                                                                         AccessibilityNotificationCallback callback) {
    {
        std::lock_guard lock(mutex_);
        if (!trusted_ || !applications_.count(processIdentifier)) return nullptr;
        ++createdObservers_;
    }
    return std::make_unique<FakeAccessibilityObserver>(*this, processIdentifier, std::move(callback));
}

}  // namespace quenby::testing
