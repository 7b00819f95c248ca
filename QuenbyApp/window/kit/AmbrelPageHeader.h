#pragma once

// The top band of a page: a symbol tile, the title and the subtitle, and a
// hairline under it.

#include <QColor>
#include <QFont>
#include <QWidget>

#include <string>

class QLabel;

namespace quenby::app::kit {

class AmbrelPageHeader final : public QWidget {
public:
    AmbrelPageHeader(const QString& title, const QString& subtitle, const std::string& symbol, const QColor& tint,
                     const QFont& subtitleFont, const QColor& subtitleColor, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace quenby::app::kit
