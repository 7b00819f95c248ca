#pragma once

// A grid of adaptive columns: as many columns of at least a given width as
// the room allows, sharing the whole width, `spacing` apart; the items fill
// the rows in order and wrap onto further rows. A row is as tall as its
// tallest item at the column width.

#include <QLayout>

#include <vector>

namespace quenby::app::kit {

class AmbrelAdaptiveGridLayout final : public QLayout {
public:
    AmbrelAdaptiveGridLayout(int minimumColumnWidth, int spacing, QWidget* parent = nullptr);
    ~AmbrelAdaptiveGridLayout() override;

    // Columns that fit in `width`.
    int columnsFor(int width) const;

    void addItem(QLayoutItem* item) override;
    int count() const override { return static_cast<int>(items_.size()); }
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect& rect) override;

private:
    // Lays the items out in `rect` (when `apply`) and returns the height used.
    int arrange(const QRect& rect, bool apply) const;

    int minimumColumnWidth_;
    int gap_;
    std::vector<QLayoutItem*> items_;
};

}  // namespace quenby::app::kit
