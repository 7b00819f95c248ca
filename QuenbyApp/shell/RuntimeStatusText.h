#pragma once

// The two texts that explain the master switch everywhere it is shown. Both
// come from one ordered list of conditions, evaluated on every read and never
// stored.

#include <optional>
#include <string>

namespace quenby::app {

struct RuntimeStatusInputs {
    bool runtimeHasExplicitChoice = false;
    bool runtimeEnabled = false;
    bool runtimeIsFinishing = false;
    std::optional<std::string> installationIssue;
    bool accessibilityPermissionGranted = false;
    bool desktopAvailable = false;
    // The saved privacy rules could not be read: nothing is recorded.
    bool privacyRulesUnreadable = false;
    bool captureRunning = false;
    bool modelContentAuthorized = false;
    bool selectedModelConnectionIsReady = false;
    bool cloudMode = false;
    // The cloud account has no service address, so in cloud mode nothing can
    // be authorised until one is configured.
    bool cloudServiceMissing = false;
};

struct RuntimeStatusText {
    // The label of cloud mode without a service address.
    static constexpr const char* kCloudServiceMissingLabel = "云服务未配置";
    // The detail while the saved privacy rules cannot be read; the banner says it too.
    static constexpr const char* kPrivacyRulesUnreadableDetail =
        "隐私规则无法读取，已停止记录。请在“采集与隐私”中重新设置规则，或恢复默认规则。";

    std::string statusLabel;    // a few characters: status menu, capture and home pages
    std::string runtimeDetail;  // one sentence for the same state

    // The first condition that holds decides both texts. Pure; thread-safe.
    static RuntimeStatusText make(const RuntimeStatusInputs& inputs);

    friend bool operator==(const RuntimeStatusText&, const RuntimeStatusText&) = default;
};

}  // namespace quenby::app
