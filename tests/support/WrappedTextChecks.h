#pragma once

// Whether a view's wrapped texts stay inside their labels: a plain word-wrapped
// label breaks between words only, so a word longer than its room runs past
// the label's edge and is cut there; a wrapping label breaks inside it.

#include <QLabel>
#include <QString>
#include <QTextLayout>

#include <algorithm>
#include <string>

#include <gtest/gtest.h>

#include "AmbrelKit/panel/AmbrelWrappingLabel.h"

namespace quenby::testing {

// The widest line `label` lays its text out in at its width.
inline qreal widestWrappedLine(const QLabel& label) {
    const int width = label.contentsRect().width();
    if (auto* wrapping = dynamic_cast<const ambrel::AmbrelWrappingLabel*>(&label)) return wrapping->widestLine(width);
    QTextLayout layout(label.text(), label.font());
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    qreal widest = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        widest = std::max(widest, line.naturalTextWidth());
    }
    layout.endLayout();
    return widest;
}

// No wrapped text of `root` runs past its label's edge, nor its label past
// the window's.
inline void expectNoTextCut(QWidget* root, const QString& view) {
    for (auto* label : root->findChildren<QLabel*>()) {
        if (!label->isVisibleTo(root) || !label->wordWrap() || label->text().isEmpty()) continue;
        const std::string name = view.toStdString() + ": " + label->objectName().toStdString() + " " +
                                 label->text().left(40).toStdString();
        EXPECT_LE(widestWrappedLine(*label), label->contentsRect().width() + 1) << name;
        // A label grown to its longest word is cut by the view instead.
        if (label->window() == root->window())
            EXPECT_LE(label->mapTo(root->window(), QPoint(label->width(), 0)).x(), root->window()->width()) << name;
    }
}

}  // namespace quenby::testing
