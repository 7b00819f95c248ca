#include "QuenbyApp/window/OpenWebLink.h"

#include "QuenbyApp/shell/AppModel.h"
#include "QuenbyCore/platform/DesktopOpener.h"

namespace quenby::app {

void openWebLink(AppModel& model, DesktopOpener* opener, const std::string& area, const std::string& url) {
    if (!opener || url.rfind("https://", 0) != 0) return;
    model.runJob<bool>(area, "open link", [opener, url](std::stop_token) { return opener->openURL(url); },
                       [](JobOutcome<bool>) {});
}

}  // namespace quenby::app
