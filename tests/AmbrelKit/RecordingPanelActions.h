#pragma once

// A panel model stand-in for the view tests: records every call the views
// make, in order, and answers the card's queries from fields the test sets.

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "AmbrelKit/model/AmbrelPanelActions.h"

namespace ambrel::testing {

class RecordingPanelActions final : public AmbrelPanelActions {
public:
    std::vector<std::string> calls;
    std::vector<quenby::Uuid> openedContextCards;
    std::optional<quenby::ActiveWorkItemFeedbackChange> change;
    std::optional<quenby::ActiveWorkItem> actionItem;
    bool canGoNext = false;
    int navigationIndex = 0;
    bool recordedFeedback = false;
    // Answers by card, before `change`.
    std::map<quenby::Uuid, quenby::ActiveWorkItemFeedbackChange> changesByCard;
    std::vector<quenby::Uuid> previewed;          // showReturnBriefingPreview, in order
    std::vector<std::pair<quenby::Uuid, bool>> titleHovers;
    std::map<quenby::Uuid, double> cardHeights;  // the last height reported per card
    int cardHeightReports = 0;

    void start() override { calls.push_back("start"); }
    void refreshActiveWork(bool force) override { calls.push_back(force ? "refresh(force)" : "refresh"); }
    void showWorkRadar() override { calls.push_back("showWorkRadar"); }
    void dragWindow(double dx, double dy) override {
        calls.push_back("dragWindow(" + std::to_string(static_cast<int>(dx)) + "," + std::to_string(static_cast<int>(dy)) + ")");
    }
    void endWindowDrag() override { calls.push_back("endWindowDrag"); }
    void setSuggestionHovering(bool hovering) override {
        calls.push_back(hovering ? "setSuggestionHovering(true)" : "setSuggestionHovering(false)");
    }
    void showPreviousRecommendation() override { calls.push_back("showPreviousRecommendation"); }
    bool advanceRecommendationStack(const std::string& reason) override {
        calls.push_back("advanceRecommendationStack(" + reason + ")");
        return true;
    }
    void collapse(bool promote) override { calls.push_back(promote ? "collapse(promote)" : "collapse"); }
    void markSuggestionContextOpened(const quenby::Uuid& cardID) override {
        calls.push_back("markSuggestionContextOpened");
        openedContextCards.push_back(cardID);
    }
    void performReminderAction(quenby::ActiveWorkItemUserIntent intent, const quenby::AmbrelSuggestion& card) override {
        calls.push_back(std::string(intent == quenby::ActiveWorkItemUserIntent::completed ? "completed" : "notImportant") +
                        "(" + card.title + ")");
    }
    void undoReminderAction(const quenby::AmbrelSuggestion& card) override { calls.push_back("undo(" + card.title + ")"); }

    void setReturnBriefingListHovering(bool hovering) override {
        calls.push_back(hovering ? "setReturnBriefingListHovering(true)" : "setReturnBriefingListHovering(false)");
    }
    void setReturnBriefingTitleHovering(const quenby::Uuid& id, bool hovering) override {
        calls.push_back(hovering ? "setReturnBriefingTitleHovering(true)" : "setReturnBriefingTitleHovering(false)");
        titleHovers.emplace_back(id, hovering);
    }
    void setReturnBriefingFocusHovering(bool hovering) override {
        calls.push_back(hovering ? "setReturnBriefingFocusHovering(true)" : "setReturnBriefingFocusHovering(false)");
    }
    void showReturnBriefingPreview(const quenby::Uuid& id) override {
        calls.push_back("showReturnBriefingPreview");
        previewed.push_back(id);
    }
    void reportReturnBriefingCardHeight(const quenby::Uuid& id, double height) override {
        cardHeights[id] = height;
        ++cardHeightReports;
    }

    std::optional<quenby::ActiveWorkItemFeedbackChange> reminderChange(const quenby::AmbrelSuggestion& card) const override {
        if (auto it = changesByCard.find(card.id); it != changesByCard.end()) return it->second;
        return change;
    }
    std::optional<quenby::ActiveWorkItem> reminderActionItem(const quenby::AmbrelSuggestion&) const override {
        return actionItem;
    }
    bool canNavigateToNextRecommendation() const override { return canGoNext; }
    int recommendationNavigationIndex() const override { return navigationIndex; }
    bool hasRecordedFeedback() const override { return recordedFeedback; }
};

}  // namespace ambrel::testing
