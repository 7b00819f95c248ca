// The model's version texts and the diagnostic package export.

#include "QuenbyApp/shell/AppModel.h"

namespace quenby::app {

std::string AppModel::appVersion() const { return "开发版"; }

std::string AppModel::appBuildNumber() const { return "—"; }

std::string AppModel::appVersionLabel() const { return "版本 " + appVersion() + "（Build " + appBuildNumber() + "）"; }

std::string AppModel::versionCopyText() const { return "Ambrel " + appVersion() + " (" + appBuildNumber() + ")"; }

void AppModel::exportDiagnostics() {}

}  // namespace quenby::app
