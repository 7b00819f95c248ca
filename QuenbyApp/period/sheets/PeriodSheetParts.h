#pragma once

// The blocks the review's detail sheets share: the heading under the range
// label, the note box, the captions, the empty text, the item row and the
// timeline row (buttons on the card surface, reached by Tab), the metric
// definition, the divider and the text link. Every text is plain and wraps.

#include <functional>

#include "QuenbyApp/period/PeriodSheetContent.h"
#include "QuenbyApp/period/views/PeriodCardBase.h"

namespace quenby::app::periodsheet {

// Range label (13, secondary), title (24 semibold), subtitle (14, secondary).
QWidget* heading(const std::string& label, const std::string& title, const std::string& subtitle, QWidget* parent);
// 13-pixel secondary text on the inset ground, 16 inside, radius 10.
QWidget* note(const std::string& text, QWidget* parent);

// A row that is a whole card: its children lie on the card surface of radius 12.
class PeriodSheetRowButton final : public periodcard::PeriodCardButton {
public:
    PeriodSheetRowButton(const std::string& name, const std::string& accessibleName, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The item row: title, "当时：…" and a chevron over the metric text.
PeriodSheetRowButton* itemRow(const PeriodSheetBlock& block, QWidget* parent);
// The timeline row: time and kind, title, text and the link line.
PeriodSheetRowButton* timelineRow(const PeriodSheetBlock& block, QWidget* parent);

// Any block but `hosted`; a click on a row or link that opens a sheet calls
// `open`, which reads where it leads at that moment (a live period's rows
// move with the clock while the row stays).
QWidget* block(const PeriodSheetBlock& block, QWidget* parent, const std::function<void()>& open);

}  // namespace quenby::app::periodsheet
