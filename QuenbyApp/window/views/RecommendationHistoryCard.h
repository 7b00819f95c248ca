#pragma once

// One stored recommendation on the recommendation page: its kind and delivery
// labels and time, the title and message, the item the user was working on,
// a button back to the work context, and the reason with the user's rating.
// Every record text is shown as plain text.

#include <QWidget>

#include "QuenbyApp/window/RecommendationPagePresentation.h"
#include "QuenbyCore/recommendations/WorkContextRestorer.h"

class QAbstractButton;

namespace quenby::app {

class RecommendationHistoryCard final : public QWidget {
public:
    // `restoreContext` reopens the card's work context off the main thread;
    // absent: the context button shows but cannot be pressed.
    RecommendationHistoryCard(RecommendationCardContent content, WorkContextRestoration restoreContext,
                              QWidget* parent = nullptr);

    const RecommendationCardContent& content() const { return content_; }
    // The button back to the work context; null without a target.
    QAbstractButton* contextButton() const { return contextButton_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    RecommendationCardContent content_;
    WorkContextRestoration restoreContext_;
    QAbstractButton* contextButton_ = nullptr;
};

}  // namespace quenby::app
