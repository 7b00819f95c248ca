#pragma once

// Opens an https address in the desktop's browser through the model's desktop
// opener, as one of the model's jobs: xdg-open may wait for the desktop's
// answer, so never on the main thread. Any other address, or a model without
// an opener, does nothing.

#include <string>

namespace quenby {
class DesktopOpener;
}

namespace quenby::app {

class AppModel;

// Main thread; `area` names the job in the model's diagnostics.
void openWebLink(AppModel& model, DesktopOpener* opener, const std::string& area, const std::string& url);

}  // namespace quenby::app
