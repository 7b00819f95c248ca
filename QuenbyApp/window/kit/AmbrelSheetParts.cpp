#include "QuenbyApp/window/kit/AmbrelSheetParts.h"

#include <QDialog>
#include <QLabel>
#include <QVBoxLayout>

#include "QuenbyApp/window/kit/AmbrelKitStyle.h"
#include "QuenbyApp/window/kit/AmbrelPaintedWidget.h"

namespace quenby::app::kit {

QVBoxLayout* sheetColumn(QDialog* sheet) {
    auto* outer = new QVBoxLayout(sheet);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* ground = AmbrelPaintedWidget::windowBackdrop(sheet);
    outer->addWidget(ground);
    auto* column = new QVBoxLayout(ground);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    return column;
}

QWidget* emptyStateView(const std::string& symbol, const QString& title, const QString& description, QWidget* parent) {
    auto* empty = new QWidget(parent);
    auto* column = new QVBoxLayout(empty);
    column->setSpacing(8);
    column->addStretch(1);
    auto* icon = new QLabel(empty);
    icon->setPixmap(symbolPixmap(symbol, tint(KitTint::tertiary, empty->palette()), 34, 2.0));
    column->addWidget(icon, 0, Qt::AlignHCenter);
    column->addWidget(plainLabel(title, font(17, QFont::DemiBold), primary(empty->palette()), empty), 0,
                      Qt::AlignHCenter);
    column->addWidget(plainLabel(description, font(12), tint(KitTint::secondary, empty->palette()), empty), 0,
                      Qt::AlignHCenter);
    column->addStretch(1);
    return empty;
}

}  // namespace quenby::app::kit
