#include "QuenbyApp/window/views/CloudAccountView.h"

#include <QScrollArea>
#include <QShowEvent>
#include <QVBoxLayout>

#include "QuenbyApp/window/kit/AmbrelKitStyle.h"
#include "QuenbyApp/window/kit/AmbrelPageHeader.h"
#include "QuenbyApp/window/kit/AmbrelSettingsSection.h"

namespace quenby::app {

namespace T = CloudAccountPaneText;

CloudAccountView::CloudAccountView(CloudAccountController& controller, CloudAccountPane::OpenLink openLink,
                                   QWidget* parent)
    : QWidget(parent), controller_(controller) {
    setObjectName("cloudAccountPage");
    const QColor secondary = kit::tint(KitTint::secondary, palette());
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    page->addWidget(new kit::AmbrelPageHeader(T::kPageTitle, T::kPageSubtitle, T::kPageSymbol, secondary,
                                              kit::font(12, QFont::Medium), secondary, this));
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName("cloudAccountScroll");
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QVBoxLayout* column = kit::settingsColumn(scroll);
    pane_ = new CloudAccountPane(controller, std::move(openLink), column->parentWidget());
    column->addWidget(pane_);
    page->addWidget(scroll, 1);
}

void CloudAccountView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Before the first snapshot the pane's own first refresh (started as it
    // appeared, just before this) is the one request.
    if (!event->spontaneous() && controller_.hasLoaded()) controller_.refresh();
}

}  // namespace quenby::app
