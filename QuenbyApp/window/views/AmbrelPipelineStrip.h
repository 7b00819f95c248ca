#pragma once

// The memory page's strip of four read-only status cards: a tinted symbol on
// a faint disc, the card's title over its one-line value, on a card surface.
// Draws the cards it is given; it has no controls.

#include <QWidget>

#include <vector>

#include "QuenbyApp/window/MemoryPagePresentation.h"

namespace quenby::app {

class AmbrelPipelineStrip final : public QWidget {
public:
    explicit AmbrelPipelineStrip(QWidget* parent = nullptr);
    void setCards(const std::vector<PipelineStatusCard>& cards);
    const std::vector<PipelineStatusCard>& cards() const { return cards_; }

private:
    std::vector<PipelineStatusCard> cards_;
    std::vector<QWidget*> views_;
};

}  // namespace quenby::app
