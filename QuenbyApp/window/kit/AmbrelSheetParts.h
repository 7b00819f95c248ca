#pragma once

// Parts the sheets share: the window backdrop filling the whole sheet, and
// the centred empty state (a tertiary symbol over a title and a line).

#include <QString>

#include <string>

class QDialog;
class QVBoxLayout;
class QWidget;

namespace quenby::app::kit {

// Fills `sheet` with the window backdrop and returns the column laid on it,
// without margins or spacing.
QVBoxLayout* sheetColumn(QDialog* sheet);

// A 34-point symbol, the title (17 semibold) and the description (12,
// secondary), centred with room above and below.
QWidget* emptyStateView(const std::string& symbol, const QString& title, const QString& description, QWidget* parent);

}  // namespace quenby::app::kit
