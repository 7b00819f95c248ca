#pragma once

// What the review's cards and sheets share: the card surface with its
// shadow, its buttons, symbols and rules, following the period's changes,
// content built afresh in place, and the card that rebuilds when what it
// shows changed.

#include <QAbstractButton>
#include <QMargins>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "QuenbyApp/period/PeriodCardContent.h"
#include "QuenbyApp/period/WorkPeriodStyle.h"
#include "QuenbyApp/period/views/PeriodColors.h"
#include "QuenbyApp/period/views/PeriodTextBlock.h"
#include "QuenbyCore/foundation/OwnerGuard.h"

class QPainter;
class QVBoxLayout;

namespace quenby::app::periodcard {

// Room a card leaves around its surface for the shadow below it.
inline constexpr QMargins kShadowMargins{6, 0, 6, 12};
// The card surface of radius `radius` in `widget`'s rectangle less the shadow margins.
void paintCard(QPainter& painter, const QWidget& widget, qreal radius = 16);
// Whether `widget` holds the focus reached by the keyboard (a ring is drawn then, not after a click).
bool showsFocus(const QWidget& widget);
// A card's content margins: `padding` inside the surface.
QMargins cardMargins(int padding);
// A box on the inset colour, 10 round, for notices and notes laid on it.
QWidget* insetBox(QWidget* parent);
// The symbol `name`, `pixels` square, in `color` resolved at paint time and
// drawn at the screen's pixel ratio; clicks go to what lies under it.
QWidget* symbol(const std::string& name, const WorkPeriodColor& color, int pixels, QWidget* parent);
// A 1-pixel rule in the border colour, as wide as its layout makes it.
QWidget* divider(QWidget* parent);

// Calls `changed` after each change of `period` while it lives. The period
// tells a copy of its observers, so one removed while the others are told
// may still be called: the call is dropped once this is gone. Main thread only.
class PeriodChangeFollower {
public:
    PeriodChangeFollower(AmbrelPeriodPresentation& period, std::function<void()> changed);
    ~PeriodChangeFollower();
    PeriodChangeFollower(const PeriodChangeFollower&) = delete;
    PeriodChangeFollower& operator=(const PeriodChangeFollower&) = delete;

private:
    AmbrelPeriodPresentation& period_;
    OwnerGuard alive_;
    uint64_t observer_ = 0;
};

// Puts new content, filled by `build`, at the end of `host`'s layout (a
// column without margins, made when `host` has none) in place of `old`, and
// returns it. `old` may hold the button whose click got here: it is hidden
// and taken out now and deleted at the next turn of the loop. The new content
// shows at once, not at the layout's queued show, so a page around it
// measures with it and keeps its scroll position.
QWidget* replaceContent(QWidget& host, QWidget* old, const std::function<void(QWidget* content)>& build);

// Makes `next` the shown value when it differs from it; answers whether it
// did (always while nothing is shown).
template <class Value>
bool takeChanged(std::optional<Value>& shown, Value next) {
    if (shown && *shown == next) return false;
    shown = std::move(next);
    return true;
}

// A plain button a card draws whole: a pointing hand, reached by Tab, its
// tooltip escaped (never rich text), repainted as the pointer enters and leaves.
class PeriodCardButton : public QAbstractButton {
public:
    PeriodCardButton(const std::string& name, const std::string& accessibleName, const std::string& toolTip,
                     QWidget* parent);

protected:
    // The ring of keyboard focus, `radius` round, when the button holds it.
    void paintFocus(QPainter& painter, qreal radius) const;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
};

// A card over the period state: draws the surface and builds its content
// afresh when a change of the state changed what it shows; otherwise its
// widgets stay, with the focus and the pointer's hover.
class PeriodCardView : public QWidget {
public:
    ~PeriodCardView() override;

protected:
    // The surface is at least 310 wide and `minimumHeight` high (0: no minimum).
    PeriodCardView(AmbrelPeriodPresentation& period, const char* name, int minimumHeight, QWidget* parent);
    // Builds the content now (a change that alters it builds it again); called last by the final constructor.
    void observe();
    // Takes what the card shows from the period now; answers whether it differs from what is drawn.
    virtual bool takeContent() = 0;
    // Fills `column` (laid out on `content`) top down from the taken content.
    virtual void build(QWidget* content, QVBoxLayout* column) = 0;
    // The content's buttons whose names start with `prefix`.
    QList<QWidget*> buttons(const QString& prefix) const;
    void paintEvent(QPaintEvent* event) override;

    AmbrelPeriodPresentation& period_;

private:
    void rebuild();

    QWidget* content_ = nullptr;
    PeriodChangeFollower follower_;
};

}  // namespace quenby::app::periodcard
