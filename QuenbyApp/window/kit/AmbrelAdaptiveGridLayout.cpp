#include "QuenbyApp/window/kit/AmbrelAdaptiveGridLayout.h"

#include <QWidget>

#include <algorithm>

namespace quenby::app::kit {

AmbrelAdaptiveGridLayout::AmbrelAdaptiveGridLayout(int minimumColumnWidth, int spacing, QWidget* parent)
    : QLayout(parent), minimumColumnWidth_(std::max(1, minimumColumnWidth)), gap_(std::max(0, spacing)) {
    setContentsMargins(0, 0, 0, 0);
}

AmbrelAdaptiveGridLayout::~AmbrelAdaptiveGridLayout() {
    for (QLayoutItem* item : items_) delete item;
}

int AmbrelAdaptiveGridLayout::columnsFor(int width) const {
    return std::max(1, (width + gap_) / (minimumColumnWidth_ + gap_));
}

void AmbrelAdaptiveGridLayout::addItem(QLayoutItem* item) { items_.push_back(item); }

QLayoutItem* AmbrelAdaptiveGridLayout::itemAt(int index) const {
    return index >= 0 && index < count() ? items_[static_cast<size_t>(index)] : nullptr;
}

QLayoutItem* AmbrelAdaptiveGridLayout::takeAt(int index) {
    if (index < 0 || index >= count()) return nullptr;
    QLayoutItem* item = items_[static_cast<size_t>(index)];
    items_.erase(items_.begin() + index);
    return item;
}

int AmbrelAdaptiveGridLayout::heightForWidth(int width) const { return arrange(QRect(0, 0, width, 0), false); }

QSize AmbrelAdaptiveGridLayout::sizeHint() const {
    return {minimumColumnWidth_, heightForWidth(minimumColumnWidth_)};
}

QSize AmbrelAdaptiveGridLayout::minimumSize() const { return sizeHint(); }

void AmbrelAdaptiveGridLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

int AmbrelAdaptiveGridLayout::arrange(const QRect& rect, bool apply) const {
    std::vector<QLayoutItem*> shown;
    for (QLayoutItem* item : items_) {
        if (!item->isEmpty()) shown.push_back(item);
    }
    if (shown.empty()) return 0;
    const int columns = std::min(columnsFor(rect.width()), static_cast<int>(shown.size()));
    const int columnWidth = std::max(1, (rect.width() - (columns - 1) * gap_) / columns);
    int y = rect.y();
    for (size_t start = 0; start < shown.size(); start += static_cast<size_t>(columns)) {
        const size_t end = std::min(shown.size(), start + static_cast<size_t>(columns));
        int rowHeight = 0;
        for (size_t i = start; i < end; ++i) {
            QLayoutItem* item = shown[i];
            const int h = item->hasHeightForWidth() ? item->heightForWidth(columnWidth) : item->sizeHint().height();
            rowHeight = std::max({rowHeight, h, item->minimumSize().height()});
        }
        if (apply) {
            for (size_t i = start; i < end; ++i) {
                const int x = rect.x() + static_cast<int>(i - start) * (columnWidth + gap_);
                shown[i]->setGeometry(QRect(x, y, columnWidth, rowHeight));
            }
        }
        y += rowHeight + gap_;
    }
    return y - gap_ - rect.y();
}

}  // namespace quenby::app::kit
