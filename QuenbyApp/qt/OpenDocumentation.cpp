#include "QuenbyApp/qt/OpenDocumentation.h"

#include <QDesktopServices>
#include <QUrl>

#include "QuenbyApp/shell/AppModel.h"

namespace quenby::app {

void openDocumentation(AppModel& model, const QUrl& url) {
    if (url.scheme() != "https" && url.scheme() != "http") return;
    if (QDesktopServices::openUrl(url))
        model.reportActionSuccess("openDocumentation");
    else
        model.reportActionFailure("openDocumentation", "无法打开说明页面：没有找到可用的浏览器。");
}

}  // namespace quenby::app
