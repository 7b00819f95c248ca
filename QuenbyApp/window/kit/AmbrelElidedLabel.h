#pragma once

// A one-line plain-text label that never widens its page: a text longer than
// the room it gets ends in "…" (or loses its middle, for paths) and shows
// whole in its tooltip. Its minimum width is a few characters, whatever the
// text.

#include <QLabel>

namespace quenby::app::kit {

class AmbrelElidedLabel final : public QLabel {
public:
    AmbrelElidedLabel(const QString& text, const QFont& font, const QColor& color, QWidget* parent,
                      Qt::TextElideMode mode = Qt::ElideRight);

    void setFullText(const QString& text);
    const QString& fullText() const { return full_; }
    // Whether the text shown is shortened.
    bool isElided() const { return text() != full_; }

    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void elide();

    QString full_;
    Qt::TextElideMode mode_;
};

}  // namespace quenby::app::kit
