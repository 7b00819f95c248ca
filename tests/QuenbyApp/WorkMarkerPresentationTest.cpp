#include "QuenbyApp/window/WorkMarkerPresentation.h"

#include <gtest/gtest.h>

#include "QuenbyApp/window/LocalTimeText.h"

namespace quenby::app {
namespace {

const LocalTimeText& shanghai() {
    static const LocalTimeText text("Asia/Shanghai", "zh_CN");
    return text;
}

ActiveWorkItem item(std::string key, std::string title, ActiveWorkItemStatus status) {
    ActiveWorkItem i;
    i.id = Uuid::random();
    i.stableKey = std::move(key);
    i.title = std::move(title);
    i.status = status;
    return i;
}

MemoryResource tenMinuteMemory(std::string title, std::string markdown) {
    MemoryResource::Fields f;
    f.id = Uuid::random();
    f.granularity = MemoryGranularity::tenMinutes;
    f.title = std::move(title);
    f.markdown = std::move(markdown);
    return MemoryResource(std::move(f));
}

WorkMarkerEntry entry(int64_t seconds, std::optional<std::string> windowTitle = std::nullopt) {
    WorkMarkerEntry e;
    std::optional<WindowContext> window;
    if (windowTitle) window = WindowContext{.title = windowTitle};
    e.marker = markers::WorkMarker::make(Uuid::random(), Timestamp::fromWholeUnixSeconds(seconds),
                                         Timestamp::fromWholeUnixSeconds(seconds), std::nullopt, window, {});
    return e;
}

WorkMarkerReview linkedReview(std::vector<std::string> keys) {
    WorkMarkerReview r;
    r.result = WorkMarkerReviewResult::linked;
    r.relatedWorkKeys = std::move(keys);
    return r;
}

TEST(WorkMarkerSettingsContent, PickerListsTheSixTitlesAndSelectsTheShortcutInEffect) {
    const auto content = workMarkerSettingsContent(WorkMarkerShortcut::k, std::nullopt);
    EXPECT_EQ(content.shortcutTitles, (std::vector<std::string>{"Alt+空格", "Alt+M", "Alt+K", "Ctrl+Alt+Super+M", "Ctrl+Alt+Super+K", "Ctrl+Shift+Super+M"}));
    EXPECT_EQ(content.selectedIndex, 4u);
    EXPECT_FALSE(content.error);

    const auto taken =
        workMarkerSettingsContent(WorkMarkerShortcut::optionSpace, std::string("这组快捷键已被占用，请选择另一组。"));
    EXPECT_EQ(taken.selectedIndex, 0u);
    EXPECT_EQ(taken.error, "这组快捷键已被占用，请选择另一组。");
}

TEST(WorkMarkerHistoryContent, HintNamesTheShortcutAndNoMarkersGiveTheEmptyState) {
    const auto content = workMarkerHistoryContent(WorkMarkerShortcut::shiftM, std::nullopt, {}, true, shanghai());
    EXPECT_EQ(content.hint, "Ctrl+Shift+Super+M 标记此刻。保存后，随工作记忆逐步整理；不需要填写内容。");
    EXPECT_TRUE(content.showsEmptyState());
    EXPECT_FALSE(content.loadError);

    const auto failed = workMarkerHistoryContent(
        WorkMarkerShortcut::optionSpace, std::string("标记记录无法读取，已有文件已保留。"), {}, true, shanghai());
    EXPECT_EQ(failed.hint, "Alt+空格 标记此刻。保存后，随工作记忆逐步整理；不需要填写内容。");
    EXPECT_EQ(failed.loadError, "标记记录无法读取，已有文件已保留。");

    const auto replaced = workMarkerHistoryContent(WorkMarkerShortcut::optionM, std::nullopt, {}, true, shanghai(),
                                                   WorkMarkerShortcut::optionSpace);
    EXPECT_EQ(replaced.hint,
              "Alt+M 标记此刻。保存后，随工作记忆逐步整理；不需要填写内容。（Alt+空格 已被其他程序占用，已改用 Alt+M。）");
}

TEST(WorkMarkerHistoryContent, RowsKeepTheEntriesOrderWithTimeContextStatusAndCancel) {
    // 2024-05-01 10:05:30 UTC is 18:05:30 in Shanghai.
    WorkMarkerEntry newest = entry(1714557930, "季度预算 <b>草稿</b>");
    WorkMarkerEntry cancelled = entry(1714557000, "设计评审");
    cancelled.marker.cancelledAt = Timestamp::fromWholeUnixSeconds(1714557100);
    cancelled.review = linkedReview({"budget"});
    cancelled.linkedItems = {item("budget", "预算", ActiveWorkItemStatus::progressing)};
    WorkMarkerEntry bare = entry(1714550000);

    const auto content = workMarkerHistoryContent(WorkMarkerShortcut::optionSpace, std::nullopt,
                                                  {newest, cancelled, bare}, true, shanghai());
    ASSERT_EQ(content.rows.size(), 3u);
    EXPECT_FALSE(content.showsEmptyState());
    const auto& first = content.rows[0];
    EXPECT_EQ(first.id, newest.id());
    EXPECT_EQ(first.time, "2024年5月1日 18:05:30");
    EXPECT_EQ(first.context, "季度预算 <b>草稿</b>");
    EXPECT_EQ(first.status, "已标记 · 等待总结");
    EXPECT_TRUE(first.showsCancel());
    EXPECT_FALSE(first.showsLinkedItems());
    EXPECT_TRUE(first.memories.empty());

    // A cancelled marker: no cancel button, its status whatever the review says.
    const auto& second = content.rows[1];
    EXPECT_TRUE(second.isCancelled);
    EXPECT_FALSE(second.showsCancel());
    EXPECT_EQ(second.status, "已取消");
    EXPECT_EQ(second.linkedItemLines, "预算 · 推进中");
    EXPECT_TRUE(second.showsShowWork);
    EXPECT_FALSE(first.showsShowWork) << "nothing linked";

    EXPECT_EQ(content.rows[2].context, "当时的工作现场");
}

TEST(WorkMarkerHistoryContent, LinkedItemLinesShowCompletionOverStatusOnePerLine) {
    struct Case {
        ActiveWorkItemStatus status;
        bool completed;
        std::string line;
    };
    const std::vector<Case> cases = {
        {ActiveWorkItemStatus::progressing, false, "事项 · 推进中"},
        {ActiveWorkItemStatus::toResume, false, "事项 · 推进中"},
        {ActiveWorkItemStatus::paused, false, "事项 · 推进中"},
        {ActiveWorkItemStatus::waiting, false, "事项 · 等待外部"},
        {ActiveWorkItemStatus::atRisk, false, "事项 · 有风险"},
        {ActiveWorkItemStatus::shelved, false, "事项 · 已搁置"},
        {ActiveWorkItemStatus::atRisk, true, "事项 · 已完成"},
    };
    for (const auto& c : cases) {
        std::set<std::string> completed;
        if (c.completed) completed.insert("key");
        EXPECT_EQ(workMarkerLinkedItemLine(item("key", "事项", c.status), completed), c.line);
    }

    WorkMarkerEntry e = entry(1714557930);
    e.review = linkedReview({"a", "b"});
    e.linkedItems = {item("a", "发布说明", ActiveWorkItemStatus::atRisk),
                     item("b", "预算", ActiveWorkItemStatus::waiting)};
    e.completedKeys = {"a"};
    e.memories = {tenMinuteMemory("整理预算", "**核对**数字\n<i>原样</i>")};
    const auto row =
        workMarkerHistoryContent(WorkMarkerShortcut::optionSpace, std::nullopt, {e}, true, shanghai()).rows[0];
    EXPECT_EQ(row.status, "已关联：发布说明、预算");
    EXPECT_EQ(row.linkedItemLines, "发布说明 · 已完成\n预算 · 等待外部");
    ASSERT_EQ(row.memories.size(), 1u);
    EXPECT_EQ(row.memories[0].title, "整理预算");
    EXPECT_EQ(row.memories[0].markdown, "**核对**数字\n<i>原样</i>");
    EXPECT_TRUE(row.showsShowWork);

    // Until something can open the work list, the items show without the link.
    const auto unlinked =
        workMarkerHistoryContent(WorkMarkerShortcut::optionSpace, std::nullopt, {e}, false, shanghai()).rows[0];
    EXPECT_EQ(unlinked.linkedItemLines, row.linkedItemLines);
    EXPECT_FALSE(unlinked.showsShowWork);
}

}  // namespace
}  // namespace quenby::app
