#pragma once

// The main window's recommendation page: the proactive-recommendation switch
// and the history of stored recommendations, newest first, with a search
// over their texts. The page keeps only its search text: the list and the
// switch are the model's, and it follows the model's changes. Every
// appearance reloads the history once.

#include <QWidget>

#include <cstdint>
#include <vector>

#include "QuenbyApp/window/LocalTimeText.h"
#include "QuenbyApp/window/RecommendationPagePresentation.h"
#include "QuenbyCore/recommendations/WorkContextRestorer.h"

class QAbstractButton;
class QLabel;
class QLineEdit;
class QVBoxLayout;

namespace quenby::app {

class AppModel;
class RecommendationHistoryCard;
namespace kit {
class AmbrelSwitchRow;
}

class AmbrelRecommendationPage final : public QWidget {
public:
    // `model` must outlive the page. `restoreContext` reopens a card's work
    // context without blocking; absent: the context buttons cannot be pressed.
    AmbrelRecommendationPage(AppModel& model, WorkContextRestoration restoreContext, QWidget* parent = nullptr);
    ~AmbrelRecommendationPage() override;

    const RecommendationPageContent& content() const { return content_; }
    QLineEdit* searchField() const { return search_; }
    QAbstractButton* clearButton() const { return clear_; }
    kit::AmbrelSwitchRow* recommendationSwitch() const { return switch_; }
    // The cards shown, top to bottom.
    std::vector<RecommendationHistoryCard*> cards() const { return shown_; }
    // The empty state, visible when no card is shown.
    QWidget* emptyState() const { return empty_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refresh();
    void showCards();
    void showEmptyState(const RecommendationEmptyState& state);

    AppModel& model_;
    WorkContextRestoration restoreContext_;
    LocalTimeText times_;
    uint64_t observer_ = 0;
    RecommendationPageContent content_;
    bool hasContent_ = false;

    QLineEdit* search_;
    QAbstractButton* clear_;
    kit::AmbrelSwitchRow* switch_;
    QVBoxLayout* cardList_;
    QWidget* empty_;
    QLabel* emptySymbol_;
    QLabel* emptyTitle_;
    QLabel* emptyDetail_;
    std::vector<RecommendationHistoryCard*> shown_;
    // Every card built since the list last changed, shown or not, so a search
    // and its clearing only hide and show them.
    std::vector<RecommendationHistoryCard*> built_;
};

}  // namespace quenby::app
