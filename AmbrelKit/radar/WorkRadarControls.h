#pragma once

// Small controls the radar's widgets share: a button that reports hover
// (switched off while the list scrolls), a painted capsule button, and a
// plain-text title of at most a given number of lines, cut at the tail.

#include <QAbstractButton>
#include <QColor>
#include <QToolButton>
#include <QWidget>

#include <functional>

namespace ambrel {

class WorkRadarHoverButton : public QToolButton {
public:
    explicit WorkRadarHoverButton(QWidget* parent = nullptr);

    // Called with each change of hover while tracking is on.
    void onHover(std::function<void(bool)> handler) { onHover_ = std::move(handler); }
    // Off: the pointer is ignored and a current hover ends.
    void setHoverTracking(bool enabled);
    bool isHovering() const { return hovering_; }

protected:
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;

private:
    void setHovering(bool hovering);

    std::function<void(bool)> onHover_;
    bool tracking_ = true;
    bool hovering_ = false;
};

class WorkRadarTitleLabel : public QWidget {
public:
    WorkRadarTitleLabel(const QFont& font, int maximumLines, QWidget* parent = nullptr);

    void setText(const QString& text);
    QString text() const { return text_; }
    // Where each line sits across the width (default: leading).
    void setLineAlignment(Qt::Alignment alignment);
    // The ink; by default the panel look's label colour, never Qt's palette,
    // which stays light-themed while the panel turns dark.
    void setColor(const QColor& color);
    // The text as drawn at `width`: whole lines, the last one cut with "…".
    QStringList lines(int width) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString text_;
    int maximumLines_;
    Qt::Alignment lineAlignment_ = Qt::AlignLeft;
    QColor color_;
};

// A still progress ring in place of a button while work runs.
class WorkRadarProgressRing : public QWidget {
public:
    explicit WorkRadarProgressRing(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent*) override;
};

}  // namespace ambrel
