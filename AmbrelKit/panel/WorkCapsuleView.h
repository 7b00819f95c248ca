#pragma once

// The panel's resting form: a pill with the orb, "Ambrel", a one-line status
// of the active work and an expand glyph. A click opens the work radar, a
// drag moves the panel, and capsule receipts play inside it (their caption
// in place of the status line, their light behind the content). The widget
// includes the root view's 8-point padding, so the card's shadow shows.
// Main thread only.

#include <QStaticText>
#include <QWidget>

#include <optional>
#include <string>

#include "AmbrelKit/model/AmbrelPanelActions.h"
#include "AmbrelKit/model/AmbrelPanelState.h"
#include "AmbrelKit/panel/AmbrelFrameTicker.h"
#include "AmbrelKit/panel/AmbrelKeyframes.h"
#include "AmbrelKit/panel/AmbrelPanelAppearance.h"
#include "AmbrelKit/panel/AmbrelPanelSurface.h"
#include "AmbrelKit/panel/AmbrelWindowDrag.h"
#include "AmbrelKit/panel/CapsuleReceiptMotion.h"
#include "QuenbyCore/foundation/Scheduler.h"

namespace ambrel {

class AmbrelFieldMark;
class CapsuleWorkReceiptController;

class WorkCapsuleView final : public QWidget {
    Q_OBJECT

public:
    static constexpr int capsuleWidth = 174;
    static constexpr int capsuleHeight = 42;
    static constexpr int rootPadding = 8;
    static constexpr int orbSize = 32;

    WorkCapsuleView(AmbrelPanelActions& actions, CapsuleWorkReceiptController& receipts, quenby::Scheduler& main,
                    QWidget* parent = nullptr);
    ~WorkCapsuleView() override;

    void setState(const AmbrelPanelState& state);
    void setAppearance(const AmbrelPanelAppearance& appearance);

    // The status line: "N 件进行中" from the receipt's held count (else the
    // listed items), "暂无进行中" when only completed work remains, else
    // "正在理解" while a refresh runs and "等待记忆" otherwise.
    static std::string capsuleStatus(std::optional<int> displayedActiveCount, const AmbrelPanelState& state);
    // The status line's font for `text` in `width` layout points: 14 points,
    // shrunk to fit down to 85 % (the rest is elided).
    static QFont lineFont(const QString& text, double width);
    // The width of the text column between the orb and the expand glyph.
    static double lineWidth();
    // Tells assistive technologies `caption` (a receipt caption): the
    // capsule's description becomes the caption and an alert is raised on it,
    // which screen readers speak without the panel taking focus.
    void announce(const QString& caption);
    // The text the second line shows now (the receipt caption or the status).
    QString lineText() const;
    // The second line's opacity at `time` (seconds of the main clock).
    double lineOpacity(double time) const;
    bool isHovering() const { return hovering_; }
    const CapsuleReceiptFlow& flow() const { return flow_; }
    AmbrelFieldMark& orb() { return *orb_; }
    // The capsule's card rectangle inside the widget.
    QRectF capsuleRect() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void receiptsChanged();
    void refreshTexts();
    void updateTicking();
    // The text lines and glyph, laid out once per text, size and appearance:
    // the orb repaints the capsule under it ten times a second.
    struct TextLayout {
        QString text;
        QRectF card;
        qreal ratio = 0;
        QFont title, line;
        QRectF titleRect, lineRect;
        QString elided;
        // Laid out once: the orb's frames repaint the text around it ten
        // times a second.
        QStaticText titleText, lineText;
        QRectF glyphRect;
        QImage glyph;
    };
    const TextLayout& textLayout(const QRectF& card, qreal ratio);

    AmbrelPanelActions& actions_;
    CapsuleWorkReceiptController& receipts_;
    quenby::Scheduler& main_;
    AmbrelPanelState state_;
    AmbrelPanelAppearance appearance_;
    AmbrelFieldMark* orb_;
    AmbrelWindowDrag drag_;
    CapsuleReceiptFlow flow_;
    AmbrelAnimationSet line_;  // the caption line's fades
    bool lineVisible_ = true;
    bool hovering_ = false;
    AmbrelPanelSurface::Cache surfaceCache_;
    std::optional<TextLayout> textLayout_;
    AmbrelFrameTicker ticker_;
};

}  // namespace ambrel
