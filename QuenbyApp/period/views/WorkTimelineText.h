#pragma once

// Drawn text of the review's timeline and calendar: runs of plain text with
// emphasis, strong, code and strike formats laid out with QTextLayout, cut at
// a number of lines with "…"; never rich text. Also the review's colours on
// a palette.

#include <QColor>
#include <QFont>
#include <QPalette>
#include <QWidget>

#include <vector>

#include "QuenbyApp/period/AmbrelPeriodStyle.h"
#include "QuenbyApp/period/SummaryExcerpt.h"

namespace quenby::app {

// `color` resolved on `palette` (dark when the palette is), at `opacity` of its alpha.
QColor periodColor(const WorkPeriodColor& color, const QPalette& palette, qreal opacity = 1.0);
QColor periodColor(WorkPeriodStyle::Role role, const QPalette& palette, qreal opacity = 1.0);

class WorkTimelineText final : public QWidget {
public:
    // At most `maxLines` lines (0: any), `lineSpacing` pixels between lines.
    WorkTimelineText(std::vector<SummarySpan> spans, const QFont& font, const WorkPeriodColor& color, int maxLines,
                     qreal lineSpacing, QWidget* parent);
    // Plain text.
    WorkTimelineText(const std::string& text, const QFont& font, const WorkPeriodColor& color, int maxLines,
                     qreal lineSpacing, QWidget* parent);

    // The text as drawn, without formats; for tests and the accessible name.
    QString plainText() const { return text_; }
    const std::vector<SummarySpan>& spans() const { return spans_; }
    // One line that never wraps (a button's title).
    void setSingleLineNoWrap(bool noWrap);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    struct Line {
        int start = 0;
        int length = 0;
    };
    std::vector<Line> lines(int width) const;
    qreal lineHeight() const;

    std::vector<SummarySpan> spans_;
    QString text_;
    QFont font_;
    WorkPeriodColor color_;
    int maxLines_;
    qreal lineSpacing_;
    bool noWrap_ = false;
};

}  // namespace quenby::app
