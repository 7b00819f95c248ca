#pragma once

// The small pieces the cloud account panes and sheets are built from, so they
// look alike: plain-text labels (service text is never rich text), a label
// with a leading symbol, the page kit's buttons in their three roles, text
// fields (codes masked), and text and field updates that leave equal values
// and the user's cursor alone.

#include <QColor>
#include <QFont>
#include <QString>

#include <string>

class QBoxLayout;
class QDialog;
class QLabel;
class QLineEdit;
class QWidget;

namespace quenby::app {

namespace kit {
class AmbrelActionButton;
class AmbrelSettingsSection;
}

namespace cloud_parts {

QString q(const std::string& s);

// A wrapping plain-text label.
QLabel* text(const QString& value, qreal size, const QColor& colour, QWidget* parent,
             QFont::Weight weight = QFont::Normal);
// The secondary colour of `widget`'s palette.
QColor secondary(const QWidget* widget);
// A symbol and a wrapping plain-text label beside it; the label is `*label` when asked for.
QWidget* symbolLine(const std::string& symbol, const QString& value, qreal size, const QColor& colour,
                    QWidget* parent, QLabel** label = nullptr);
// "标签" and its value on one line, the value selectable.
QWidget* labelledValue(const QString& label, QLabel** value, QWidget* parent);

enum class ButtonRole { standard, prominent, destructive };
kit::AmbrelActionButton* button(const QString& title, ButtonRole role, const char* objectName, QWidget* parent);

// A text field with a placeholder; `masked` for codes.
QLineEdit* field(const QString& placeholder, const char* objectName, bool masked, QWidget* parent);

// Sets only what differs.
void setText(QLabel* label, const QString& value);
void setText(kit::AmbrelActionButton* button, const QString& value);
void setFieldText(QLineEdit* field, const QString& value);
// An empty layout host (no margins), vertical or horizontal.
QWidget* column(QWidget* parent, int spacing, QBoxLayout** layout);
QWidget* row(QWidget* parent, int spacing, QBoxLayout** layout);

// Makes `pane` one settings section, `objectName`, with the section's title,
// subtitle and symbol; the pane fills the section's content layout.
kit::AmbrelSettingsSection* paneSection(QWidget* pane, const char* objectName, const QString& title,
                                        const QString& subtitle, const std::string& symbol);
// Makes `sheet` one of the account's sheets: window-modal, `width` wide, with
// a body column that begins with `title` as its heading. Returns that column.
QBoxLayout* sheetBody(QDialog* sheet, const char* objectName, const QString& title, int width);
// Ends `body` with a row of `cancelTitle` (which rejects the sheet) and the
// confirming button at its right; returns the confirming button.
kit::AmbrelActionButton* sheetActions(QDialog* sheet, QBoxLayout* body, const QString& cancelTitle,
                                      const char* cancelName, const QString& confirmTitle, ButtonRole role,
                                      const char* confirmName);

}  // namespace cloud_parts
}  // namespace quenby::app
