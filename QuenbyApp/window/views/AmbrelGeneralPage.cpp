#include "QuenbyApp/window/views/AmbrelGeneralPage.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>

#include "QuenbyApp/shell/AppModel.h"
#include "QuenbyApp/window/kit/AmbrelActionButton.h"
#include "QuenbyApp/window/kit/AmbrelKitStyle.h"
#include "QuenbyApp/window/kit/AmbrelPageHeader.h"
#include "QuenbyApp/window/kit/AmbrelSettingsSection.h"
#include "QuenbyApp/window/views/WorkMarkerSettings.h"

namespace quenby::app {

AmbrelGeneralPage::AmbrelGeneralPage(AppModel& model, std::function<void()> showOnboarding, QWidget* parent)
    : QWidget(parent), model_(model) {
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
    if (markerSettings_) stack->addWidget(assistant);
    else delete assistant;

    auto* wizard = new kit::AmbrelSettingsSection("首次启动向导", QString("重新检查权限、Agent 和记忆授权"), "checklist",
                                                  secondary, stack->parentWidget());
    wizard->setObjectName("wizardSection");
    auto* rerunRow = new QHBoxLayout;
    auto* rerun = new kit::AmbrelActionButton("重新运行首次启动向导", kit::AmbrelActionButton::Style::kit, wizard);
    rerun->setObjectName("rerunOnboarding");
    rerun->setSymbol("arrow.clockwise");
    connect(rerun, &QAbstractButton::clicked, this, [showOnboarding = std::move(showOnboarding)] {
        if (showOnboarding) showOnboarding();
    });
    rerunRow->addWidget(rerun);
    rerunRow->addStretch(1);
    wizard->contentLayout()->addLayout(rerunRow);
    stack->addWidget(wizard);
    stack->addStretch(1);

    observer_ = model_.addChangeObserver([this] {
        if (markerSettings_) markerSettings_->refresh();
    });
}

AmbrelGeneralPage::~AmbrelGeneralPage() {
    model_.removeChangeObserver(observer_);
}

}  // namespace quenby::app
