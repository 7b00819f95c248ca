// The return briefing's sizes, texts, row retreat, zoom and scroll stepping.

#include <gtest/gtest.h>

#include "AmbrelKit/panel/ReturnBriefingLayout.h"

using namespace ambrel;
using quenby::ActiveWorkItemDispositionKind;
using quenby::ActiveWorkItemStatus;
using quenby::AmbrelSuggestionKind;

namespace {

quenby::AmbrelSuggestion cardOfKind(AmbrelSuggestionKind kind) {
    quenby::AmbrelSuggestion card;
    card.id = quenby::Uuid::random();
    card.kind = kind;
    return card;
}

}  // namespace

TEST(ReturnBriefingLayout, OverviewHeightCountsAtMostFiveRowsWithinItsBounds) {
    const std::vector<std::pair<int, double>> cases = {{0, 250}, {1, 250}, {2, 250}, {3, 290},
                                                       {4, 342}, {5, 394}, {12, 394}, {-3, 250}};
    for (const auto& [count, height] : cases)
        EXPECT_DOUBLE_EQ(ReturnBriefingLayoutMetrics::overviewHeight(count), height) << count << " cards";
    EXPECT_DOUBLE_EQ(ReturnBriefingLayoutMetrics::detailCardWidth, 524);
}

TEST(ReturnBriefingLayout, NeighborAllowanceCountsTheRowsAroundACard) {
    EXPECT_DOUBLE_EQ(ReturnBriefingLayoutMetrics::neighborAllowance(0, 1), 0);
    EXPECT_DOUBLE_EQ(ReturnBriefingLayoutMetrics::neighborAllowance(0, 3), 46);
    EXPECT_DOUBLE_EQ(ReturnBriefingLayoutMetrics::neighborAllowance(1, 3), 92);
    EXPECT_DOUBLE_EQ(ReturnBriefingLayoutMetrics::neighborAllowance(2, 3), 46);
}

TEST(ReturnBriefingLayout, ActionTextJoinsLinesDropsTheAdviceWordAndTheTrailingMilestone) {
    quenby::ActiveWorkItem item;
    item.currentMilestone = "  发给团队\n";
    struct Case {
        std::string message;
        bool withItem;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"建议先回复客户", false, "接下来，先回复客户。"},
        {"先确认排期？", false, "接下来，先确认排期？"},
        {"整理周报：发给团队", true, "接下来，整理周报。"},
        {"整理周报: 发给团队", true, "接下来，整理周报。"},
        {"先看\n\n  评审意见  \r\n再改", false, "接下来，先看 评审意见 再改。"},
        {"先看\u2028再改\u0085然后\v发出!", false, "接下来，先看 再改 然后 发出!"},
        {"", false, "接下来，"},
        {"   \n  ", true, "接下来，"},
        {"把发给团队的稿子定下来", true, "接下来，把发给团队的稿子定下来。"},
        {"发给团队", true, "接下来，"},
        {" 建议 先回复", false, "接下来， 先回复。"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(returnBriefingActionText(c.message, c.withItem ? std::optional(item) : std::nullopt), c.expected)
            << c.message;
    }
}

TEST(ReturnBriefingLayout, HeaderSummaryAndHeadingFollowTheHandledCount) {
    EXPECT_EQ(ReturnBriefingTexts::headerTitle({}), "欢迎回来");
    EXPECT_EQ(ReturnBriefingTexts::headerTitle({cardOfKind(AmbrelSuggestionKind::workdayStart)}), "今天从这些事情开始");
    EXPECT_EQ(ReturnBriefingTexts::headerTitle({cardOfKind(AmbrelSuggestionKind::longResume)}), "欢迎回来");
    EXPECT_EQ(ReturnBriefingTexts::headerTitle({cardOfKind(AmbrelSuggestionKind::nextStep),
                                                cardOfKind(AmbrelSuggestionKind::workdayStart)}),
              "继续刚才的工作");

    struct Case {
        int n, h;
        std::string summary, heading;
    };
    const std::vector<Case> cases = {
        {3, 0, "有 3 件工作值得继续关注", "接下来可以关注"},
        {3, 3, "本轮 3 件工作已全部处理", "本轮事项已全部处理"},
        {3, 1, "还有 2 件待关注 · 1 件已处理", "本轮工作梳理"},
        {12, 0, "有 12 件工作值得继续关注", "接下来可以关注"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ReturnBriefingTexts::summary(c.n, c.h), c.summary);
        EXPECT_EQ(ReturnBriefingTexts::overviewHeading(c.n, c.h), c.heading);
    }
    EXPECT_EQ(ReturnBriefingTexts::position(3, 5), "3/5");
    EXPECT_EQ(ReturnBriefingTexts::neighborAccessibleName(true, "周报"), "上一个事项，周报");
    EXPECT_EQ(ReturnBriefingTexts::neighborAccessibleName(false, "周报"), "下一个事项，周报");
}

TEST(ReturnBriefingLayout, RetreatOffsetsGrowWithDistanceUpToThirtyFour) {
    const std::vector<double> aroundThird = {-26, -22, 0, 22, 26};
    for (int i = 0; i < 5; ++i) EXPECT_DOUBLE_EQ(returnBriefingRetreatOffset(i, 2), aroundThird[i]) << i;
    const std::vector<double> belowFirst = {0, 22, 26, 30, 34, 34, 34};
    for (int i = 0; i < 7; ++i) EXPECT_DOUBLE_EQ(returnBriefingRetreatOffset(i, 0), belowFirst[i]) << i;
    EXPECT_DOUBLE_EQ(returnBriefingRetreatOffset(3, std::nullopt), 0);
}

TEST(ReturnBriefingLayout, StatusAndReceiptTables) {
    using Tone = ReturnBriefingTone;
    struct Case {
        std::optional<ActiveWorkItemStatus> status;
        std::optional<ActiveWorkItemDispositionKind> receipt;
        std::string symbol;
        Tone tone;
        std::optional<std::string> chip;
    };
    const std::vector<Case> cases = {
        {ActiveWorkItemStatus::progressing, std::nullopt, "arrow.up.right.circle", Tone::accent, "推进中"},
        {ActiveWorkItemStatus::waiting, std::nullopt, "hourglass", Tone::violet, "等待外部"},
        {ActiveWorkItemStatus::atRisk, std::nullopt, "exclamationmark.triangle.fill", Tone::risk, "有风险"},
        {ActiveWorkItemStatus::toResume, std::nullopt, "arrow.up.right.circle", Tone::waiting, "推进中"},
        {ActiveWorkItemStatus::paused, std::nullopt, "arrow.up.right.circle", Tone::waiting, "推进中"},
        {ActiveWorkItemStatus::shelved, std::nullopt, "tray", Tone::waiting, "已搁置"},
        {ActiveWorkItemStatus::atRisk, ActiveWorkItemDispositionKind::completed, "checkmark.circle.fill", Tone::receipt,
         "有风险"},
        {std::nullopt, ActiveWorkItemDispositionKind::notAnItem, "text.badge.minus", Tone::receipt, std::nullopt},
    };
    for (const auto& c : cases) {
        for (bool neighbor : {false, true}) {
            const auto icon = returnBriefingIcon(c.status, c.receipt, neighbor);
            ASSERT_TRUE(icon.has_value());
            EXPECT_EQ(*icon, (ReturnBriefingIcon{c.symbol, c.tone}));
        }
        EXPECT_EQ(ReturnBriefingTexts::statusChip(c.status), c.chip);
    }
    EXPECT_EQ(returnBriefingIcon(std::nullopt, std::nullopt, false), std::nullopt) << "a title row shows no icon";
    EXPECT_EQ(returnBriefingIcon(std::nullopt, std::nullopt, true), (ReturnBriefingIcon{"circle.fill", Tone::secondary}));
}

TEST(ReturnBriefingLayout, ZoomGrowsFromTheRowAndShowsTheContentOnlyLate) {
    EXPECT_EQ(ReturnBriefingZoom::source(std::nullopt, 2, 440), QRectF(0, 134, 440, 44));
    EXPECT_EQ(ReturnBriefingZoom::source(QRectF(3, 60, 400, 44), 2, 440), QRectF(3, 60, 400, 44));

    const QRectF row(0, 100, 400, 44);
    const QSizeF canvas(500, 300);
    const auto start = ReturnBriefingZoom::frame(row, canvas, 0);
    EXPECT_EQ(start.ghost, row);
    EXPECT_DOUBLE_EQ(start.cornerRadius, 11);
    EXPECT_DOUBLE_EQ(start.contentOpacity, 0);
    EXPECT_DOUBLE_EQ(start.shadowOpacity, 0);

    const auto half = ReturnBriefingZoom::frame(row, canvas, 0.5);
    EXPECT_EQ(half.ghost, QRectF(0, 50, 450, 172)) << "size and centre move halfway";
    EXPECT_DOUBLE_EQ(half.cornerRadius, 13);

    EXPECT_DOUBLE_EQ(ReturnBriefingZoom::frame(row, canvas, 0.34).contentOpacity, 0);
    EXPECT_DOUBLE_EQ(ReturnBriefingZoom::frame(row, canvas, 0.53).contentOpacity, 0.5);
    EXPECT_DOUBLE_EQ(ReturnBriefingZoom::frame(row, canvas, 0.72).contentOpacity, 1);

    const auto end = ReturnBriefingZoom::frame(row, canvas, 1.4);
    EXPECT_EQ(end.ghost, QRectF(0, 0, 500, 300)) << "progress is clamped";
    EXPECT_DOUBLE_EQ(end.cornerRadius, 15);
    EXPECT_DOUBLE_EQ(end.contentScale, 1);
    EXPECT_DOUBLE_EQ(end.shadowRadius, 16);
    EXPECT_DOUBLE_EQ(end.shadowOffsetY, 7);
}

namespace {

using Scroll = ReturnBriefingScrollAccumulator::Event;

Scroll precise(double delta, bool began = false) { return {delta, true, began, false, true}; }
Scroll wheel(double notches) { return {notches, false, false, true, true}; }

}  // namespace

TEST(ReturnBriefingScrollAccumulator, ATrackpadSwipeTakesOneStepPerGesture) {
    ReturnBriefingScrollAccumulator scroll;
    EXPECT_EQ(scroll.handle(precise(-10, true), 0.00), 0);
    EXPECT_EQ(scroll.handle(precise(-10), 0.01), 0);
    EXPECT_EQ(scroll.handle(precise(-15), 0.02), 1);
    EXPECT_TRUE(scroll.isLocked());
    EXPECT_EQ(scroll.handle(precise(-40), 0.03), 0) << "the same gesture takes no second step";
    EXPECT_EQ(scroll.handle({-40, true, false, true, false}, 0.04), 0) << "nor does its momentum";
    EXPECT_EQ(scroll.handle(precise(-40, true), 0.05), 1) << "a new gesture steps again";

    scroll.unlock();  // the quiet pause after the last event
    EXPECT_EQ(scroll.handle(precise(40), 0.30), -1) << "scrolling up steps back";
}

TEST(ReturnBriefingScrollAccumulator, AWheelNotchStepsAtOnceAndAgainAfterAQuietPause) {
    ReturnBriefingScrollAccumulator scroll;
    EXPECT_EQ(scroll.handle(wheel(-1), 1.00), 1);
    EXPECT_EQ(scroll.handle(wheel(-1), 1.05), 0);
    EXPECT_EQ(scroll.handle(wheel(-1), 1.15), 1) << "0.1 s after the previous notch";
}

TEST(ReturnBriefingScrollAccumulator, AReversalRestartsTheSumAndTinyDeltasOnlyKeepTheBurstAlive) {
    ReturnBriefingScrollAccumulator scroll;
    EXPECT_EQ(scroll.handle(precise(20, true), 0), 0);
    EXPECT_EQ(scroll.handle(precise(-25), 0.01), 0);
    EXPECT_DOUBLE_EQ(scroll.accumulatedDelta(), -25);
    EXPECT_EQ(scroll.handle(precise(-0.1), 0.02), 0);
    EXPECT_DOUBLE_EQ(scroll.accumulatedDelta(), -25) << "not counted";
    EXPECT_EQ(scroll.lastEventAt(), 0.02) << "but noted";
    EXPECT_EQ(scroll.handle(precise(-7), 0.03), 1);
}
