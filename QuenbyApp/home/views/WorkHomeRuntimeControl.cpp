#include "QuenbyApp/home/views/WorkHomeRuntimeControl.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>

#include "QuenbyApp/home/AmbrelHomePresentation.h"
#include "QuenbyApp/period/WorkPeriodStyle.h"
#include "QuenbyApp/period/views/PeriodColors.h"
#include "QuenbyApp/window/kit/AmbrelKitStyle.h"
#include "QuenbyApp/window/kit/AmbrelSwitch.h"

namespace quenby::app {

WorkHomeRuntimeControl::WorkHomeRuntimeControl(AmbrelHomePresentation& model, QWidget* parent)
    : QWidget(parent), model_(model) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    title_ = new QLabel(this);
    title_->setTextFormat(Qt::PlainText);
    title_->setFont(kit::font(12, QFont::Medium));
    row->addWidget(title_, 0, Qt::AlignVCenter);
    switch_ = new kit::AmbrelSwitch(this);
    row->addWidget(switch_, 0, Qt::AlignVCenter);
    connect(switch_, &QAbstractButton::toggled, this, [this] {
        model_.act({WorkHomeAction::Kind::toggleRuntime, {}});
        // A refused toggle announces nothing: show the model's value again.
        showModel();
    });
    applyTitleColor();
    showModel();
    observer_ = model_.addChangeObserver([this] { showModel(); });
}

WorkHomeRuntimeControl::~WorkHomeRuntimeControl() { model_.removeChangeObserver(observer_); }

QString WorkHomeRuntimeControl::titleText() const { return title_->text(); }

void WorkHomeRuntimeControl::showModel() {
    const QString title = QString::fromStdString(model_.statusTitle());
    if (title_->text() != title) title_->setText(title);
    switch_->setAccessibleName(title);
    switch_->setAccessibleDescription(QString::fromStdString(model_.statusDetail()));
    if (switch_->isChecked() != model_.isEnabled()) {
        const QSignalBlocker quiet(switch_);
        switch_->setChecked(model_.isEnabled());
        switch_->update();
    }
}

void WorkHomeRuntimeControl::applyTitleColor() {
    QPalette titlePalette = title_->palette();
    titlePalette.setColor(QPalette::WindowText, periodColor(WorkPeriodStyle::Role::secondary, palette()));
    title_->setPalette(titlePalette);
}

void WorkHomeRuntimeControl::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange && title_) applyTitleColor();
}

}  // namespace quenby::app
