#include "QuenbyApp/window/views/AmbrelGeneralPage.h"

#include <QScrollArea>
#include <QVBoxLayout>

#include "QuenbyApp/shell/AppModel.h"
#include "QuenbyApp/window/kit/AmbrelKitStyle.h"
#include "QuenbyApp/window/kit/AmbrelPageHeader.h"
#include "QuenbyApp/window/kit/AmbrelSettingsSection.h"
#include "QuenbyApp/window/views/WorkMarkerSettings.h"

namespace quenby::app {

AmbrelGeneralPage::AmbrelGeneralPage(AppModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    setObjectName("generalPage");
    setMinimumWidth(720);
    const QColor secondary = kit::tint(KitTint::secondary, palette());
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    page->addWidget(new kit::AmbrelPageHeader("通用", "设置启动方式、悬浮Ambrel与产品偏好", "gearshape.fill", secondary,
                                              kit::font(12, QFont::Medium), secondary, this));
    auto* scroll = new QScrollArea(this);
    QVBoxLayout* stack = kit::settingsColumn(scroll);
    page->addWidget(scroll, 1);

    auto* assistant = new kit::AmbrelSettingsSection("悬浮Ambrel", QString("保持轻量常驻，并在合适的工作边界给出提醒"),
                                                     "sparkles", secondary, stack->parentWidget());
    assistant->setObjectName("assistantSection");
    if (WorkMarkerController* markers = model_.markers()) {
        markerSettings_ = new WorkMarkerSettings(*markers, assistant);
        assistant->contentLayout()->addWidget(markerSettings_);
    }
    stack->addWidget(assistant);
    stack->addStretch(1);

    observer_ = model_.addChangeObserver([this] {
        if (markerSettings_) markerSettings_->refresh();
    });
}

AmbrelGeneralPage::~AmbrelGeneralPage() {
    model_.removeChangeObserver(observer_);
}

}  // namespace quenby::app
