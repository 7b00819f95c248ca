#pragma once

// Qt's own texts (stock buttons, file and colour dialogs, context menus of
// text fields) in Chinese, like every other text of the interface, whatever
// LANG says. Main thread, once, after the application object exists.

class QCoreApplication;

namespace quenby::app {

// Loads Qt's Chinese translations from the system's Qt translation folder and
// makes Chinese the default locale of Qt's formatting. Returns false when the
// translations are not installed; the stock texts then stay in English.
bool installInterfaceTranslations(QCoreApplication& application);

}  // namespace quenby::app
