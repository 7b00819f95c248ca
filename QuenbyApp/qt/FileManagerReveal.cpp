#include "QuenbyApp/qt/FileManagerReveal.h"

#include <QUrl>

#include <string>

#include "QuenbyPlatform/FreedesktopFileManager.h"

namespace quenby::app {

bool showFileInFileManager(const std::filesystem::path& file) {
    const std::string uri =
        QUrl::fromLocalFile(QString::fromStdString(file.string())).toString(QUrl::FullyEncoded).toStdString();
    return platform::FreedesktopFileManager().showItem(uri);
}

}  // namespace quenby::app
