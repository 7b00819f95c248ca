#include "QuenbyApp/window/kit/AmbrelSwitchRow.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "QuenbyApp/window/kit/AmbrelKitStyle.h"
#include "QuenbyApp/window/kit/AmbrelSwitch.h"

namespace quenby::app::kit {

AmbrelSwitchRow::AmbrelSwitchRow(const QString& title, const QString& detail, QWidget* parent) : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(3);
    auto* titleLabel = new QLabel(title, this);
    titleLabel->setTextFormat(Qt::PlainText);
    titleLabel->setFont(kit::font(13, QFont::DemiBold));
    detail_ = new QLabel(detail, this);
    detail_->setTextFormat(Qt::PlainText);
    detail_->setFont(kit::font(10.5, QFont::Medium));
    detail_->setWordWrap(true);
    QPalette secondary = detail_->palette();
    secondary.setColor(QPalette::WindowText, tint(KitTint::secondary, palette()));
    detail_->setPalette(secondary);
    texts->addWidget(titleLabel);
    texts->addWidget(detail_);
    row->addLayout(texts, 1);
    row->addSpacing(18);
    switch_ = new AmbrelSwitch(this);
    switch_->setAccessibleName(title);
    row->addWidget(switch_, 0, Qt::AlignVCenter);
}

void AmbrelSwitchRow::setDetail(const QString& detail) {
    if (detail_->text() != detail) detail_->setText(detail);
}

void AmbrelSwitchRow::setOn(bool on) {
    if (switch_->isChecked() == on) return;
    const QSignalBlocker quiet(switch_);
    switch_->setChecked(on);
    switch_->update();
}

}  // namespace quenby::app::kit
