#include "QuenbyApp/window/views/CloudPaneParts.h"

#include <QAbstractButton>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "AmbrelKit/panel/AmbrelWrappingLabel.h"
#include "QuenbyApp/window/kit/AmbrelActionButton.h"
#include "QuenbyApp/window/kit/AmbrelKitStyle.h"
#include "QuenbyApp/window/kit/AmbrelSettingsSection.h"
#include "QuenbyApp/window/kit/AmbrelSheetParts.h"

namespace quenby::app::cloud_parts {

QString q(const std::string& s) { return QString::fromStdString(s); }

QLabel* text(const QString& value, qreal size, const QColor& colour, QWidget* parent, QFont::Weight weight) {
    QLabel* label = new ambrel::AmbrelWrappingLabel(QString(), kit::font(size, weight), colour, parent);
    ambrel::setWrappedText(label, value);
    return label;
}

QColor secondary(const QWidget* widget) { return kit::tint(KitTint::secondary, widget->palette()); }

QWidget* symbolLine(const std::string& symbol, const QString& value, qreal size, const QColor& colour,
                    QWidget* parent, QLabel** label) {
    QBoxLayout* layout = nullptr;
    QWidget* line = row(parent, 6, &layout);
    auto* icon = new QLabel(line);
    icon->setPixmap(kit::symbolPixmap(symbol, colour, static_cast<int>(size) + 1, 2.0));
    layout->addWidget(icon, 0, Qt::AlignTop);
    QLabel* words = text(value, size, colour, line);
    layout->addWidget(words, 1);
    if (label) *label = words;
    return line;
}

QWidget* labelledValue(const QString& label, QLabel** value, QWidget* parent) {
    QBoxLayout* layout = nullptr;
    QWidget* line = row(parent, 12, &layout);
    layout->addWidget(kit::plainLabel(label, kit::font(13), secondary(parent), line), 0, Qt::AlignTop);
    *value = text(QString(), 13, kit::primary(parent->palette()), line);
    (*value)->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(*value, 1);
    return line;
}

kit::AmbrelActionButton* button(const QString& title, ButtonRole role, const char* objectName, QWidget* parent) {
    const auto style = role == ButtonRole::prominent ? kit::AmbrelActionButton::Style::prominent
                                                     : kit::AmbrelActionButton::Style::kit;
    auto* b = new kit::AmbrelActionButton(title, style, parent);
    if (objectName) b->setObjectName(objectName);
    if (role == ButtonRole::destructive) b->setTint(kit::color(AmbrelTheme::systemRed));
    b->setLabelFont(kit::font(12.5, role == ButtonRole::prominent ? QFont::DemiBold : QFont::Medium));
    return b;
}

QLineEdit* field(const QString& placeholder, const char* objectName, bool masked, QWidget* parent) {
    auto* f = new QLineEdit(parent);
    f->setObjectName(objectName);
    f->setPlaceholderText(placeholder);
    f->setAccessibleName(placeholder);
    if (masked) f->setEchoMode(QLineEdit::Password);
    f->setClearButtonEnabled(false);
    return f;
}

void setText(QLabel* label, const QString& value) {
    if (label->text() != value) label->setText(value);
}

void setText(kit::AmbrelActionButton* b, const QString& value) {
    if (b->text() == value) return;
    b->setText(value);
    b->setAccessibleName(value);
    b->updateGeometry();
    b->update();
}

void setFieldText(QLineEdit* f, const QString& value) {
    if (f->text() != value) f->setText(value);
}

QWidget* column(QWidget* parent, int spacing, QBoxLayout** layout) {
    auto* host = new QWidget(parent);
    auto* l = new QVBoxLayout(host);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(spacing);
    *layout = l;
    return host;
}

QWidget* row(QWidget* parent, int spacing, QBoxLayout** layout) {
    auto* host = new QWidget(parent);
    auto* l = new QHBoxLayout(host);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(spacing);
    *layout = l;
    return host;
}

kit::AmbrelSettingsSection* paneSection(QWidget* pane, const char* objectName, const QString& title,
                                        const QString& subtitle, const std::string& symbol) {
    pane->setObjectName(objectName);
    auto* outer = new QVBoxLayout(pane);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* section = new kit::AmbrelSettingsSection(title, subtitle, symbol, secondary(pane), pane);
    outer->addWidget(section);
    return section;
}

QBoxLayout* sheetBody(QDialog* sheet, const char* objectName, const QString& title, int width) {
    sheet->setObjectName(objectName);
    sheet->setWindowTitle(title);
    sheet->setWindowModality(Qt::WindowModal);
    sheet->setFixedWidth(width);
    sheet->setFont(kit::font(13));
    QVBoxLayout* column = kit::sheetColumn(sheet);
    QBoxLayout* l = nullptr;
    QWidget* body = cloud_parts::column(column->parentWidget(), 16, &l);
    body->layout()->setContentsMargins(24, 24, 24, 24);
    column->addWidget(body);
    l->addWidget(text(title, 20, kit::primary(sheet->palette()), body, QFont::Bold));
    return l;
}

kit::AmbrelActionButton* sheetActions(QDialog* sheet, QBoxLayout* body, const QString& cancelTitle,
                                      const char* cancelName, const QString& confirmTitle, ButtonRole role,
                                      const char* confirmName) {
    QBoxLayout* actions = nullptr;
    QWidget* actionRow = row(body->parentWidget(), 10, &actions);
    actions->addStretch(1);
    auto* cancel = button(cancelTitle, ButtonRole::standard, cancelName, actionRow);
    QObject::connect(cancel, &QAbstractButton::clicked, sheet, &QDialog::reject);
    actions->addWidget(cancel);
    auto* confirm = button(confirmTitle, role, confirmName, actionRow);
    actions->addWidget(confirm);
    body->addWidget(actionRow);
    return confirm;
}

}  // namespace quenby::app::cloud_parts
