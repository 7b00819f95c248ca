#pragma once

// The status popup: a header with the brand orb, the status dot and the status
// text, then the menu's rows in sections separated by dividers. It draws a
// StatusMenuContent and reports the chosen row; it keeps no state of its own
// beyond each row's hover highlight.

#include <QColor>
#include <QIcon>
#include <QList>
#include <QWidget>

#include <string>

#include "QuenbyApp/shell/StatusMenuRows.h"

class QAbstractButton;
class QPainter;
class QVBoxLayout;

namespace quenby::app {

class StatusMenuView final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 286;
    static constexpr int kPadding = 7;
    static constexpr int kSpacing = 2;
    static constexpr int kRowHeight = 34;
    static constexpr int kHeaderHeight = 42;   // 28-pixel orb padded 7 above and below
    static constexpr int kDividerHeight = 9;   // a 1-pixel line with 4 pixels above and below

    explicit StatusMenuView(QWidget* parent = nullptr);

    // Shows `content`: rows whose actions are unchanged are updated in place
    // (keeping their hover state); otherwise the rows are built anew and start
    // without hover. Resizes the view to its content. Main thread only.
    void setContent(const StatusMenuContent& content);
    const StatusMenuContent& content() const { return content_; }

    // The colour of a named tint on `palette` (light or dark variant by its window colour).
    static QColor tintColor(StatusTint tint, const QPalette& palette);
    // The icon of a system symbol name in `color`, `pixels` square at `devicePixelRatio`;
    // a drawn dot when the symbol has no icon file.
    static QPixmap symbolPixmap(const std::string& symbol, const QColor& color, int pixels,
                                qreal devicePixelRatio = 1.0);
    // Paints the brand orb filling `frame` (a circle).
    static void paintBrandOrb(QPainter& painter, const QRectF& frame);

signals:
    // A row was clicked (or activated from the keyboard).
    void actionTriggered(quenby::app::StatusMenuAction action);
    // The popup was hidden, by a row or by a click outside.
    void dismissed();

protected:
    void paintEvent(QPaintEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void rebuild();
    StatusMenuContent content_;
    QVBoxLayout* layout_;
    QWidget* header_;
    QList<QAbstractButton*> rows_;  // in menu order
    bool built_ = false;
};

}  // namespace quenby::app
