#pragma once

// Whether a view's wrapped texts stay inside their labels: a plain word-wrapped
// label breaks between words only, so a word longer than its room runs past
// the label's edge and is cut there; a wrapping label breaks inside it.

#include <QLabel>
#include <QString>
#include <QTextLayout>

#include <algorithm>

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

// No wrapped text of `root` runs past its label's edge.
inline void expectNoTextCut(QWidget* root, const QString& view) {
    for (auto* label : root->findChildren<QLabel*>()) {
        if (!label->isVisibleTo(root) || !label->wordWrap() || label->text().isEmpty()) continue;
        EXPECT_LE(widestWrappedLine(*label), label->contentsRect().width() + 1)
            << view.toStdString() << ": " << label->objectName().toStdString() << " "
            << label->text().left(40).toStdString();
    }
}

}  // namespace quenby::testing
