#pragma once

// The panel's suggestion surface: one card with a greeting phase (the orb,
// one large greeting sentence and a fixed subtitle) and a content phase (its
// position among the navigable cards, the title, a recap of the related work
// item, the suggested next action, the reason, a button that reopens where
// the user left off, the navigation and the answers). The model runs every
// timer and decides the phase; the card reports hover and forwards actions.
// Text from the agent or observed windows is shown as plain text. The widget
// includes the root view's 8-point padding. Main thread only.

#include <QAbstractButton>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>

#include "AmbrelKit/model/AmbrelPanelActions.h"
#include "AmbrelKit/model/AmbrelPanelState.h"
#include "AmbrelKit/panel/AmbrelPanelAppearance.h"
#include "AmbrelKit/panel/AmbrelPanelSurface.h"
#include "AmbrelKit/panel/ReminderCardRegion.h"
#include "AmbrelKit/panel/AmbrelWindowDrag.h"
#include "QuenbyCore/activework/model/recommendations/WorkContextTarget.h"
#include "QuenbyCore/foundation/Scheduler.h"
#include "QuenbyCore/recommendations/WorkContextRestorer.h"

class QLabel;
class QScrollArea;

namespace ambrel {

class AmbrelFieldMark;
class AmbrelSelectableText;
class AmbrelSwapOverlay;
class ReminderCollapseButton;
class ReminderFeedbackActions;

// The round previous or next button of the card's footer.
class SuggestionNavigationButton final : public QAbstractButton {
    Q_OBJECT

public:
    SuggestionNavigationButton(std::string symbol, const QString& label, QWidget* parent = nullptr);
    void setAppearance(const AmbrelPanelAppearance& appearance);
    QSize sizeHint() const override { return {30, 30}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::string symbol_;
    AmbrelPanelAppearance appearance_;
};

class SuggestionCardView final : public QWidget {
    Q_OBJECT

public:
    // How one phase looks during a phase change at eased progress `p`
    // (0...1): the leaving one shrinks a little and fades out, the entering
    // one grows back from that scale and fades in.
    struct PhaseLook {
        double opacity = 1;
        double scale = 1;
        friend bool operator==(const PhaseLook&, const PhaseLook&) = default;
    };
    static constexpr double phaseChangeDuration = 0.44;
    static PhaseLook phaseLook(bool greeting, bool entering, double p);

    // Opens a work context through the restorer, which answers later.
    using ContextRestorer = quenby::WorkContextRestoration;

    static constexpr int rootPadding = 8;
    static constexpr int cardPadding = 26;
    static constexpr const char* manualAdvanceReason = "advanced_recommendation_stack_manually";

    // `measuresContent`: the size resolver's copy, which always lays out the
    // content, ignores the pointer and draws no surface.
    SuggestionCardView(AmbrelPanelActions& actions, quenby::Scheduler& main, ContextRestorer restoreContext,
                       bool measuresContent, QWidget* parent = nullptr);

    void setState(const AmbrelPanelState& state);
    void setAppearance(const AmbrelPanelAppearance& appearance);

    static std::optional<quenby::ActiveWorkItem> relatedItem(const quenby::AmbrelSuggestion& card,
                                                             const AmbrelPanelState& state,
                                                             const AmbrelPanelActions& actions);
    static std::string recapText(const quenby::ActiveWorkItem& item);
    static std::string actionText(const std::string& message);
    static std::string positionText(int position, int total);
    // The action block's and the open-context button's region looks; their
    // baseline values follow the pointer on the card.
    static ReminderCardRegion actionRegion(bool cardHovered);
    static ReminderCardRegion contextRegion(bool cardHovered);

    bool showsContent() const;
    bool isHovering() const { return hovering_; }
    // A phase change is being drawn (never in the measuring copy or with reduced motion).
    bool isChangingPhase() const;
    double phaseChangeProgress() const;
    // For tests.
    QLabel* titleLabel() const { return title_; }
    QAbstractButton* openContextButton() const { return openContext_; }
    SuggestionNavigationButton* previousButton() const { return previous_; }
    SuggestionNavigationButton* nextButton() const { return next_; }
    QLabel* positionLabel() const { return position_; }
    // The texts drawn with added line spacing.
    AmbrelSelectableText* greetingView() const { return greetingText_; }
    AmbrelSelectableText* recapView() const { return recap_; }
    AmbrelSelectableText* actionView() const { return action_; }
    AmbrelSelectableText* reasonView() const { return reason_; }
    QWidget* footerDivider() const { return divider_; }
    ReminderFeedbackActions* feedback() const { return feedback_; }
    // The regions as drawn now.
    ReminderCardRegion actionBlockRegion() const;
    ReminderCardRegion openContextRegion() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildGreeting();
    void buildContent();
    void apply();
    void applyCard();
    void openContext();
    void setHovering(bool hovering);
    // The document at its natural height when that fits, else scrolling.
    void fitDocument();

    AmbrelPanelActions& actions_;
    quenby::Scheduler& main_;
    ContextRestorer restoreContext_;
    const bool measuresContent_;
    AmbrelPanelState state_;
    AmbrelPanelAppearance appearance_;
    std::optional<quenby::ActiveWorkItem> related_;
    bool hovering_ = false;
    AmbrelPanelSurface::Cache surfaceCache_;
    AmbrelWindowDrag drag_;
    std::optional<bool> shownContent_;
    AmbrelSwapOverlay* phaseChange_ = nullptr;

    QWidget* greeting_ = nullptr;
    QWidget* greetingHeader_ = nullptr;
    AmbrelFieldMark* greetingOrb_ = nullptr;
    AmbrelSelectableText* greetingText_ = nullptr;
    QLabel* greetingSubtitle_ = nullptr;
    ReminderCollapseButton* greetingCollapse_ = nullptr;

    QWidget* content_ = nullptr;
    QWidget* contentHeader_ = nullptr;
    AmbrelFieldMark* contentOrb_ = nullptr;
    QLabel* position_ = nullptr;
    ReminderCollapseButton* contentCollapse_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QWidget* document_ = nullptr;
    QLabel* title_ = nullptr;
    AmbrelSelectableText* recap_ = nullptr;
    QWidget* actionBlock_ = nullptr;
    AmbrelSelectableText* action_ = nullptr;
    AmbrelSelectableText* reason_ = nullptr;
    QAbstractButton* openContext_ = nullptr;
    QLabel* contextTitle_ = nullptr;
    SuggestionNavigationButton* previous_ = nullptr;
    SuggestionNavigationButton* next_ = nullptr;
    QWidget* divider_ = nullptr;
    ReminderFeedbackActions* feedback_ = nullptr;
};

}  // namespace ambrel
