#pragma once

// Read-only plain text the mouse can select, wrapped between words and, where
// a word is longer than its room (a long title, an address), inside it; as
// tall as its lines at the width it gets. A selectable QLabel only breaks
// between words and would widen its page instead. Never rich text, never
// links; the wheel scrolls the page around it.

#include <QTextEdit>

#include <functional>

namespace ambrel {

class AmbrelSelectableText final : public QTextEdit {
public:
    // The text's colour for a palette, asked again whenever the palette changes.
    using Color = std::function<QColor(const QPalette&)>;

    // `lineSpacing` adds that many pixels between lines; 0 keeps the font's.
    AmbrelSelectableText(const QString& text, const QFont& font, Color color, qreal lineSpacing, QWidget* parent);

    // Replaces the text, always as plain text (QTextEdit's own setText would
    // guess markup), keeping the line spacing; the same text changes nothing,
    // so a selection survives a refresh.
    void setText(const QString& text);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void applyColor();
    void applyLineSpacing();

    Color color_;
    qreal lineSpacing_;
};

}  // namespace ambrel
