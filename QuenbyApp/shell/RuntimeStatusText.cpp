#include "QuenbyApp/shell/RuntimeStatusText.h"

namespace quenby::app {

RuntimeStatusText RuntimeStatusText::make(const RuntimeStatusInputs& in) {
    if (!in.runtimeHasExplicitChoice)
        return {"尚未开始", "开启后统一记录和整理工作进展，已有记录与授权保留。"};
    if (!in.runtimeEnabled && in.runtimeIsFinishing)
        return {"正在收尾", "已停止新记录和自动任务，正在保存已发起工作的结果。"};
    if (!in.runtimeEnabled) return {"已暂停", "记录、自动整理和主动提醒已暂停，已有内容保留。"};
    if (in.installationIssue) return {"等待完成安装", "完成安装后恢复记录，运行选择会保留。"};
    if (!in.accessibilityPermissionGranted) return {"等待系统授权", "辅助功能权限待恢复，不会自动重新授权。"};
    if (!in.desktopAvailable) return {"等待电脑可用", "电脑可用后继续，运行选择保持开启。"};
    if (in.privacyRulesUnreadable) return {"隐私规则待恢复", kPrivacyRulesUnreadableDetail};
    if (!in.captureRunning) return {"记录待恢复", "本地记录暂不可用，请查看采集与隐私中的提示。"};
    if (in.modelContentAuthorized && in.selectedModelConnectionIsReady)
        return {"运行中", "正在记录，按已授权的设置整理进展并适时提醒。"};
    if (in.modelContentAuthorized) return {"连接待恢复", "本地记录继续，自动整理等待所选服务与计算额度就绪。"};
    // Waiting for consent would never end: say why, and that the local agents still work.
    if (in.cloudMode && in.cloudServiceMissing)
        return {kCloudServiceMissingLabel, "本地记录继续；云服务尚未配置，可以改用本地 Agent 整理进展。"};
    if (in.cloudMode) return {"等待云端授权", "本地记录继续，云端整理等待账号登录和内容授权。"};
    return {"等待内容授权", "仅在本地记录，尚未允许 Agent 理解观察内容。"};
}

}  // namespace quenby::app
