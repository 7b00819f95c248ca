#pragma once

// What the review's cards share: the card surface with its shadow, its
// buttons, and the card that rebuilds its content on each change.

#include <QAbstractButton>
#include <QMargins>
#include <QWidget>

#include <cstdint>
#include <string>
#include <vector>

#include "QuenbyApp/period/AmbrelPeriodStyle.h"
#include "QuenbyApp/period/PeriodCardContent.h"
#include "QuenbyApp/period/views/PeriodColors.h"
#include "QuenbyApp/period/views/PeriodText.h"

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
// afresh on each change of the state.
class PeriodCardView : public QWidget {
public:
    ~PeriodCardView() override;

protected:
    // The surface is at least 310 wide and `minimumHeight` high (0: no minimum).
    PeriodCardView(AmbrelPeriodPresentation& period, const char* name, int minimumHeight, QWidget* parent);
    // Builds the content, now and after each change; called last by the final constructor.
    void observe();
    // Fills `column` (laid out on `content`) top down.
    virtual void build(QWidget* content, QVBoxLayout* column) = 0;
    // The content's buttons whose names start with `prefix`.
    QList<QWidget*> buttons(const QString& prefix) const;
    void paintEvent(QPaintEvent* event) override;

    AmbrelPeriodPresentation& period_;

private:
    void rebuild();

    uint64_t observer_ = 0;
    QWidget* content_ = nullptr;
};

}  // namespace quenby::app::periodcard
