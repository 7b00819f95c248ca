#pragma once

// What the review's cards share: their colour roles on the desktop palette,
// the card surface with its shadow, and a block of plain text runs that wraps,
// keeps its line spacing and line limit, and reports clicks on link runs.

#include <QAbstractButton>
#include <QMargins>
#include <QTextLayout>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "QuenbyApp/period/AmbrelPeriodStyle.h"
#include "QuenbyApp/period/PeriodCardContent.h"

class QPainter;
class QVBoxLayout;

namespace quenby::app::periodcard {

// A role resolved at paint time: dark on a dark palette, text-based roles
// from the palette's text colour.
QColor roleColor(WorkPeriodStyle::Role role, const QPalette& palette, qreal opacity = 1.0);

// Room a card leaves around its surface for the shadow below it.
inline constexpr QMargins kShadowMargins{6, 0, 6, 12};
// The card surface of radius `radius` in `widget`'s rectangle less the shadow margins.
void paintCard(QPainter& painter, const QWidget& widget, qreal radius = 16);
// Whether `widget` holds the focus reached by the keyboard (a ring is drawn then, not after a click).
bool showsFocus(const QWidget& widget);
// A card's content margins: `padding` inside the surface.
QMargins cardMargins(int padding);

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

// Plain text, never rich text: runs drawn with QTextLayout, link runs in the
// accent colour.
class PeriodTextBlock final : public QWidget {
public:
    // `lineSpacing` is added between lines; `maxLines` 0 for no limit (the
    // last shown line is elided).
    PeriodTextBlock(const QFont& font, WorkPeriodStyle::Role role, qreal lineSpacing, int maxLines,
                    QWidget* parent = nullptr);
    ~PeriodTextBlock() override;

    void setText(const std::string& text);
    void setRuns(const std::vector<WorkPeriodTextRun>& runs);
    QString text() const { return text_; }
    void setRole(WorkPeriodStyle::Role role);
    // Called with the address of a clicked link run.
    void setLinkHandler(std::function<void(const std::string&)> handler) { linkHandler_ = std::move(handler); }
    // A point inside the first line of `link`'s run, where a click opens it.
    std::optional<QPointF> linkPoint(const std::string& link) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    struct Link {
        int start = 0;
        int end = 0;
        std::string address;
    };
    // The lines at `width`; the height they take and whether text was cut.
    qreal layOut(QTextLayout& layout, qreal width, bool* cut = nullptr,
                 const QList<QTextLayout::FormatRange>& formats = {}) const;
    const Link* linkAt(QPointF point) const;

    QString text_;
    std::vector<Link> links_;
    QFont font_;
    WorkPeriodStyle::Role role_;
    qreal lineSpacing_;
    int maxLines_;
    const Link* pressed_ = nullptr;
    std::function<void(const std::string&)> linkHandler_;
};

}  // namespace quenby::app::periodcard
