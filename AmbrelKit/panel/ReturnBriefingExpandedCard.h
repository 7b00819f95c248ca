#pragma once

// The open card of the return briefing: a header row (icon, title, position
// in the briefing, status chip or receipt badge) above the detail content
// (where the work stands, the next action, the button that reopens the
// place of work, and the answers). Both derive everything from the panel
// state and the model's queries on each update and keep nothing else.
// Text from the agent is plain text. Main thread only.

#include <QWidget>

#include <functional>
#include <optional>
#include <string>

#include "AmbrelKit/model/AmbrelPanelActions.h"
#include "AmbrelKit/model/AmbrelPanelState.h"
#include "AmbrelKit/panel/AmbrelPanelAppearance.h"
#include "AmbrelKit/panel/ReturnBriefingLayout.h"
#include "QuenbyCore/activework/model/recommendations/WorkContextTarget.h"
#include "QuenbyCore/recommendations/WorkContextRestorer.h"

class QAbstractButton;
class QLabel;

namespace ambrel {

class ReminderFeedbackActions;
class ReminderItemReceiptBadge;

// Opens a work context; the answer comes later, on the main thread.
using ReturnBriefingContextRestorer = quenby::WorkContextRestoration;

class ReturnBriefingDetailContent final : public QWidget {
public:
    ReturnBriefingDetailContent(AmbrelPanelActions& actions, bool showsHeading, QWidget* parent = nullptr);

    void setCard(const quenby::AmbrelSuggestion& card, const AmbrelPanelState& state);
    void setAppearance(const AmbrelPanelAppearance& appearance);
    void setContextRestorer(ReturnBriefingContextRestorer restorer) { restorer_ = std::move(restorer); }

    // For tests.
    QLabel* captionLabel() const { return caption_; }
    QLabel* milestoneLabel() const { return milestone_; }
    QWidget* actionBlock() const { return actionBlock_; }
    QLabel* actionLabel() const { return action_; }
    QAbstractButton* contextButton() const { return context_; }
    ReminderFeedbackActions* feedback() const { return feedback_; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

private:
    void apply();
    void openContext();

    AmbrelPanelActions& actions_;
    const bool showsHeading_;
    ReturnBriefingContextRestorer restorer_;
    std::optional<quenby::AmbrelSuggestion> card_;
    AmbrelPanelState state_;
    AmbrelPanelAppearance appearance_;
    std::optional<quenby::ActiveWorkItem> related_;

    QLabel* heading_;
    QLabel* caption_;
    QLabel* milestone_;
    QWidget* actionBlock_;
    QWidget* actionSymbol_;
    QLabel* action_;
    QWidget* divider_;
    QAbstractButton* context_;
    QWidget* contextSymbol_;
    QLabel* contextCaption_;
    QLabel* contextTitle_;
    QWidget* contextForward_;
    ReminderFeedbackActions* feedback_;
};

class ReturnBriefingExpandedCard final : public QWidget {
public:
    explicit ReturnBriefingExpandedCard(AmbrelPanelActions& actions, QWidget* parent = nullptr);

    // `title` and `status` come from the host; `position` is 1-based.
    void setCard(const quenby::AmbrelSuggestion& card, const std::string& title,
                 std::optional<quenby::ActiveWorkItemStatus> status, int position, int totalCount,
                 const AmbrelPanelState& state);
    void setAppearance(const AmbrelPanelAppearance& appearance);
    void setContextRestorer(ReturnBriefingContextRestorer restorer);

    const std::optional<quenby::AmbrelSuggestion>& card() const { return card_; }
    // The committed answer's kind, if any.
    std::optional<quenby::ActiveWorkItemDispositionKind> receipt() const { return receipt_; }
    std::optional<ReturnBriefingIcon> headerIcon() const;
    // For tests.
    QLabel* titleLabel() const { return title_; }
    QLabel* positionLabel() const { return position_; }
    QLabel* chipLabel() const { return chip_; }
    ReminderItemReceiptBadge* badge() const { return badge_; }
    ReturnBriefingDetailContent* detail() const { return detail_; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    AmbrelPanelActions& actions_;
    std::optional<quenby::AmbrelSuggestion> card_;
    std::optional<quenby::ActiveWorkItemStatus> status_;
    std::optional<quenby::ActiveWorkItemDispositionKind> receipt_;
    AmbrelPanelAppearance appearance_;

    QWidget* icon_;
    QLabel* title_;
    QWidget* positionBox_;
    QWidget* positionSymbol_;
    QLabel* position_;
    QLabel* chip_;
    ReminderItemReceiptBadge* badge_;
    QWidget* divider_;
    ReturnBriefingDetailContent* detail_;
};

}  // namespace ambrel
