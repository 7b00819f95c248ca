#pragma once

// The return briefing's compact rows: a title row of the overview list and
// the neighbour row above or below the open card. Both are buttons that draw
// their own box, icon, one-line title (elided, plain text) and chevron; a
// committed answer adds the receipt badge. Main thread only.

#include <QAbstractButton>

#include <functional>
#include <optional>
#include <string>

#include "AmbrelKit/panel/AmbrelAnimatedValue.h"
#include "AmbrelKit/panel/AmbrelPanelAppearance.h"
#include "AmbrelKit/panel/ReturnBriefingLayout.h"
#include "QuenbyCore/activework/model/ActiveWorkItemDisposition.h"
#include "QuenbyCore/activework/model/ActiveWorkItemStatus.h"

class QPainter;

namespace ambrel {

class ReminderItemReceiptBadge;

// What one row shows.
struct ReturnBriefingRowContent {
    std::string title;
    std::optional<quenby::ActiveWorkItemStatus> status;
    std::optional<quenby::ActiveWorkItemDispositionKind> receipt;
    friend bool operator==(const ReturnBriefingRowContent&, const ReturnBriefingRowContent&) = default;
};

// The colour of an icon's tone.
QColor returnBriefingToneColor(ReturnBriefingTone tone, std::optional<quenby::ActiveWorkItemDispositionKind> receipt,
                               const AmbrelPanelAppearance& appearance);
// An icon's symbol on a rounded tile of its colour.
void paintReturnBriefingIconTile(QPainter& painter, const QRectF& tile, const ReturnBriefingIcon& icon, QColor color,
                                 double symbolSize, double cornerRadius, double fillOpacity, double symbolOpacity = 1);

class ReturnBriefingRowBase : public QAbstractButton {
    Q_OBJECT

public:
    void setContent(const ReturnBriefingRowContent& content);
    void setAppearance(const AmbrelPanelAppearance& appearance);
    const ReturnBriefingRowContent& content() const { return content_; }
    bool isHovering() const { return hovering_; }
    ReminderItemReceiptBadge* badge() const { return badge_; }
    // Drawn fainter while the row retreats behind an open card.
    void setRowOpacity(double opacity);
    double rowOpacity() const { return opacity_; }
    // Shrunk about its top edge (or its bottom edge) while it retreats.
    void setRowScale(double scale, bool aboutTop);
    double rowScale() const { return scale_; }
    bool scalesAboutTop() const { return scaleAboutTop_; }
    // The icon drawn, if any.
    virtual std::optional<ReturnBriefingIcon> icon() const = 0;

protected:
    explicit ReturnBriefingRowBase(QWidget* parent);
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    virtual void hoverChanged(bool) {}
    virtual void contentChanged() {}
    // Places the badge with its right edge at `right`; its left edge, or `right` without a badge.
    double placeBadge(double right);
    // Applies the retreat's scale to a painter of this row.
    void applyRowScale(QPainter& painter) const;

    ReturnBriefingRowContent content_;
    AmbrelPanelAppearance appearance_;
    bool hovering_ = false;
    double opacity_ = 1;
    double scale_ = 1;
    bool scaleAboutTop_ = true;
    ReminderItemReceiptBadge* badge_;
};

class ReturnBriefingTitleRow final : public ReturnBriefingRowBase {
    Q_OBJECT

public:
    explicit ReturnBriefingTitleRow(QWidget* parent = nullptr);
    // Told when the pointer enters (true) or leaves (false) the row.
    std::function<void(bool)> onHoverChanged;
    std::optional<ReturnBriefingIcon> icon() const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void hoverChanged(bool hovering) override;
};

class ReturnBriefingNeighborRow final : public ReturnBriefingRowBase {
    Q_OBJECT

public:
    enum class Edge { top, bottom };
    ReturnBriefingNeighborRow(Edge edge, quenby::Scheduler& main, QWidget* parent = nullptr);
    Edge edge() const { return edge_; }
    // 0 at rest, 1 hovered; eases between the two.
    double hoverProgress() const { return hover_.value(); }
    std::optional<ReturnBriefingIcon> icon() const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void contentChanged() override;
    void hoverChanged(bool hovering) override;

private:
    const Edge edge_;
    AmbrelAnimatedValue hover_;
};

}  // namespace ambrel
