// The memory page's pipeline strip, the memory history list, the ask sheet,
// the result line of a summary asked for by hand and the capture page as
// plain data.

#include <gtest/gtest.h>

#include "QuenbyApp/shell/RuntimeStatusText.h"
#include "QuenbyApp/window/AskHistoryPresentation.h"
#include "QuenbyApp/window/CapturePagePresentation.h"
#include "QuenbyApp/window/LocalTimeText.h"
#include "QuenbyApp/window/ManualSummaryPresentation.h"
#include "QuenbyApp/window/MemoryHistoryPresentation.h"
#include "QuenbyApp/window/MemoryPagePresentation.h"

using namespace quenby;
using namespace quenby::app;

namespace {

constexpr int64_t kDay = 1714521600;  // 2024-05-01 00:00 UTC, 08:00 in Shanghai
Timestamp at(int64_t s) { return Timestamp::fromWholeUnixSeconds(s); }
// A Shanghai wall-clock time of 2024-05-01 (UTC+8, no daylight saving).
Timestamp local(int hour, int minute, int dayOffset = 0) {
    return at(kDay + dayOffset * 86400 + (hour - 8) * 3600 + minute * 60);
}

const LocalTimeText& shanghai() {
    static const LocalTimeText text("Asia/Shanghai", "zh_CN");
    return text;
}

PipelineStripInput readyStrip() {
    PipelineStripInput in;
    in.runtimeEnabled = true;
    in.state = CaptureState::running;
    in.statusLabel = "运行中";
    in.selectedModelConnectionIsReady = true;
    in.selectedAgentName = "Claude Code";
    in.selectedAgentState = AgentConnectionState::ready;
    in.modelContentAuthorized = true;
    in.newestMemoryEnd = local(13, 50);
    in.isAmbrelVisible = true;
    in.now = local(14, 3);
    return in;
}

}  // namespace

TEST(PipelineStrip, CardsFollowTheModel) {
    struct Case {
        std::string name;
        std::function<void(PipelineStripInput&)> change;
        std::vector<PipelineStatusCard> cards;
    };
    const PipelineStatusCard panelOn{"Ambrel", "运行中", "sparkles", KitTint::secondary};
    const PipelineStatusCard readyModel{"模型服务", "Claude Code", "checkmark.circle.fill", KitTint::green};
    const PipelineStatusCard running{"采集", "正在记录", "power", KitTint::green};
    const PipelineStatusCard updated{"记忆", "13:50 已更新", "brain", KitTint::secondary};
    const std::vector<Case> cases = {
        {"all ready", [](auto&) {}, {running, readyModel, updated, panelOn}},
        {"no memories at 14:03",
         [](auto& in) { in.newestMemoryEnd.reset(); },
         {running, readyModel, {"记忆", "等待 14:10", "brain", KitTint::orange}, panelOn}},
        {"no memories exactly on a boundary",
         [](auto& in) {
             in.newestMemoryEnd.reset();
             in.now = local(14, 10);
         },
         {running, readyModel, {"记忆", "等待 14:20", "brain", KitTint::orange}, panelOn}},
        {"runtime off, still running",
         [](auto& in) {
             in.runtimeEnabled = false;
             in.statusLabel = "已暂停";
         },
         {{"采集", "已暂停", "pause.circle.fill", KitTint::green}, readyModel,
          {"记忆", "已暂停", "brain", KitTint::secondary}, panelOn}},
        {"runtime on, capture paused, panel hidden",
         [](auto& in) {
             in.state = CaptureState::paused;
             in.isAmbrelVisible = false;
         },
         {{"采集", "已暂停", "power", KitTint::secondary}, readyModel, updated,
          {"Ambrel", "已隐藏", "sparkles", KitTint::secondary}}},
        {"capture stopped", [](auto& in) { in.state = CaptureState::stopped; },
         {{"采集", "未启动", "power", KitTint::secondary}, readyModel, updated, panelOn}},
        {"not authorised wins over a running job",
         [](auto& in) {
             in.modelContentAuthorized = false;
             in.isAgentWorking = true;
         },
         {running, readyModel, {"记忆", "等待授权", "brain", KitTint::secondary}, panelOn}},
        {"working", [](auto& in) { in.isAgentWorking = true; },
         {running, readyModel, {"记忆", "正在理解", "brain", KitTint::secondary}, panelOn}},
        {"cloud mode ignores the local agent",
         [](auto& in) {
             in.cloudMode = true;
             in.cloudReadinessDescription = "等待内容授权";
             in.selectedModelConnectionIsReady = false;
         },
         {running, {"模型服务", "等待内容授权", "person.crop.circle.badge.questionmark", KitTint::orange}, updated,
          panelOn}},
        {"no selected agent",
         [](auto& in) {
             in.selectedAgentName.reset();
             in.selectedModelConnectionIsReady = false;
         },
         {running, {"模型服务", "未选择", "person.crop.circle.badge.questionmark", KitTint::orange}, updated,
          panelOn}},
        {"ready agent, connection not ready",
         [](auto& in) { in.selectedModelConnectionIsReady = false; },
         {running, {"模型服务", "Claude Code", "person.crop.circle.badge.questionmark", KitTint::orange}, updated,
          panelOn}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PipelineStripInput in = readyStrip();
        c.change(in);
        EXPECT_EQ(pipelineStripCards(in, shanghai()), c.cards);
    }
}

TEST(PipelineStrip, EveryAgentStateHasItsValue) {
    const std::pair<AgentConnectionState, std::string> cases[] = {
        {AgentConnectionState::checking, "检查中"},          {AgentConnectionState::notInstalled, "未安装"},
        {AgentConnectionState::signedOut, "未登录"},         {AgentConnectionState::needsVerification, "待验证"},
        {AgentConnectionState::ready, "Codex"},              {AgentConnectionState::expired, "登录已过期"},
        {AgentConnectionState::permissionRequired, "缺少权限"}, {AgentConnectionState::unreachable, "暂时离线"},
        {AgentConnectionState::failed, "连接失败"},
    };
    for (const auto& [state, value] : cases) EXPECT_EQ(agentStateValue(state, "Codex"), value);
}

// ---- Memory history ----

namespace {

MemoryPreview memoryAt(Timestamp start, std::string title, MemoryGranularity g = MemoryGranularity::tenMinutes,
                       std::vector<std::string> apps = {}, std::string description = "") {
    MemoryPreview m;
    m.id = Uuid::random();
    m.windowStartedAt = start;
    m.windowEndedAt = start.addingSeconds(g == MemoryGranularity::tenMinutes ? 600 : 21600);
    m.granularity = g;
    m.title = std::move(title);
    m.description = std::move(description);
    m.applications = std::move(apps);
    return m;
}

std::string identity(const std::string& trimmed) {
    // Two spellings of one application share an identity.
    if (trimmed == "Text Editor" || trimmed == "org.gnome.TextEditor") return "org.gnome.TextEditor";
    return trimmed;
}

MemoryHistoryInput historyOf(std::vector<MemoryPreview> memories) {
    MemoryHistoryInput in;
    in.memories = std::move(memories);
    in.allowObservedContent = true;
    in.hasSelectedAgent = true;
    in.selectedAgentConnectionIsReady = true;
    in.now = local(15, 0);
    return in;
}

std::vector<std::string> titles(const MemoryDayCard& card) {
    std::vector<std::string> out;
    for (const auto& r : card.rows) out.push_back(r.title);
    return out;
}

}  // namespace

TEST(MemoryHistory, FilterAndSearchKeepTheModelOrderForEqualStarts) {
    const std::vector<MemoryPreview> memories = {
        memoryAt(local(12, 0), "Six", MemoryGranularity::sixHours),
        memoryAt(local(12, 0), "Ten at noon", MemoryGranularity::tenMinutes, {"org.mozilla.firefox"}),
        memoryAt(local(13, 0), "Review", MemoryGranularity::tenMinutes, {}, "Budget TABLE"),
        memoryAt(local(9, 0), "Plan", MemoryGranularity::tenMinutes),
    };
    struct Case {
        MemoryFilter filter;
        std::string query;
        std::vector<std::string> titles;
    };
    const Case cases[] = {
        {MemoryFilter::all, "", {"Review", "Six", "Ten at noon", "Plan"}},
        {MemoryFilter::all, "   ", {"Review", "Six", "Ten at noon", "Plan"}},
        {MemoryFilter::sixHours, "", {"Six"}},
        {MemoryFilter::tenMinutes, "", {"Review", "Ten at noon", "Plan"}},
        {MemoryFilter::all, "TABLE", {"Review"}},
        {MemoryFilter::all, "budget", {"Review"}},
        {MemoryFilter::all, "MOZILLA.fire", {"Ten at noon"}},
        {MemoryFilter::all, "  plan ", {"Plan"}},
        {MemoryFilter::all, "12:00", {}},  // the time is never searched
        {MemoryFilter::sixHours, "plan", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(rawValue(c.filter)) + " '" + c.query + "'");
        std::vector<std::string> got;
        for (const auto& m : filteredMemories(memories, c.filter, c.query)) got.push_back(m.title);
        EXPECT_EQ(got, c.titles);
    }
}

TEST(MemoryHistory, DaysGroupByLocalMidnightWithTitlesCountsAndRails) {
    const auto in = historyOf({
        memoryAt(local(23, 50, -1), "Late yesterday"),  // ends after midnight, stays yesterday
        memoryAt(local(0, 10), "Early today"),
        memoryAt(local(14, 0), "Afternoon"),
        memoryAt(local(10, 0, -3), "Days ago"),
    });
    const auto content = memoryHistoryContent(in, {}, shanghai(), identity);
    EXPECT_EQ(content.body, MemoryHistoryBody::list);
    EXPECT_EQ(content.subtitle, "4 条工作记忆 · 仅保存在本机");
    ASSERT_EQ(content.days.size(), 3u);
    EXPECT_EQ(content.days[0].title, "今天");
    EXPECT_EQ(titles(content.days[0]), (std::vector<std::string>{"Afternoon", "Early today"}));
    EXPECT_EQ(content.days[0].countText, "2 条");
    EXPECT_EQ(content.days[0].rows[0].time, "14:00");
    EXPECT_FALSE(content.days[0].rows[0].drawsTopLine);
    EXPECT_TRUE(content.days[0].rows[0].drawsBottomLine);
    EXPECT_TRUE(content.days[0].rows[1].drawsTopLine);
    EXPECT_FALSE(content.days[0].rows[1].drawsBottomLine);
    EXPECT_EQ(content.days[1].title, "昨天");
    EXPECT_EQ(titles(content.days[1]), (std::vector<std::string>{"Late yesterday"}));
    EXPECT_EQ(content.days[2].title, "4月28日星期日");
    EXPECT_EQ(content.days[2].day, local(0, 0, -3));
}

TEST(MemoryHistory, DayCardsCollapseAfterSixUnlessExpandedOrSearching) {
    std::vector<MemoryPreview> seven;
    for (int i = 0; i < 7; ++i) seven.push_back(memoryAt(local(9 + i, 0), "m" + std::to_string(i)));
    const Timestamp today = local(0, 0);
    struct Case {
        std::string name;
        size_t count;
        std::set<Timestamp> expanded;
        std::string query;
        size_t rows;
        DayCardButton button;
        std::string buttonText;
        bool lastDrawsBottom;
    };
    const Case cases[] = {
        {"six", 6, {}, "", 6, DayCardButton::none, "", false},
        {"seven", 7, {}, "", 6, DayCardButton::expand, "展开另外 1 条", true},
        {"seven expanded", 7, {today}, "", 7, DayCardButton::collapse, "收起", false},
        {"six expanded", 6, {today}, "", 6, DayCardButton::none, "", false},
        {"seven while searching blanks", 7, {}, "  ", 7, DayCardButton::none, "", false},
        {"seven expanded while searching", 7, {today}, "m", 7, DayCardButton::none, "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryHistoryViewState state;
        state.expandedDays = c.expanded;
        state.searchQuery = c.query;
        const auto content = memoryHistoryContent(
            historyOf(std::vector<MemoryPreview>(seven.begin(), seven.begin() + c.count)), state, shanghai(), identity);
        ASSERT_EQ(content.days.size(), 1u);
        EXPECT_EQ(content.days[0].rows.size(), c.rows);
        EXPECT_EQ(content.days[0].countText, std::to_string(c.count) + " 条");
        EXPECT_EQ(content.days[0].button, c.button);
        EXPECT_EQ(content.days[0].buttonText, c.buttonText);
        EXPECT_EQ(content.days[0].rows.back().drawsBottomLine, c.lastDrawsBottom);
    }
}

TEST(MemoryHistory, SubtitleBodyAndEmptyStates) {
    struct Case {
        std::string name;
        std::vector<MemoryPreview> memories;
        bool loading;
        MemoryFilter filter;
        std::string query;
        std::string subtitle;
        MemoryHistoryBody body;
        std::string emptyTitle;
    };
    const auto ten = memoryAt(local(9, 0), "ten");
    const Case cases[] = {
        {"loading, nothing yet", {}, true, MemoryFilter::all, "", "正在读取本机记忆…", MemoryHistoryBody::loading,
         "还没有形成记忆"},
        {"loading with memories", {ten}, true, MemoryFilter::all, "", "1 条工作记忆 · 仅保存在本机",
         MemoryHistoryBody::list, "还没有形成记忆"},
        {"six-hour filter, only ten-minute memories", {ten}, false, MemoryFilter::sixHours, "", "阶段总结 · 0 条",
         MemoryHistoryBody::empty, "还没有形成记忆"},
        {"ten-minute filter", {ten}, false, MemoryFilter::tenMinutes, "", "工作片段 · 1 条", MemoryHistoryBody::list,
         "还没有形成记忆"},
        {"blank search, no memories", {}, false, MemoryFilter::all, " ", "0 条工作记忆 · 仅保存在本机",
         MemoryHistoryBody::empty, "没有匹配的记忆"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto in = historyOf(c.memories);
        in.isMemoriesLoading = c.loading;
        MemoryHistoryViewState state;
        state.filter = c.filter;
        state.searchQuery = c.query;
        const auto content = memoryHistoryContent(in, state, shanghai(), identity);
        EXPECT_EQ(content.subtitle, c.subtitle);
        EXPECT_EQ(content.body, c.body);
        EXPECT_EQ(content.emptyTitle, c.emptyTitle);
        EXPECT_EQ(content.showsClearSearch, !c.query.empty());
    }
}

TEST(MemoryHistory, ChipsShowTheFirstOfEachIdentityAtMostFour) {
    const std::pair<std::vector<std::string>, std::vector<std::string>> cases[] = {
        {{"Text Editor", " Text Editor ", "org.gnome.TextEditor"}, {"Text Editor"}},
        {{"a", "b", "c", "d", "e", "f"}, {"a", "b", "c", "d"}},
        {{" ", "\n", "  \t"}, {" "}},
        {{"a", "", "a", "b"}, {"a", "", "b"}},
    };
    for (const auto& [apps, chips] : cases) EXPECT_EQ(displayedApplicationIdentifiers(apps, identity), chips);
}

TEST(MemoryHistory, ModelActionsNeedSharingAnAgentItsReadinessAndNoJob) {
    const auto base = historyOf({});
    EXPECT_TRUE(memoryActionsEnabled(base));
    for (int i = 0; i < 4; ++i) {
        auto in = base;
        if (i == 0) in.allowObservedContent = false;
        if (i == 1) in.hasSelectedAgent = false;
        if (i == 2) in.selectedAgentConnectionIsReady = false;
        if (i == 3) in.isAgentWorking = true;
        EXPECT_FALSE(memoryActionsEnabled(in)) << i;
    }
}

TEST(MemoryHistory, FilterRawValuesAndTitles) {
    EXPECT_EQ(memoryFilterFromRawValue("sixHours"), MemoryFilter::sixHours);
    EXPECT_FALSE(memoryFilterFromRawValue("6h"));
    std::vector<std::string> shown;
    for (auto f : allMemoryFilters()) shown.push_back(memoryFilterTitle(f));
    EXPECT_EQ(shown, (std::vector<std::string>{"全部记录", "工作片段", "阶段总结"}));
}

// ---- Ask sheet ----

TEST(AskHistorySheet, StatesFollowTheQuestionTheJobAndTheAnswer) {
    HistoryAnswer answer;
    answer.question = "上周做了什么？";
    answer.markdown = "- **写了** `报告`\n<b>not html</b>";
    answer.citationPaths = {"a.md", "b.md", "c.md"};
    HistoryAnswer uncited = answer;
    uncited.citationPaths.clear();
    struct Case {
        std::string name;
        std::string question;
        bool working;
        std::optional<HistoryAnswer> answer;
        AskHistoryContent content;
    };
    const Case cases[] = {
        {"empty", "", false, std::nullopt, {false, false, false, "", "", std::nullopt}},
        {"blanks", " \n ", false, std::nullopt, {false, false, false, "", "", std::nullopt}},
        {"text", " 周报 ", false, std::nullopt, {true, false, false, "", "", std::nullopt}},
        {"asking keeps the earlier answer", "周报", true, answer,
         {false, true, true, answer.question, answer.markdown, "已引用 3 个本地资源"}},
        {"answered without citations", "周报", false, uncited,
         {true, false, true, answer.question, answer.markdown, std::nullopt}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(askHistoryContent(c.question, c.working, c.answer), c.content);
    }
    EXPECT_EQ(askHistorySubmission("  周报 \n"), "周报");
    EXPECT_FALSE(askHistorySubmission(" \n\t"));
}

// ---- Capture page ----

namespace {

ObservationRule rule(ObservationRuleScope scope, ObservationBehavior behavior, std::optional<std::string> bundle,
                     std::optional<std::string> domain) {
    return {Uuid::random(), scope, behavior, std::move(bundle), std::move(domain)};
}

}  // namespace

TEST(ManualSummaryResult, SaysWhatWasWrittenOrWhyNothingWas) {
    using Kind = ManualSummaryOutcome::Kind;
    const MemoryWindow ten{MemoryGranularity::tenMinutes, local(9, 50), local(10, 0)};
    const MemoryWindow six{MemoryGranularity::sixHours, local(8, 0), local(14, 0)};
    struct Case {
        Kind kind;
        MemoryWindow window;
        std::optional<std::string> text;
    };
    const Case cases[] = {
        {Kind::created, ten, "Created 10min memory “预算” from 7 events."},
        {Kind::alreadyWritten, ten, "09:50–10:00 的记忆已经生成过，没有新的内容需要写入。"},
        {Kind::alreadyWritten, six, "08:00–14:00 的阶段总结已经生成过，没有新的内容需要写入。"},
        {Kind::nothingRecorded, ten, "09:50–10:00 没有记录到工作活动，没有可写入的记忆。"},
        {Kind::nothingRecorded, six, "08:00–14:00 还没有工作片段，没有可汇总的内容。"},
        {Kind::failed, ten, std::nullopt},  // the window's banner says why
        {Kind::notRun, ten, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.kind));
        ManualSummaryOutcome outcome{c.kind, c.window, {}};
        if (c.kind == Kind::created) outcome.message = "Created 10min memory “预算” from 7 events.";
        EXPECT_EQ(manualSummaryResultText(outcome, shanghai()), c.text);
    }
}

TEST(CapturePage, RunStateCardFollowsTheRuntime) {
    struct Case {
        std::string name;
        bool enabled;
        CaptureState state;
        bool desktop;
        bool explicitChoice;
        std::string action;
        std::string actionSymbol;
        KitTint dot;
        std::string symbol;
        KitTint cardTint;
        bool rulesUnreadable = false;
    };
    const Case cases[] = {
        {"first launch", false, CaptureState::stopped, true, false, "开始使用", "play.fill", KitTint::warning,
         "pause.circle.fill", KitTint::warning},
        {"switched off", false, CaptureState::stopped, true, true, "继续", "play.fill", KitTint::warning,
         "pause.circle.fill", KitTint::warning},
        {"running", true, CaptureState::running, true, true, "暂停", "pause.fill", KitTint::positive, "power",
         KitTint::positive},
        {"running, desktop away", true, CaptureState::running, false, true, "暂停", "pause.fill",
         KitTint::secondary, "power", KitTint::positive},
        {"on, paused", true, CaptureState::paused, true, true, "暂停", "pause.fill", KitTint::secondary, "power",
         KitTint::warning},
        // Running but recording nothing: the notice comes first, nothing is green.
        {"running, rules unreadable", true, CaptureState::running, true, true, "暂停", "pause.fill", KitTint::warning,
         "power", KitTint::warning, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CapturePageInput in;
        in.runtimeEnabled = c.enabled;
        in.state = c.state;
        in.desktopAvailable = c.desktop;
        in.runtimeHasExplicitChoice = c.explicitChoice;
        in.statusLabel = "尚未开始";
        in.runtimeDetail = "detail";
        in.privacyRulesUnreadable = c.rulesUnreadable;
        const auto content = capturePageContent(in);
        EXPECT_EQ(content.showsPrivacyRulesNotice, c.rulesUnreadable);
        EXPECT_EQ(content.captureLabel, "Ambrel尚未开始");
        EXPECT_EQ(content.captureDetail, "detail");
        EXPECT_EQ(content.captureActionLabel, c.action);
        EXPECT_EQ(content.captureActionSymbol, c.actionSymbol);
        EXPECT_EQ(content.captureTint, c.dot);
        EXPECT_EQ(content.runStateSymbol, c.symbol);
        EXPECT_EQ(content.runStateTint, c.cardTint);
    }
}

// The page says one thing about the permission: the status word, the row and
// the line under it agree, whichever way the accessibility bus answered last.
TEST(CapturePage, ThePermissionTextsAgreeWithTheStatus) {
    for (const bool granted : {false, true}) {
        SCOPED_TRACE(granted ? "granted" : "not granted");
        RuntimeStatusInputs status;
        status.runtimeHasExplicitChoice = true;
        status.runtimeEnabled = true;
        status.accessibilityPermissionGranted = granted;
        status.desktopAvailable = true;
        status.captureRunning = granted;
        const RuntimeStatusText text = RuntimeStatusText::make(status);
        CapturePageInput in;
        in.runtimeEnabled = true;
        in.runtimeHasExplicitChoice = true;
        in.state = granted ? CaptureState::running : CaptureState::stopped;
        in.desktopAvailable = true;
        in.statusLabel = text.statusLabel;
        in.runtimeDetail = text.runtimeDetail;
        in.accessibilityPermissionGranted = granted;
        const auto content = capturePageContent(in);
        EXPECT_EQ(content.accessibilityGranted, granted);
        EXPECT_EQ(content.captureLabel == "Ambrel等待系统授权", !granted);
        EXPECT_EQ(content.permissionNote, granted ? CapturePageText::kPermissionNote
                                                  : CapturePageText::kPermissionMissingNote);
        EXPECT_EQ(content.permissionNote.find("已覆盖") != std::string::npos, granted);
    }
}

TEST(CapturePage, ListsDoNotObserveRulesWithoutTheApplicationsOwn) {
    CapturePageInput in;
    const auto own = rule(ObservationRuleScope::application, ObservationBehavior::doNotObserve,
                          std::string(kQuenbyApplicationIdentifier), std::nullopt);
    const auto ownOtherCase = rule(ObservationRuleScope::application, ObservationBehavior::doNotObserve,
                                   std::string("com.Quenby.app"), std::nullopt);
    const auto observed = rule(ObservationRuleScope::url, ObservationBehavior::observe, std::nullopt, "a.example");
    const auto site = rule(ObservationRuleScope::url, ObservationBehavior::doNotObserve, std::nullopt, "b.example");
    const auto nameless = rule(ObservationRuleScope::url, ObservationBehavior::doNotObserve, std::nullopt, std::nullopt);
    in.observationSettings.rules = {own, site, observed, ownOtherCase, nameless};
    EXPECT_EQ(capturePageContent(in).exclusionRules, (std::vector<ObservationRule>{site, ownOtherCase, nameless}));
    EXPECT_EQ(websiteRuleText(site), "b.example");
    EXPECT_EQ(websiteRuleText(nameless), "未知网站");
    in.observationSettings.rules = {own};
    EXPECT_TRUE(capturePageContent(in).exclusionRules.empty());
}

TEST(CapturePage, AddNeedsSomethingBesidesBlanks) {
    EXPECT_FALSE(canAddWebsiteExclusion(""));
    EXPECT_FALSE(canAddWebsiteExclusion(" \n\t "));
    EXPECT_TRUE(canAddWebsiteExclusion(" example.com "));
}
