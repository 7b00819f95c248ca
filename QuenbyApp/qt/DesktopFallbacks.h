#pragma once

// What the application uses where this desktop offers nothing: no X server
// (no frontmost application to report) and no accessibility implementation
// (capture cannot start, and says so).

#include <stdexcept>

#include "QuenbyApp/shell/CaptureControl.h"
#include "QuenbyCore/platform/Workspace.h"

namespace quenby::app {

// No X server: nothing is frontmost and nothing activates. Thread-safe.
class NoDesktopWorkspace final : public Workspace {
public:
    std::optional<RunningApplication> frontmostApplication() const override { return std::nullopt; }
    ObserverToken addActivationObserver(ActivationObserver) override { return 1; }
    void removeActivationObserver(ObserverToken) override {}
};

// Capture where no accessibility implementation is available: never trusted,
// never running. Thread-safe.
class CaptureUnavailable final : public CaptureControl {
public:
    bool isAccessibilityTrusted() const { return false; }
    bool loadSettings() override { return true; }
    ObservationSettings settings() const override { return ObservationSettings::safeDefault(); }
    CaptureState state() const override { return CaptureState::stopped; }
    void start(bool) override {
        throw std::runtime_error(
            "当前Ambrel进程尚未获得“辅助功能”权限。请在“采集与隐私”中完成授权；如果刚打开开关，请退出并重新打开Ambrel。");
    }
    void stop() override {}
    void waitForPendingPersistence() override {}
    void stopAndFlush() override {}
    void updateSettings(const ObservationSettings&) override {
        throw std::runtime_error("这台电脑无法启用本地记录，设置没有保存。");
    }
    void clearAllHistory() override { throw std::runtime_error("这台电脑无法启用本地记录，原始记录没有清除。"); }
    void beginSystemPanelInteraction() override {}
    void endSystemPanelInteraction() override {}
    void setOnStateChange(std::function<void(CaptureState)>) override {}
    void setOnError(std::function<void(const std::string&)>) override {}
    void setOnWriteFailureChange(std::function<void(std::optional<CaptureWriteFailure>, const std::string&)>) override {
    }
    void setOnUsageStoreFailure(std::function<void(const std::string&, const std::string&)>) override {}
};

}  // namespace quenby::app
