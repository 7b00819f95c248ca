#pragma once

// Plain text of the review's views, never rich text: runs with emphasis,
// strong, code and strike formats and optional link addresses, laid out with
// QTextLayout, wrapped (or kept on one line), spaced, and cut at a number of
// lines with "…".

#include <QFont>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "QuenbyApp/period/PeriodCardContent.h"
#include "QuenbyApp/period/SummaryExcerpt.h"
#include "QuenbyApp/period/WorkPeriodStyle.h"

class QTextLayout;

namespace quenby::app {

struct PeriodTextRun {
    std::string text;
    std::string link;  // empty: not a link
    bool emphasis = false;
    bool strong = false;
    bool code = false;
    bool strike = false;
};

std::vector<PeriodTextRun> periodTextRuns(const std::vector<SummarySpan>& spans);
std::vector<PeriodTextRun> periodTextRuns(const std::vector<WorkPeriodTextRun>& runs);

class PeriodTextBlock final : public QWidget {
public:
    // `lineSpacing` is added between lines; `maxLines` 0 for no limit (the
    // last shown line is elided).
    PeriodTextBlock(const QFont& font, const WorkPeriodColor& color, qreal lineSpacing, int maxLines,
                    QWidget* parent = nullptr);
    PeriodTextBlock(const QFont& font, WorkPeriodStyle::Role role, qreal lineSpacing, int maxLines,
                    QWidget* parent = nullptr);
    ~PeriodTextBlock() override;

    void setText(const std::string& text);
    void setRuns(std::vector<PeriodTextRun> runs);
    // The text as drawn, without formats.
    QString text() const { return text_; }
    const std::vector<PeriodTextRun>& runs() const { return runs_; }
    void setColor(const WorkPeriodColor& color);
    // One line that never wraps (a button's title).
    void setSingleLineNoWrap(bool noWrap);
    // The widest a wrapping text asks to be.
    void setPreferredWidth(int width);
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
    qreal layOut(QTextLayout& layout, qreal width, bool* cut = nullptr, bool paint = false) const;
    const Link* linkAt(QPointF point) const;

    std::vector<PeriodTextRun> runs_;
    QString text_;
    std::vector<Link> links_;
    QFont font_;
    WorkPeriodColor color_;
    qreal lineSpacing_;
    int maxLines_;
    int preferredWidth_ = 420;
    bool noWrap_ = false;
    const Link* pressed_ = nullptr;
    std::function<void(const std::string&)> linkHandler_;
    // Heights laid out for the last few widths asked; cleared with the text.
    static constexpr size_t kKeptHeights = 4;
    mutable std::vector<std::pair<int, int>> heights_;
};

// A block that shows `text`, named `name` when one is given.
PeriodTextBlock* periodText(const std::string& text, const QFont& font, WorkPeriodStyle::Role role, qreal lineSpacing,
                            QWidget* parent, const char* name = nullptr, int maxLines = 0);

}  // namespace quenby::app
