#include <gtest/gtest.h>

#include "QuenbyApp/window/LocalTimeText.h"
#include "QuenbyApp/window/RecommendationPagePresentation.h"

using namespace quenby;
using namespace quenby::app;

namespace {

// 2024-05-01 10:05:00 UTC, 18:05 in Shanghai.
constexpr int64_t kCreated = 1714557900;

AmbrelRecommendationRecord record(const std::string& title, const std::string& message, const std::string& reason,
                                  std::optional<std::string> item = std::nullopt,
                                  std::optional<std::string> progress = std::nullopt) {
    AmbrelRecommendationRecord r;
    r.id = Uuid::random();
    r.createdAt = Timestamp::fromWholeUnixSeconds(kCreated);
    r.updatedAt = r.createdAt;
    r.title = title;
    r.message = message;
    r.reason = reason;
    r.relatedWorkItemTitle = std::move(item);
    r.currentProgress = std::move(progress);
    r.source = "snapshot";
    return r;
}

std::vector<std::string> titles(const std::vector<AmbrelRecommendationRecord>& records) {
    std::vector<std::string> out;
    for (const auto& r : records) out.push_back(r.title);
    return out;
}

const std::vector<AmbrelRecommendationRecord>& history() {
    static const std::vector<AmbrelRecommendationRecord> records = [] {
        std::vector<AmbrelRecommendationRecord> out = {
            record("整理周报", "把本周的进展写下来", "下午三点前需要交 weekly report"),
            record("回复客户", "客户在等报价", "邮件已读未回", "Acme 报价单", "第二版已经发出"),
            record("跟进风险", "上线日期可能推迟", "测试还没开始", "发布计划", "  \n "),
            record("Straße 计划", "德语文件", "Ünïcode"),
        };
        out[2].kind = AmbrelSuggestionKind::progressRisk;
        return out;
    }();
    return records;
}

}  // namespace

// The search: trimmed, both sides lower-cased, a plain substring of the five
// texts in the stored order; the labels are not searched.
TEST(RecommendationPagePresentation, SearchKeepsTheMatchingRecordsInTheirOrder) {
    const struct {
        const char* typed;
        std::vector<std::string> kept;
    } cases[] = {
        {"", {"整理周报", "回复客户", "跟进风险", "Straße 计划"}},
        {"   ", {"整理周报", "回复客户", "跟进风险", "Straße 计划"}},
        {" \n\t", {"整理周报", "回复客户", "跟进风险", "Straße 计划"}},
        {" Report ", {"整理周报"}},          // in the reason, any case
        {"WEEKLY REPORT", {"整理周报"}},
        {"客户", {"回复客户"}},              // title and message
        {"acme", {"回复客户"}},              // the work-item title
        {"第二版", {"回复客户"}},            // the progress
        {"风险提醒", {}},                    // the kind label is not searched
        {"已提醒", {}},                      // nor the delivery label
        {"weekly  report", {}},              // no folding of inner spaces
        {"STRASSE", {}},                     // lower-casing only, no case folding
        {"straße", {"Straße 计划"}},
        {"ÜNÏCODE", {"Straße 计划"}},
        {"无关的词", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(titles(filteredRecommendations(history(), c.typed)), c.kept);
    }
    // A progress_risk record is found by its words, not by its label.
    std::vector<AmbrelRecommendationRecord> withWords = history();
    withWords[2].message = "这是一条风险提醒";
    EXPECT_EQ(titles(filteredRecommendations(withWords, "风险提醒")), std::vector<std::string>{"跟进风险"});
}

TEST(RecommendationPagePresentation, EqualTimesKeepTheModelsOrder) {
    std::vector<AmbrelRecommendationRecord> records = {record("乙", "", "同一时刻"), record("甲", "", "同一时刻"),
                                                       record("丙", "", "同一时刻")};
    LocalTimeText times("Asia/Shanghai", "");
    const RecommendationPageContent page = recommendationPageContent(records, true, "同一", times);
    ASSERT_EQ(page.cards.size(), 3u);
    EXPECT_EQ(page.cards[0].title, "乙");
    EXPECT_EQ(page.cards[1].title, "甲");
    EXPECT_EQ(page.cards[2].title, "丙");
}

// The empty state depends on the search text as typed, before trimming.
TEST(RecommendationPagePresentation, EmptyStatesFollowTheTextAsTyped) {
    LocalTimeText times("Asia/Shanghai", "");
    const RecommendationEmptyState none{"sparkles", "还没有建议记录", "Ambrel形成建议后，无论是否弹出，都会保存在这里。"};
    const RecommendationEmptyState noMatch{"magnifyingglass", "没有匹配的建议", "换个关键词试试。"};
    const struct {
        bool withRecords;
        const char* typed;
        std::optional<RecommendationEmptyState> empty;
        bool clearButton;
    } cases[] = {
        {false, "", none, false},
        {false, "  ", noMatch, true},  // not empty as typed
        {false, "周报", noMatch, true},
        {true, "", std::nullopt, false},
        {true, "   ", std::nullopt, true},
        {true, "没有这个词", noMatch, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.withRecords ? "records, " : "none, ") + "\"" + c.typed + "\"");
        const RecommendationPageContent page =
            recommendationPageContent(c.withRecords ? history() : std::vector<AmbrelRecommendationRecord>{}, true,
                                      c.typed, times);
        EXPECT_EQ(page.emptyState, c.empty);
        EXPECT_EQ(page.cards.empty(), c.empty.has_value());
        EXPECT_EQ(page.showsClearButton, c.clearButton);
    }
}

TEST(RecommendationPagePresentation, LabelsOfKindsDeliveryAndFeedback) {
    const std::pair<AmbrelSuggestionKind, const char*> kinds[] = {
        {AmbrelSuggestionKind::workdayStart, "工作梳理"},    {AmbrelSuggestionKind::longResume, "继续工作"},
        {AmbrelSuggestionKind::breakpointResume, "继续工作"}, {AmbrelSuggestionKind::progressRisk, "风险提醒"},
        {AmbrelSuggestionKind::waitingResolved, "等待有进展"}, {AmbrelSuggestionKind::commitmentDue, "承诺提醒"},
        {AmbrelSuggestionKind::nextStep, "推进建议"},
    };
    for (const auto& [kind, label] : kinds) EXPECT_EQ(suggestionKindLabel(kind), label);

    EXPECT_EQ(deliveryLabel(AmbrelRecommendationDeliveryState::saved),
              (RecommendationDeliveryLabel{"已保存", KitTint::secondary}));
    EXPECT_EQ(deliveryLabel(AmbrelRecommendationDeliveryState::queued),
              (RecommendationDeliveryLabel{"等待展示", KitTint::secondary}));
    EXPECT_EQ(deliveryLabel(AmbrelRecommendationDeliveryState::presented),
              (RecommendationDeliveryLabel{"已提醒", KitTint::positive}));

    EXPECT_EQ(feedbackMark(AmbrelSuggestionFeedback::useful), "✓ 有用");
    EXPECT_EQ(feedbackMark(AmbrelSuggestionFeedback::notUseful), "× 没用");
    EXPECT_EQ(feedbackMark(std::nullopt), std::nullopt);

    EXPECT_EQ(recommendationSwitchDetail(true), "建议会主动出现，并保存在这里");
    EXPECT_EQ(recommendationSwitchDetail(false), "新建议仍会形成记录，但不会主动弹出");
}

// The box needs the item's title; its progress line only a text that is not blank, shown as stored.
TEST(RecommendationPagePresentation, WorkItemBoxRules) {
    const struct {
        std::optional<std::string> item;
        std::optional<std::string> progress;
        std::optional<RecommendationWorkItemBox> box;
    } cases[] = {
        {std::nullopt, std::nullopt, std::nullopt},
        {std::nullopt, "进展写了一半", std::nullopt},
        {"季度计划", std::nullopt, RecommendationWorkItemBox{"当时在处理 · 季度计划", std::nullopt}},
        {"季度计划", "   ", RecommendationWorkItemBox{"当时在处理 · 季度计划", std::nullopt}},
        {"季度计划", "\n\u3000\n", RecommendationWorkItemBox{"当时在处理 · 季度计划", std::nullopt}},
        {"季度计划", "  第三节\n待补 ", RecommendationWorkItemBox{"当时在处理 · 季度计划", "  第三节\n待补 "}},
        {"", "x", RecommendationWorkItemBox{"当时在处理 · ", "x"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.item.value_or("(none)") + " / " + c.progress.value_or("(none)"));
        EXPECT_EQ(workItemBox(record("t", "m", "r", c.item, c.progress)), c.box);
    }
}

TEST(RecommendationPagePresentation, CardOfARecord) {
    AmbrelRecommendationRecord r = record("回到报价单", "客户在等你", "邮件已读未回");
    r.kind = AmbrelSuggestionKind::breakpointResume;
    r.deliveryState = AmbrelRecommendationDeliveryState::presented;
    r.feedback = AmbrelSuggestionFeedback::notUseful;
    const struct {
        WorkContextTargetKind kind;
        const char* symbol;
        const char* title;
    } targets[] = {
        {WorkContextTargetKind::webPage, "safari", "回到网页 · 报价单"},
        {WorkContextTargetKind::file, "doc", "打开文件 · 报价单"},
        {WorkContextTargetKind::applicationWindow, "macwindow", "回到窗口 · 报价单"},
    };
    LocalTimeText times("Asia/Shanghai", "");
    for (const auto& t : targets) {
        SCOPED_TRACE(t.symbol);
        r.contextTarget = WorkContextTarget::make(t.kind, "报价单", std::nullopt, std::nullopt, std::nullopt,
                                                  std::nullopt, Timestamp::fromWholeUnixSeconds(kCreated));
        const RecommendationCardContent card = recommendationCardContent(r, times);
        ASSERT_TRUE(card.context);
        EXPECT_EQ(card.context->symbol, t.symbol);
        EXPECT_EQ(card.context->title, t.title);
        EXPECT_EQ(card.context->target, *r.contextTarget);
    }
    const RecommendationCardContent card = recommendationCardContent(r, times);
    EXPECT_EQ(card.id, r.id);
    EXPECT_EQ(card.kindLabel, "继续工作");
    EXPECT_EQ(card.delivery.tint, KitTint::positive);
    EXPECT_EQ(card.timeText, "2024年5月1日 18:05");
    EXPECT_EQ(card.feedbackMark, "× 没用");
    EXPECT_EQ(card.workItem, std::nullopt);
    r.contextTarget.reset();
    EXPECT_EQ(recommendationCardContent(r, times).context, std::nullopt);
}
