#pragma once

// Opens an agent maker's documentation page in the user's browser. Main
// thread only.

class QUrl;

namespace quenby::app {

class AppModel;

// Only http(s) addresses are opened. When no browser can be started the
// page's banner says so; a later success takes that message away.
void openDocumentation(AppModel& model, const QUrl& url);

}  // namespace quenby::app
