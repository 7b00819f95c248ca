#pragma once

// Everything the floating panel shows, as one plain value: the views read it
// and never write it; the panel model replaces it field by field on the main
// thread and announces each change.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "QuenbyCore/activework/model/ActiveWorkItem.h"
#include "QuenbyCore/activework/model/ActiveWorkItemDisposition.h"
#include "QuenbyCore/activework/model/ActiveWorkSnapshot.h"
#include "QuenbyCore/activework/model/AmbrelSuggestion.h"
#include "QuenbyCore/activework/model/AmbrelSuggestionKind.h"
#include "QuenbyCore/activework/store/ActiveWorkItemFeedback.h"
#include "QuenbyCore/foundation/Timestamp.h"
#include "QuenbyCore/foundation/Uuid.h"

namespace ambrel {

enum class AmbrelFieldEventKind { newItem, completed, progressing, waiting, atRisk, paused, restored };

// One animation of the capsule's field.
struct AmbrelFieldEvent {
    quenby::Uuid id;
    AmbrelFieldEventKind kind = AmbrelFieldEventKind::progressing;
    quenby::Timestamp createdAt;
    bool isWorkReceipt = false;

    friend bool operator==(const AmbrelFieldEvent&, const AmbrelFieldEvent&) = default;
};

struct AmbrelPanelState {
    enum class Surface { capsule, suggestion, returnBriefing, workRadar };
    enum class SuggestionPresentationPhase { greeting, content };
    // What kind of operation the published change comes from: the radar moves
    // its list in 0.22 s for a disposition or a restore, in 0.18 s otherwise.
    enum class ListChange { other, dispositionOrRestore };

    // A radar disposition that can still be undone.
    struct PendingItemAction {
        quenby::Uuid id;
        quenby::ActiveWorkItem item;  // as it was when the action was taken
        quenby::ActiveWorkItemDisposition disposition;
        // What the item had before, which an undo puts back.
        std::optional<quenby::ActiveWorkItemDisposition> previousDisposition;
        std::optional<quenby::ActiveWorkItem> previousCompletedItem;

        friend bool operator==(const PendingItemAction&, const PendingItemAction&) = default;
    };

    // An entry of the radar's completed archive.
    struct ArchivedCompletedItem {
        quenby::ActiveWorkItemDisposition disposition;
        std::optional<quenby::ActiveWorkItem> item;  // the completed item as last known

        const std::string& id() const { return disposition.stableKey; }
        const std::string& title() const { return item ? item->title : disposition.title; }

        friend bool operator==(const ArchivedCompletedItem&, const ArchivedCompletedItem&) = default;
    };

    static constexpr const char* initialStatusMessage = "正在读取本地工作记忆";

    Surface surface = Surface::capsule;
    bool isCompletedArchiveExpanded = false;
    std::optional<quenby::ActiveWorkSnapshot> snapshot;  // as stored, before the user's corrections
    std::vector<quenby::ActiveWorkItem> workItems;       // the followed items of the corrected snapshot
    std::vector<quenby::ActiveWorkItem> allOrganizationItems;
    std::optional<std::string> organizationMessage;
    bool canUndoOrganization = false;
    std::vector<ArchivedCompletedItem> completedItems;  // newest completion first
    std::optional<quenby::AmbrelSuggestion> suggestion;
    std::vector<quenby::AmbrelSuggestion> returnBriefingCards;
    // Feedback committed from briefing cards, by card id.
    std::map<quenby::Uuid, quenby::ActiveWorkItemFeedbackChange> returnBriefingReceipts;
    std::optional<quenby::Uuid> selectedReturnBriefingID;
    bool isRefreshing = false;
    std::string statusMessage = initialStatusMessage;
    std::optional<std::string> inferenceError;
    std::optional<PendingItemAction> pendingItemAction;
    std::optional<quenby::ActiveWorkItemFeedbackChange> reminderItemChange;
    std::optional<quenby::Uuid> reminderActionSuggestionID;
    std::optional<std::string> reminderActionError;
    bool isReminderActionSaving = false;
    int queuedRecommendationCount = 0;
    int recommendationNavigationPosition = 0;
    int recommendationNavigationTotal = 0;
    SuggestionPresentationPhase suggestionPresentationPhase = SuggestionPresentationPhase::content;
    std::string suggestionGreeting;
    bool isReturnPresentationReady = false;
    std::optional<AmbrelFieldEvent> visualEvent;
    // The rating last given on a card: none until one is given (the capsule's orb stays lit meanwhile).
    std::optional<quenby::AmbrelSuggestionFeedback> lastFeedback;
    // Set only while such an operation publishes its changes.
    ListChange listChange = ListChange::other;

    std::optional<quenby::Timestamp> generatedAt() const {
        if (!snapshot) return std::nullopt;
        return snapshot->generatedAt;
    }

    friend bool operator==(const AmbrelPanelState&, const AmbrelPanelState&) = default;
};

// The surface's raw value ("capsule", "suggestion", "returnBriefing",
// "workRadar") and back; any other text gives none.
std::string_view surfaceRawValue(AmbrelPanelState::Surface surface);
std::optional<AmbrelPanelState::Surface> surfaceFromRawValue(std::string_view raw);

}  // namespace ambrel
