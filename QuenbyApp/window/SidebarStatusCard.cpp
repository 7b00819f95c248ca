#include "QuenbyApp/window/SidebarStatusCard.h"

#include "QuenbyApp/shell/RuntimeStatusText.h"

namespace quenby::app {

SidebarStatusCardContent sidebarStatusCard(WorkHomeRuntime runtime, const std::string& statusTitle, bool isEnabled) {
    SidebarStatusCardContent card;
    card.title = "Ambrel" + statusTitle;
    switch (runtime) {
        case WorkHomeRuntime::running: card.tint = KitTint::positive; break;
        case WorkHomeRuntime::connectionIssue: card.tint = KitTint::warning; break;
        case WorkHomeRuntime::pausing:
        case WorkHomeRuntime::paused:
        case WorkHomeRuntime::needsSetup: card.tint = KitTint::secondary; break;
    }
    if (runtime == WorkHomeRuntime::pausing) card.detail = "正在保存已有结果";
    // The title says the cloud is missing; the line says what still works.
    else if (isEnabled && statusTitle == RuntimeStatusText::kCloudServiceMissingLabel)
        card.detail = "本地 Agent 仍可使用";
    else if (isEnabled) card.detail = "记住进展，接上思路";
    else if (runtime == WorkHomeRuntime::needsSetup) card.detail = "从首页开始使用";
    else card.detail = "可以从首页或托盘图标继续";
    return card;
}

}  // namespace quenby::app
