#pragma once

// Draws one AgentRowPresentation and reports the command of the control the
// user chose. It keeps nothing but the presentation it shows.

#include <QWidget>

#include <functional>

#include "QuenbyApp/window/AgentConnectionRowPresentation.h"

class QHBoxLayout;

namespace quenby::app {

class AgentConnectionRowView final : public QWidget {
public:
    using CommandHandler = std::function<void(const AgentRowCommand&)>;

    AgentConnectionRowView(CommandHandler onCommand, QWidget* parent = nullptr);
    // Shows `row`; the same row again changes nothing.
    void set(const AgentRowPresentation& row);
    const AgentRowPresentation& row() const { return row_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void rebuild();
    CommandHandler onCommand_;
    AgentRowPresentation row_;
    bool built_ = false;
    QHBoxLayout* layout_;
};

}  // namespace quenby::app
