#include "QuenbyApp/window/views/WorkMarkerSettings.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "QuenbyApp/markers/WorkMarkerController.h"
#include "QuenbyApp/window/kit/AmbrelKitStyle.h"

namespace quenby::app {

namespace T = WorkMarkerText;

WorkMarkerSettings::WorkMarkerSettings(WorkMarkerController& controller, QWidget* parent)
    : QWidget(parent), controller_(controller) {
    setObjectName("workMarkerSettings");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(9);

    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(3);
    texts->addWidget(kit::plainLabel(T::kSettingsTitle, kit::font(13, QFont::DemiBold), kit::primary(palette()), this));
    auto* detail = kit::plainLabel(T::kSettingsDetail, kit::font(12), kit::tint(KitTint::secondary, palette()), this);
    detail->setWordWrap(true);
    texts->addWidget(detail);
    row->addLayout(texts, 1);

    picker_ = new QComboBox(this);
    picker_->setObjectName("shortcutPicker");
    picker_->setAccessibleName(T::kPickerLabel);
    picker_->setFixedWidth(140);
    picker_->setFont(kit::font(13));
    for (WorkMarkerShortcut shortcut : allWorkMarkerShortcuts())
        picker_->addItem(QString::fromStdString(workMarkerShortcutTitle(shortcut)));
    connect(picker_, &QComboBox::activated, this, [this](int index) {
        const auto& all = allWorkMarkerShortcuts();
        if (index < 0 || static_cast<size_t>(index) >= all.size()) return;
        // The picker keeps showing the shortcut in effect until the new one
        // is registered; a refused one never shows as chosen.
        const WorkMarkerShortcut chosen = all[static_cast<size_t>(index)];
        refresh();
        controller_.setShortcut(chosen);
    });
    row->addWidget(picker_, 0, Qt::AlignVCenter);
    column->addLayout(row);

    error_ = kit::plainLabel(QString(), kit::font(11), kit::tint(KitTint::orange, palette()), this);
    error_->setObjectName("shortcutError");
    error_->setWordWrap(true);
    error_->hide();
    column->addWidget(error_);
    refresh();
}

void WorkMarkerSettings::refresh() {
    content_ = workMarkerSettingsContent(controller_.shortcut(), controller_.shortcutError());
    {
        const QSignalBlocker quiet(picker_);
        picker_->setCurrentIndex(static_cast<int>(content_.selectedIndex));
    }
    error_->setVisible(content_.error.has_value());
    error_->setText(QString::fromStdString(content_.error.value_or("")));
}

}  // namespace quenby::app
