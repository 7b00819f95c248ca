#pragma once

// Where the user saves the diagnostic package: Qt's own save dialog (the
// desktop's native one would not show the button text), asking before it
// replaces a file. Main thread only.

#include <QString>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

class QFileDialog;

namespace quenby::app {

// Shows the dialog modally over the active window: title "保存Ambrel诊断包",
// button "保存", `proposedName` in the home folder, zip archives only (".zip"
// is appended to a name without it). None when the user cancels.
std::optional<std::filesystem::path> chooseDiagnosticPackageDestination(const std::string& proposedName);

// Runs the configured dialog and answers the chosen path, none when
// cancelled. The default execs the dialog; tests replace it to script the
// user. An empty runner restores the default.
using DiagnosticSaveDialogRunner = std::function<std::optional<QString>(QFileDialog&)>;
void setDiagnosticSaveDialogRunner(DiagnosticSaveDialogRunner runner);

}  // namespace quenby::app
