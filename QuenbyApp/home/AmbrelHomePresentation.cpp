#include "QuenbyApp/home/AmbrelHomePresentation.h"

#include "QuenbyApp/period/AmbrelPeriodPresentation.h"

namespace quenby::app {

const char* rawValue(WorkHomeRuntime runtime) {
    switch (runtime) {
        case WorkHomeRuntime::running: return "running";
        case WorkHomeRuntime::pausing: return "pausing";
        case WorkHomeRuntime::paused: return "paused";
        case WorkHomeRuntime::connectionIssue: return "connectionIssue";
        case WorkHomeRuntime::needsSetup: return "needsSetup";
    }
    return "running";
}

AmbrelHomePresentation::AmbrelHomePresentation() = default;
AmbrelHomePresentation::~AmbrelHomePresentation() = default;

uint64_t AmbrelHomePresentation::addChangeObserver(std::function<void()> observer) {
    observers_.emplace_back(nextObserverToken_, std::move(observer));
    return nextObserverToken_++;
}

void AmbrelHomePresentation::removeChangeObserver(uint64_t token) {
    std::erase_if(observers_, [token](const auto& entry) { return entry.first == token; });
}

void AmbrelHomePresentation::notifyChanged() {
    // A copy: an observer may remove itself while being told.
    const auto observers = observers_;
    for (const auto& [token, observer] : observers) observer();
}

std::string AmbrelHomePresentation::statusTitle() const { return runtimeTitle_.value_or(""); }

std::string AmbrelHomePresentation::statusDetail() const {
    if (runtimeDetail_) return *runtimeDetail_;
    switch (runtime_) {
        case WorkHomeRuntime::running: return "安静理解工作，适时给你提醒。";
        case WorkHomeRuntime::pausing: return "正在保存已有记录并停止后台工作。";
        case WorkHomeRuntime::paused: return "记录、自动整理和主动提醒已暂停。";
        case WorkHomeRuntime::connectionIssue: return "本地记录继续保留，事项暂未更新。";
        case WorkHomeRuntime::needsSetup: return "连接 Agent 后，开始理解你的工作。";
    }
    return {};
}

bool AmbrelHomePresentation::isEnabled() const { return runtimeEnabled_.value_or(false); }

void AmbrelHomePresentation::setPeriod(std::unique_ptr<AmbrelPeriodPresentation> period) {
    period_ = std::move(period);
    notifyChanged();
}

void AmbrelHomePresentation::setRuntime(WorkHomeRuntime runtime) {
    runtime_ = runtime;
    notifyChanged();
}

void AmbrelHomePresentation::setRuntimeTitle(std::optional<std::string> title) {
    runtimeTitle_ = std::move(title);
    notifyChanged();
}

void AmbrelHomePresentation::setRuntimeDetail(std::optional<std::string> detail) {
    runtimeDetail_ = std::move(detail);
    notifyChanged();
}

void AmbrelHomePresentation::setRuntimeEnabled(std::optional<bool> enabled) {
    runtimeEnabled_ = enabled;
    notifyChanged();
}

void AmbrelHomePresentation::act(WorkHomeAction action) const {
    if (onAction) onAction(std::move(action));
}

void AmbrelHomePresentation::refresh(RefreshDone done) const {
    if (onRefresh) {
        onRefresh(std::move(done));
    } else if (done) {
        done();
    }
}

void AmbrelHomePresentation::refresh(RefreshCaller caller, RefreshDone done) const {
    if (onRefreshFrom) {
        onRefreshFrom(std::move(caller), std::move(done));
        return;
    }
    refresh([caller = std::move(caller), done = std::move(done)] {
        if (!caller.expired() && done) done();
    });
}

}  // namespace quenby::app
