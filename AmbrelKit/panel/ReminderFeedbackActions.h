#pragma once

// The answers under a reminder card: "已完成" and "不重要" for the work item
// the card is about, a saving indicator, the error line, and once an answer
// is committed either a status line (the card leaves the screen) or a
// receipt with "撤销" (the card stays). Every answer is one call on the
// panel actions; the state table below is derived from the panel state and
// the model's queries. Main thread only.

#include <QAbstractButton>
#include <QColor>
#include <QWidget>

#include <optional>
#include <string>

#include "AmbrelKit/model/AmbrelPanelActions.h"
#include "AmbrelKit/model/AmbrelPanelState.h"
#include "AmbrelKit/panel/AmbrelPanelAppearance.h"

class QLabel;

namespace ambrel {

// The look of a committed answer.
struct ReminderItemReceiptStyle {
    quenby::ActiveWorkItemDispositionKind kind = quenby::ActiveWorkItemDispositionKind::completed;

    QColor color(const AmbrelPanelAppearance& appearance) const;
    std::string symbol() const;
    std::string title() const;
};

// The small capsule that shows a committed answer on its own (the return
// briefing's rows): the style's title in its colour on a faint fill of it.
class ReminderItemReceiptBadge final : public QWidget {
    Q_OBJECT

public:
    explicit ReminderItemReceiptBadge(ReminderItemReceiptStyle style, QWidget* parent = nullptr);
    void setReceiptStyle(ReminderItemReceiptStyle style);
    void setAppearance(const AmbrelPanelAppearance& appearance);
    const ReminderItemReceiptStyle& receiptStyle() const { return style_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ReminderItemReceiptStyle style_;
    AmbrelPanelAppearance appearance_;
};

// What the answer area of one card shows.
struct ReminderFeedbackPresentation {
    enum class State { unavailable, idle, saving, failed, done };
    enum class Area { answers, statusLine, receipt };

    static constexpr const char* unavailableHelp = "这条提醒未关联单一的当前事项，请在正在推进中确认。";
    static constexpr const char* idleHelp = "修正这件工作的跟进状态";

    State state = State::unavailable;
    Area area = Area::answers;
    bool enabled = true;         // the whole area; off while any card's answer is saved
    bool answersEnabled = false;  // a single current item exists
    std::string help;
    bool showsActivity = false;  // this card's answer is being saved
    std::optional<quenby::ActiveWorkItemDispositionKind> committed;
    std::optional<std::string> error;  // this card's only

    // "已归档" / "已移出重点".
    std::string statusLine() const;
    // The receipt's line and note.
    std::string receiptLine() const;
    std::string receiptNote() const;

    static ReminderFeedbackPresentation make(const quenby::AmbrelSuggestion& card, const AmbrelPanelState& state,
                                             const AmbrelPanelActions& actions, bool collapsesOnSuccess);
};

// One answer: a round symbol and a title, both in the answer's colour.
class ReminderItemActionButton final : public QAbstractButton {
    Q_OBJECT

public:
    ReminderItemActionButton(const QString& title, std::string symbol, QColor color, QWidget* parent = nullptr);
    void setColor(QColor color);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::string symbol_;
    QColor color_;
};

// The "minus" in a card header that folds the panel back to the capsule.
class ReminderCollapseButton final : public QAbstractButton {
    Q_OBJECT

public:
    // A suggestion card's is 36 points on a faint primary disc; the return
    // briefing's is 28 points with a bold minus on a quaternary disc.
    enum class Look { card, briefing };

    ReminderCollapseButton(AmbrelPanelActions& actions, QWidget* parent = nullptr, Look look = Look::card);
    void setState(const AmbrelPanelState& state) { surface_ = state.surface; }
    void setAppearance(const AmbrelPanelAppearance& appearance);
    QSize sizeHint() const override { return {side(), side()}; }
    // On a card it collapses without bringing up the next queued card.
    static bool promotesQueuedRecommendation(AmbrelPanelState::Surface surface);

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override;

private:
    int side() const { return look_ == Look::briefing ? 28 : 36; }

    AmbrelPanelActions& actions_;
    Look look_;
    AmbrelPanelState::Surface surface_ = AmbrelPanelState::Surface::suggestion;
    AmbrelPanelAppearance appearance_;
};

// The answer area.
class ReminderFeedbackActions final : public QWidget {
    Q_OBJECT

public:
    ReminderFeedbackActions(AmbrelPanelActions& actions, bool collapsesOnSuccess, QWidget* parent = nullptr);

    void setCard(const quenby::AmbrelSuggestion& card, const AmbrelPanelState& state);
    void setAppearance(const AmbrelPanelAppearance& appearance);
    const ReminderFeedbackPresentation& presentation() const { return presentation_; }

    // For tests: the buttons as they are laid out.
    ReminderItemActionButton* completedButton() const { return completed_; }
    ReminderItemActionButton* notImportantButton() const { return notImportant_; }
    QAbstractButton* undoButton() const { return undo_; }

private:
    void apply();

    AmbrelPanelActions& actions_;
    const bool collapsesOnSuccess_;
    std::optional<quenby::AmbrelSuggestion> card_;
    ReminderFeedbackPresentation presentation_;
    AmbrelPanelAppearance appearance_;

    QWidget* answers_;
    QWidget* activity_;
    ReminderItemActionButton* completed_;
    ReminderItemActionButton* notImportant_;
    QLabel* statusLine_;
    QWidget* receipt_;
    QLabel* receiptSymbol_;
    QLabel* receiptLine_;
    QLabel* receiptNote_;
    QAbstractButton* undo_;
    QLabel* error_;
};

}  // namespace ambrel
