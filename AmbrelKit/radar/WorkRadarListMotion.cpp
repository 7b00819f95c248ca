#include "AmbrelKit/radar/WorkRadarListMotion.h"

#include <QGraphicsOpacityEffect>
#include <QLayout>
#include <QPainter>

#include <algorithm>

#include "AmbrelKit/panel/AmbrelSwapOverlay.h"

namespace ambrel {

// A picture of a row that left, fading out where the row was.
class WorkRadarListMotion::Ghost final : public QWidget {
public:
    Ghost(QPixmap picture, const QRect& where, QWidget* host) : QWidget(host), picture_(std::move(picture)) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setGeometry(where);
        raise();
        show();
    }
    double opacity = 1;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setOpacity(opacity);
        p.drawPixmap(0, 0, picture_);
    }

private:
    QPixmap picture_;
};

WorkRadarListMotion::Look WorkRadarListMotion::look(Part part, double p, double travel) {
    p = std::clamp(p, 0.0, 1.0);
    switch (part) {
    case Part::staying:
        return {1, (1 - p) * travel};
    case Part::entering:
        return {p, -(1 - p) * travel};
    case Part::leaving:
        return {1 - p, 0};
    }
    return {};
}

WorkRadarListMotion::WorkRadarListMotion(quenby::Scheduler& main, QWidget* host, bool entersFromTop)
    : host_(host), entersFromTop_(entersFromTop), progress_(main, 1, [this] { frame(); }) {}

WorkRadarListMotion::~WorkRadarListMotion() {
    // The host may already be tearing its children down.
    for (auto& moving : moving_)
        if (moving.row && moving.fade) moving.row->setGraphicsEffect(nullptr);
}

void WorkRadarListMotion::capture(const Rows& rows) {
    finish();
    before_.clear();
    for (const auto& [key, row] : rows)
        if (row->isVisibleTo(host_)) before_.emplace(key, row->geometry());
}

void WorkRadarListMotion::leave(QWidget* row) {
    if (reduceMotion_ || !host_->isVisible() || !row->isVisibleTo(host_) || row->size().isEmpty()) return;
    ghosts_.push_back(new Ghost(AmbrelSwapOverlay::picture(row), row->geometry(), host_));
}

double WorkRadarListMotion::durationFor(AmbrelPanelState::ListChange kind) {
    return kind == AmbrelPanelState::ListChange::dispositionOrRestore ? dispositionDuration : duration;
}

void WorkRadarListMotion::play(const Rows& rows, double seconds) {
    const bool animated = !reduceMotion_ && host_->isVisible() && !before_.empty();
    if (!animated) {
        before_.clear();
        finish();
        return;
    }
    if (host_->layout()) host_->layout()->activate();
    for (const auto& [key, row] : rows) {
        if (!row->isVisibleTo(host_)) continue;
        const int to = row->y();
        if (const auto was = before_.find(key); was != before_.end()) {
            if (was->second.y() != to) moving_.push_back({row, Part::staying, was->second.y(), to, nullptr});
            continue;
        }
        auto* fade = new QGraphicsOpacityEffect(row);
        fade->setOpacity(0);
        row->setGraphicsEffect(fade);
        moving_.push_back({row, Part::entering, to, to, fade});
    }
    before_.clear();
    if (moving_.empty() && ghosts_.empty()) return;
    running_ = true;
    progress_.set(0);
    lastDuration_ = seconds;
    progress_.animate(1, seconds, AmbrelTimingCurve::easeInEaseOut());
}

void WorkRadarListMotion::frame() {
    if (!running_) return;
    const double p = progress_.value();
    if (p >= 1) {
        finish();
        return;
    }
    for (auto& moving : moving_) {
        if (!moving.row) continue;
        const double travel = moving.part == Part::staying ? moving.from - moving.to
                                                           : (entersFromTop_ ? moving.row->height() : 0);
        const Look now = look(moving.part, p, travel);
        moving.row->move(moving.row->x(), moving.to + qRound(now.yOffset));
        if (moving.fade) moving.fade->setOpacity(now.opacity);
    }
    for (auto& ghost : ghosts_) {
        if (!ghost) continue;
        static_cast<Ghost*>(ghost.data())->opacity = look(Part::leaving, p, 0).opacity;
        ghost->update();
    }
}

void WorkRadarListMotion::finish() {
    running_ = false;
    for (auto& moving : moving_) {
        if (!moving.row) continue;
        moving.row->move(moving.row->x(), moving.to);
        if (moving.fade) moving.row->setGraphicsEffect(nullptr);  // deletes the effect
    }
    moving_.clear();
    for (auto& ghost : ghosts_)
        if (ghost) delete ghost.data();
    ghosts_.clear();
    if (progress_.isAnimating()) progress_.set(1);
}

}  // namespace ambrel
