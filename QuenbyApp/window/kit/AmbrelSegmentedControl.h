#pragma once

// A row of mutually exclusive segments, one of them selected: the selected
// segment is a raised chip of thick material with a hairline, the others are
// plain labels. Segments share the control's width evenly when it is given a
// fixed width. A click on a segment calls the select handler with its index;
// `setSelectedIndex` changes the selection without calling it.

#include <QAbstractButton>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <vector>

namespace quenby::app::kit {

class AmbrelSegmentedControl final : public QWidget {
public:
    explicit AmbrelSegmentedControl(const QStringList& titles, QWidget* parent = nullptr);

    int selectedIndex() const { return selected_; }
    void setSelectedIndex(int index);
    int count() const { return static_cast<int>(segments_.size()); }
    QAbstractButton* segment(int index) const;
    // Called with the clicked segment's index after the selection moved to it.
    void setOnSelect(std::function<void(int)> onSelect) { onSelect_ = std::move(onSelect); }

private:
    std::vector<QAbstractButton*> segments_;
    int selected_ = 0;
    std::function<void(int)> onSelect_;
};

}  // namespace quenby::app::kit
