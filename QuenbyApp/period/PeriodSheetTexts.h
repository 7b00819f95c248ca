#pragma once

// The fixed texts the review's detail sheets share with each other and with
// the dashboard: what each figure counts, how each saved change reads, and the
// counting rules the definitions sheet, the usage sheet and the activity
// detail state.

#include <array>

#include "QuenbyApp/period/AmbrelPeriodPresentation.h"
#include "QuenbyCore/activework/store/ActiveWorkHistory.h"

namespace quenby::app {

// "有进展", "已完成", "新增事项", "延续事项", "仍在等待", "解除等待".
const char* workPeriodMetricLabel(WorkPeriodMetric metric);
// What the figure counts, one sentence or two.
const char* workPeriodMetricDefinition(WorkPeriodMetric metric);

// "已有状态（更早的变化未留存）", "首次纳入关注", ... for the nine kinds of saved change.
const char* historyEventKindLabel(ActiveWorkHistory::Event::Kind kind);

// How foreground time is counted (the usage sheet and the definitions sheet).
inline constexpr const char* kPeriodUsageRules =
    "仅累计相邻有效采样之间、符合采集与隐私规则的前台区间，约每 5 秒观测一次。最近 5 分钟内有输入时计入 App "
    "使用；更久无输入单独显示，阅读或会议也可能落入此类，不代表离开。暂停、排除内容、采样中断及升级前的时间保留为"
    "未记录，不补推使用时长。锁屏等状态只有被持续观测的部分才单列，其余仍是未记录。占比只以已统计的 App "
    "前台时间为分母。";

// How time is attributed to activities, four lines (the activity detail and the definitions sheet).
inline constexpr const char* kPeriodAttributionRules =
    "活动内容来自本期工作记忆，事项关联来自已保存的逐活动证据。同一事项跨 App 合并，同 App 内的不同事情分别保留。\n"
    "关联用时是估算：在同一记忆窗口内，只有工作上下文能唯一对应一项活动时，才分配已观测的前台区间。\n"
    "历史估算只采用有明确来源的操作起止和不超过 30 秒的同上下文连续记录，长空档不补算，新旧区间不重复累计。\n"
    "旧记忆仍可回顾；缺少逐段证据时不猜所属事项或用时。记忆窗口长度、事项等待和记录跨度都不等于投入工时。";

// The seven notes under the definitions sheet's figures, in order.
const std::array<const char*, 7>& periodDefinitionNotes();

// What an empty item list says, by whether its snapshot is complete.
inline constexpr const char* kPeriodNoItems = "本期没有符合条件的事项。";
inline constexpr const char* kPeriodNoDetails = "当前没有可用明细；记录缺失不能当作没有发生。";

}  // namespace quenby::app
