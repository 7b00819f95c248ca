#include "AmbrelKit/radar/WorkRadarAutoCollapse.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace ambrel {

const std::vector<WorkRadarAutoCollapseDelay>& WorkRadarAutoCollapseDelay::options() {
    static const std::vector<WorkRadarAutoCollapseDelay> all = [] {
        std::vector<WorkRadarAutoCollapseDelay> list{never(), fifteenSeconds(), thirtySeconds()};
        for (int minutes = 1; minutes <= 10; ++minutes) list.push_back({minutes * 60});
        for (int seconds : {900, 1200, 1500, 1800}) list.push_back({seconds});
        return list;
    }();
    return all;
}

std::string WorkRadarAutoCollapseDelay::title() const {
    if (rawValue == 0) return "从不";
    const int magnitude = std::abs(rawValue);
    if (magnitude >= 60) {
        if (rawValue % 60 == 0) return std::to_string(rawValue / 60) + " 分钟";
        return std::to_string(rawValue / 60) + " 分 " + std::to_string(std::abs(rawValue % 60)) + " 秒";
    }
    return std::to_string(rawValue) + " 秒";
}

WorkRadarAutoCollapseDelay WorkRadarAutoCollapseDelay::resolved(std::optional<int64_t> seconds) {
    if (!seconds || *seconds < 0) return defaultValue();
    if (*seconds == 0) return never();
    const int64_t clamped = std::clamp<int64_t>(*seconds, minimumSeconds, maximumSeconds);
    WorkRadarAutoCollapseDelay best = options()[1];
    for (const auto& option : options()) {
        if (option.isNever()) continue;
        // Ascending scan; `<=` lets the later (larger) option win a tie.
        if (std::llabs(option.rawValue - clamped) <= std::llabs(best.rawValue - clamped)) best = option;
    }
    return best;
}

double WorkRadarAutoCollapseDelay::sliderPosition() const {
    const auto& all = options();
    const auto found = std::find(all.begin(), all.end(), *this);
    return found == all.end() ? 2 : static_cast<double>(found - all.begin());
}

WorkRadarAutoCollapseDelay WorkRadarAutoCollapseDelay::fromSliderPosition(double position) {
    if (!std::isfinite(position)) return defaultValue();
    const double last = static_cast<double>(options().size() - 1);
    const auto index = static_cast<size_t>(std::round(std::clamp(position, 0.0, last)));
    return options()[index];
}

WorkRadarAutoCollapseDelay WorkRadarAutoCollapseDelay::read(const quenby::Preferences& defaults) {
    const auto stored = defaults.value(defaultsKey);
    if (!stored || !stored->is_number()) return resolved(std::nullopt);
    if (stored->is_number_float()) {
        const double value = stored->get<double>();
        if (!std::isfinite(value)) return resolved(std::nullopt);
        return resolved(static_cast<int64_t>(std::clamp(value, -1e12, 1e12)));
    }
    if (stored->is_number_unsigned()) {
        return resolved(static_cast<int64_t>(std::min<uint64_t>(stored->get<uint64_t>(), INT64_MAX)));
    }
    return resolved(stored->get<int64_t>());
}

void WorkRadarAutoCollapseClock::update(WorkRadarAutoCollapseDelay newDelay, bool canCountDown, double now) {
    if (!delay || *delay != newDelay) {
        delay = newDelay;
        deadline.reset();
    }
    if (canCountDown && !newDelay.isNever()) {
        if (!deadline) deadline = now + newDelay.rawValue;
        return;
    }
    deadline.reset();
}

WorkRadarAutoCollapseMonitor::WorkRadarAutoCollapseMonitor(QWidget* view, quenby::Preferences& defaults,
                                                           quenby::Scheduler& main, std::function<bool()> isEligible,
                                                           std::function<void()> collapse)
    : view_(view), defaults_(defaults), main_(main), isEligible_(std::move(isEligible)), collapse_(std::move(collapse)) {
    // Preferences tell on the writer's thread; the monitor reads on the main one.
    quenby::OwnerGuard::Token alive = alive_;
    observerToken_ = defaults_.addObserver([this, alive, &main](const std::string&) {
        main.post([this, alive] {
            if (quenby::OwnerGuard::alive(alive)) update();
        });
    });
    // Menus and popups anywhere in the process pause the countdown.
    if (qApp) qApp->installEventFilter(this);
    if (view_) view_->window()->installEventFilter(this);
}

WorkRadarAutoCollapseMonitor::~WorkRadarAutoCollapseMonitor() {
    defaults_.removeObserver(observerToken_);
    if (deadlineTask_) main_.cancel(*deadlineTask_);
}

double WorkRadarAutoCollapseMonitor::now() const {
    // The scheduler's own time, which the deadline task's delay is measured against.
    return static_cast<double>(main_.clock().now().microseconds()) / 1e6;
}

bool WorkRadarAutoCollapseMonitor::hasVisibleChildWindow() const {
    if (!view_) return false;
    QWidget* window = view_->window();
    const auto children = window->findChildren<QWidget*>();
    return std::any_of(children.begin(), children.end(),
                       [](const QWidget* child) { return child->isWindow() && child->isVisible(); });
}

void WorkRadarAutoCollapseMonitor::update() {
    const auto delay = WorkRadarAutoCollapseDelay::read(defaults_);
    const bool blocked = !(isEligible_() && sessionAvailable && !delay.isNever());
    tracking_ = !blocked && view_;
    const double current = now();
    const bool canCountDown = view_ && !pointerInside_ && !blocked &&
                              interactions_.empty() && !hasVisibleChildWindow();
    clock_.update(delay, canCountDown, current);
    if (clock_.deadline == scheduledDeadline_) return;
    cancelDeadline();
    if (!clock_.deadline) return;
    scheduledDeadline_ = clock_.deadline;
    const uint64_t generation = generation_;
    quenby::OwnerGuard::Token alive = alive_;
    deadlineTask_ = main_.postAfter(
        std::max(0.0, *clock_.deadline - current),
        [this, alive, generation] {
            if (quenby::OwnerGuard::alive(alive)) deadlineReached(generation);
        });
}

void WorkRadarAutoCollapseMonitor::deadlineReached(uint64_t generation) {
    deadlineTask_.reset();
    if (generation != generation_) return;
    update();
    if (generation != generation_ || !clock_.deadline || *clock_.deadline > now()) return;
    cancelDeadline();
    // A fold the panel did not carry out must not fire again at once on every turn:
    // the next chance starts a full delay.
    clock_.deadline.reset();
    if (collapse_) collapse_();
}

void WorkRadarAutoCollapseMonitor::cancelDeadline() {
    if (deadlineTask_) main_.cancel(*deadlineTask_);
    deadlineTask_.reset();
    scheduledDeadline_.reset();
    ++generation_;
}

bool WorkRadarAutoCollapseMonitor::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    // Every event of the application passes here: the type is the cheap test.
    if ((type == QEvent::Enter || type == QEvent::Leave) && view_ && watched == view_->window()) {
        pointerInside_ = type == QEvent::Enter;
        if (tracking_) update();
        return false;
    }
    if (type != QEvent::Show && type != QEvent::Hide) return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || !widget->isWindow() || widget->windowType() != Qt::Popup) return false;
    if (type == QEvent::Show) {
        interactions_.insert(widget);
    } else {
        interactions_.erase(widget);
    }
    update();
    return false;
}

}  // namespace ambrel
