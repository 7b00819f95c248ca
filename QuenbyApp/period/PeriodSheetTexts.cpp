#include "QuenbyApp/period/PeriodSheetTexts.h"

namespace quenby::app {

const char* workPeriodMetricLabel(WorkPeriodMetric metric) {
    switch (metric) {
        case WorkPeriodMetric::progress: return "有进展";
        case WorkPeriodMetric::completed: return "已完成";
        case WorkPeriodMetric::created: return "新增事项";
        case WorkPeriodMetric::carry: return "延续事项";
        case WorkPeriodMetric::waiting: return "仍在等待";
        case WorkPeriodMetric::resumed: return "解除等待";
    }
    return "";
}

const char* workPeriodMetricDefinition(WorkPeriodMetric metric) {
    switch (metric) {
        case WorkPeriodMetric::progress:
            return "期间保存了新进展、解除等待或完成变化的事项，按事项去重。信息改写和自动转为待继续不计入。";
        case WorkPeriodMetric::completed:
            return "期间保存完成变化，且截至期末仍为完成的事项。撤销完成、重开或移出清单的不计入。";
        case WorkPeriodMetric::created:
            return "期间首次纳入关注的事项，不代表实际工作刚刚开始。首次建立回顾时的已有事项不计入。";
        case WorkPeriodMetric::carry:
            return "本期之前已有记录、截至期末仍未完成的事项。可能包含等待事项，不代表拖延。";
        case WorkPeriodMetric::waiting: return "截至期末最后已知状态为等待的事项。等待时长本身不构成催办理由。";
        case WorkPeriodMetric::resumed: return "期间从等待变为推进中或有风险的事项，按事项去重；之后可能再次等待。";
    }
    return "";
}

const char* historyEventKindLabel(ActiveWorkHistory::Event::Kind kind) {
    using Kind = ActiveWorkHistory::Event::Kind;
    switch (kind) {
        case Kind::baseline: return "已有状态（更早的变化未留存）";
        case Kind::created: return "首次纳入关注";
        case Kind::progress: return "记录新进展";
        case Kind::completed: return "记录完成";
        case Kind::waiting: return "进入等待";
        case Kind::resumed: return "解除等待";
        case Kind::reopened: return "重新打开";
        case Kind::updated: return "更新事项信息";
        case Kind::removed: return "移出当前事项";
    }
    return "";
}

const std::array<const char*, 7>& periodDefinitionNotes() {
    static const std::array<const char*, 7> notes = {
        "日期按本地工作日 04:00 到次日 04:00，周一至周日为一周。统计采用事项变化的保存时间，原始证据时间另列；不能当作"
        "实际投入时间。今天和本周只与上一周期相同范围、相同时刻比较。",
        "完成属于进展，延续与等待可能重叠。周统计按事项去重，不能将每日数字相加。分布按本期有进展事项的期末状态呈现；"
        "当前没有可靠的项目分类。",
        "旧版只有最新状态，无法还原完整的逐日变化。已有状态建立起点，不补算为当日新增或完成。回顾留存不足或中断时显示"
        "未知并停止对比；完整只表示事项保存变化已留存，不保证电脑活动被完整观察。",
        kPeriodUsageRules,
        "事项详情的记录跨度与已记录等待按保存状态计算，包含夜间及非工作日，不等于实际投入工时；已有基线和缺口只能给出"
        "部分等待记录。",
        kPeriodAttributionRules,
        "首页读取工作记忆、来源活动、事项回顾与本地使用区间，不调用模型、不更改状态。管理事项请使用原有「正在推进」。",
    };
    return notes;
}

}  // namespace quenby::app
