#pragma once

// A plain-text label that wraps downwards and never widens its page: lines
// break between words, and inside a word longer than the room (an address, a
// path, a name without spaces), so no text is cut at the label's edge. Its
// height follows its width.

#include <QLabel>

namespace ambrel {

class AmbrelWrappingLabel final : public QLabel {
public:
    AmbrelWrappingLabel(const QString& text, const QFont& font, const QColor& color, QWidget* parent);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // The widest line the text takes when laid out `width` wide.
    qreal widestLine(int width) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // Lays the text out `width` wide, draws it when `painter` is given, and
    // answers its height and its widest line.
    std::pair<qreal, qreal> layOut(int width, QPainter* painter) const;
};

// Sets a label's text with the whole text as its tooltip too, for a label
// whose height is capped.
void setWrappedText(QLabel* label, const QString& text);

}  // namespace ambrel
