#pragma once

// Moves a keyed list's rows to their new places when the list changes: rows
// that stay slide from where they were, new rows fade in (in an archive
// also moving down from above), and rows that left fade out as pictures
// where they were. One eased move covers the whole change; a new change
// ends the running one first. Under reduced motion, or while the list is
// not shown, every row is at its place at once. Main thread only.

#include <QPixmap>
#include <QPointer>
#include <QRect>
#include <QWidget>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "AmbrelKit/model/AmbrelPanelState.h"
#include "AmbrelKit/panel/AmbrelAnimatedValue.h"

class QGraphicsOpacityEffect;

namespace ambrel {

class WorkRadarListMotion {
public:
    static constexpr double duration = 0.18;
    static constexpr double dispositionDuration = 0.22;
    // How long the list moves for a change of `kind`.
    static double durationFor(AmbrelPanelState::ListChange kind);
    using Rows = std::vector<std::pair<std::string, QWidget*>>;

    enum class Part { staying, entering, leaving };
    struct Look {
        double opacity = 1;
        double yOffset = 0;  // from the row's place
        friend bool operator==(const Look&, const Look&) = default;
    };
    // How a row is drawn at eased progress `p`: a staying row is `travel`
    // away from its place at 0 (its old place); an entering row comes in from
    // `travel` above; a leaving row fades where it was.
    static Look look(Part part, double p, double travel);

    // `host` holds the rows (their geometry is in its coordinates).
    // `entersFromTop`: new rows move down from above while they fade in.
    WorkRadarListMotion(quenby::Scheduler& main, QWidget* host, bool entersFromTop);
    ~WorkRadarListMotion();
    WorkRadarListMotion(const WorkRadarListMotion&) = delete;
    WorkRadarListMotion& operator=(const WorkRadarListMotion&) = delete;

    void setReduceMotion(bool reduce) { reduceMotion_ = reduce; }
    // Before the change: where each row is now.
    void capture(const Rows& rows);
    // Before a row is retired: its picture stays to fade out.
    void leave(QWidget* row);
    // After the change: starts the move from what was captured, over
    // `seconds`. Lays out the host first.
    void play(const Rows& rows, double seconds = duration);
    // The length of the move running or last started.
    double lastDuration() const { return lastDuration_; }
    // Puts every row at its place and drops the pictures.
    void finish();
    bool isRunning() const { return running_; }
    // Pictures of rows that left, still fading out.
    size_t leavingCount() const { return ghosts_.size(); }

private:
    struct Moving {
        QPointer<QWidget> row;
        Part part;
        int from;  // the row's y when the move started
        int to;    // its place
        QPointer<QGraphicsOpacityEffect> fade;
    };
    class Ghost;

    void frame();

    QWidget* host_;
    bool entersFromTop_;
    bool reduceMotion_ = false;
    bool running_ = false;
    double lastDuration_ = duration;
    std::map<std::string, QRect> before_;
    std::vector<Moving> moving_;
    std::vector<QPointer<QWidget>> ghosts_;
    AmbrelAnimatedValue progress_;
};

}  // namespace ambrel
