// The answers under a reminder card: the state table (unavailable, idle,
// saving, failed, done, with and without collapsing on success), what the
// buttons call, and the collapse button's promotion rule.

#include <QPainter>

#include <gtest/gtest.h>

#include "AmbrelKit/panel/AmbrelPalette.h"
#include "AmbrelKit/panel/ReminderFeedbackActions.h"
#include "PanelRenders.h"
#include "RecordingPanelActions.h"

using namespace ambrel;
using namespace ambrel::testing;
using quenby::ActiveWorkItemDispositionKind;
using State = ReminderFeedbackPresentation::State;
using Area = ReminderFeedbackPresentation::Area;

namespace {

quenby::AmbrelSuggestion card(const std::string& title) {
    quenby::AmbrelSuggestion s;
    s.id = quenby::Uuid::random();
    s.title = title;
    return s;
}

quenby::ActiveWorkItemFeedbackChange committed(ActiveWorkItemDispositionKind kind) {
    quenby::ActiveWorkItemFeedbackChange change;
    change.disposition.kind = kind;
    return change;
}

}  // namespace

TEST(ReminderFeedback, StateTable) {
    const auto shown = card("shown"), other = card("other");
    quenby::ActiveWorkItem item;
    item.title = "item";
    struct Case {
        const char* name;
        bool hasItem;
        std::optional<ActiveWorkItemDispositionKind> change;
        bool saving;
        const quenby::AmbrelSuggestion* savingCard;
        std::optional<std::string> error;
        bool collapses;
        State state;
        Area area;
        bool enabled, answersEnabled, activity, errorShown;
    };
    const Case cases[] = {
        {"unavailable", false, std::nullopt, false, nullptr, std::nullopt, true, State::unavailable, Area::answers, true, false, false, false},
        {"idle", true, std::nullopt, false, nullptr, std::nullopt, true, State::idle, Area::answers, true, true, false, false},
        {"saving this card", true, std::nullopt, true, &shown, std::nullopt, true, State::saving, Area::answers, false, true, true, false},
        {"saving another card", true, std::nullopt, true, &other, std::nullopt, true, State::saving, Area::answers, false, true, false, false},
        {"failed", true, std::nullopt, false, &shown, "未能保存，请重试。", true, State::failed, Area::answers, true, true, false, true},
        {"another card failed", true, std::nullopt, false, &other, "未能保存，请重试。", true, State::idle, Area::answers, true, true, false, false},
        {"done, collapsing", true, ActiveWorkItemDispositionKind::completed, false, nullptr, std::nullopt, true, State::done, Area::statusLine, true, true, false, false},
        {"done, staying", true, ActiveWorkItemDispositionKind::notAnItem, false, nullptr, std::nullopt, false, State::done, Area::receipt, true, true, false, false},
        {"undo failed, staying", true, ActiveWorkItemDispositionKind::completed, false, &shown, "未能撤销，请重试。", false, State::failed, Area::receipt, true, true, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingPanelActions actions;
        if (c.hasItem) actions.actionItem = item;
        if (c.change) actions.change = committed(*c.change);
        AmbrelPanelState state;
        state.isReminderActionSaving = c.saving;
        if (c.savingCard) state.reminderActionSuggestionID = c.savingCard->id;
        state.reminderActionError = c.error;
        const auto p = ReminderFeedbackPresentation::make(shown, state, actions, c.collapses);
        EXPECT_EQ(p.state, c.state);
        EXPECT_EQ(p.area, c.area);
        EXPECT_EQ(p.enabled, c.enabled);
        EXPECT_EQ(p.answersEnabled, c.answersEnabled);
        EXPECT_EQ(p.showsActivity, c.activity);
        EXPECT_EQ(p.error.has_value(), c.errorShown);
        EXPECT_EQ(p.help, c.hasItem ? ReminderFeedbackPresentation::idleHelp
                                    : ReminderFeedbackPresentation::unavailableHelp);
    }
}

TEST(ReminderFeedback, TextsOfTheCommittedAnswers) {
    ReminderFeedbackPresentation done;
    done.committed = ActiveWorkItemDispositionKind::completed;
    EXPECT_EQ(done.statusLine(), "已归档");
    EXPECT_EQ(done.receiptLine(), "已标记完成");
    EXPECT_EQ(done.receiptNote(), "这件事已归档，不再继续催办。");
    done.committed = ActiveWorkItemDispositionKind::notAnItem;
    EXPECT_EQ(done.statusLine(), "已移出重点");
    EXPECT_EQ(done.receiptLine(), "已设为不重要");
    EXPECT_EQ(done.receiptNote(), "这件事移出重点跟进，历史记录保留。");
    EXPECT_EQ(ReminderItemReceiptStyle{ActiveWorkItemDispositionKind::completed}.symbol(), "checkmark.circle.fill");
    EXPECT_EQ(ReminderItemReceiptStyle{ActiveWorkItemDispositionKind::completed}.title(), "已完成");
    EXPECT_EQ(ReminderItemReceiptStyle{ActiveWorkItemDispositionKind::notAnItem}.symbol(), "text.badge.minus");
    EXPECT_EQ(ReminderItemReceiptStyle{ActiveWorkItemDispositionKind::notAnItem}.title(), "不重要");
}

TEST(ReminderFeedback, ReceiptBadgesTakeTheirStyleAndNaturalSize) {
    panelApplication();
    const std::pair<ActiveWorkItemDispositionKind, QColor> kinds[] = {
        {ActiveWorkItemDispositionKind::completed, AmbrelPalette::positive()},
        {ActiveWorkItemDispositionKind::notAnItem, ambrelWithOpacity(AmbrelPanelAppearance{}.primary(), 0.8)},
    };
    QImage sheet(200, 60, QImage::Format_ARGB32_Premultiplied);
    sheet.fill(Qt::white);
    QPainter painter(&sheet);
    int x = 10;
    for (const auto& [kind, colour] : kinds) {
        ReminderItemReceiptBadge badge(ReminderItemReceiptStyle{kind});
        EXPECT_EQ(badge.accessibleName().toStdString(), ReminderItemReceiptStyle{kind}.title());
        const QFontMetrics metrics(badge.font());
        const QSize size = badge.sizeHint();
        EXPECT_GE(size.width(), metrics.horizontalAdvance(QString::fromStdString(badge.receiptStyle().title())) + 16);
        EXPECT_GE(size.height(), metrics.height() + 8);
        EXPECT_EQ(badge.sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);
        badge.resize(size);
        badge.render(&painter, QPoint(x, 20), QRegion(), QWidget::DrawChildren);
        // The capsule's fill is the style's colour at 0.1, here over white.
        const QColor fill = sheet.pixelColor(x + 5, 20 + size.height() / 2);
        const double a = colour.alphaF() * 0.1;
        EXPECT_NEAR(fill.redF(), 1 - a + colour.redF() * a, 0.02);
        EXPECT_NEAR(fill.greenF(), 1 - a + colour.greenF() * a, 0.02);
        EXPECT_NEAR(fill.blueF(), 1 - a + colour.blueF() * a, 0.02);
        x += size.width() + 12;
    }
    painter.end();
    savePanelRender(sheet, "receipt-badges.png");
}

TEST(ReminderFeedback, ClicksReachTheModelForTheShownCard) {
    panelApplication();
    RecordingPanelActions actions;
    actions.actionItem = quenby::ActiveWorkItem{};
    const auto shown = card("写周报");
    ReminderFeedbackActions area(actions, true);
    area.setCard(shown, {});
    area.resize(480, 120);
    area.show();
    area.completedButton()->click();
    area.notImportantButton()->click();
    EXPECT_EQ(actions.calls, (std::vector<std::string>{"completed(写周报)", "notImportant(写周报)"}));
    savePanelRender(area.grab().toImage(), "feedback-idle.png");

    // Unavailable: the buttons do nothing.
    actions.calls.clear();
    actions.actionItem.reset();
    area.setCard(shown, {});
    area.completedButton()->click();
    EXPECT_TRUE(actions.calls.empty());
    EXPECT_EQ(area.completedButton()->parentWidget()->toolTip().toStdString(),
              ReminderFeedbackPresentation::unavailableHelp);

    // Done on a card that stays: the receipt's undo.
    ReminderFeedbackActions staying(actions, false);
    actions.change = committed(ActiveWorkItemDispositionKind::completed);
    actions.actionItem = quenby::ActiveWorkItem{};
    staying.setCard(shown, {});
    staying.resize(480, 120);
    staying.show();
    staying.undoButton()->click();
    EXPECT_EQ(actions.calls, std::vector<std::string>{"undo(写周报)"});
    savePanelRender(staying.grab().toImage(), "feedback-receipt.png");

    // While saving everything is disabled.
    AmbrelPanelState saving;
    saving.isReminderActionSaving = true;
    saving.reminderActionSuggestionID = shown.id;
    actions.calls.clear();
    staying.setCard(shown, saving);
    staying.undoButton()->click();
    EXPECT_TRUE(actions.calls.empty());
}

TEST(ReminderFeedback, CollapseOnACardDoesNotPromoteTheNextCard) {
    panelApplication();
    RecordingPanelActions actions;
    ReminderCollapseButton button(actions);
    using Surface = AmbrelPanelState::Surface;
    for (Surface surface : {Surface::suggestion, Surface::returnBriefing, Surface::capsule, Surface::workRadar}) {
        AmbrelPanelState state;
        state.surface = surface;
        button.setState(state);
        button.click();
    }
    EXPECT_EQ(actions.calls, (std::vector<std::string>{"collapse", "collapse", "collapse(promote)", "collapse(promote)"}));
    EXPECT_EQ(button.accessibleName(), "收起提醒");
    EXPECT_EQ(button.toolTip(), "收起");
}
