#include "QuenbyApp/window/ManualSummaryPresentation.h"

#include "QuenbyApp/window/LocalTimeText.h"

namespace quenby::app {

std::optional<std::string> manualSummaryResultText(const ManualSummaryOutcome& outcome, const LocalTimeText& time) {
    using Kind = ManualSummaryOutcome::Kind;
    const bool sixHours = outcome.window.granularity == MemoryGranularity::sixHours;
    const std::string window = time.shortTime(outcome.window.startedAt) + "–" + time.shortTime(outcome.window.endedAt);
    switch (outcome.kind) {
        case Kind::created: return outcome.message;
        case Kind::alreadyWritten:
            return window + (sixHours ? " 的阶段总结" : " 的记忆") + "已经生成过，没有新的内容需要写入。";
        case Kind::nothingRecorded:
            return window + (sixHours ? " 还没有工作片段，没有可汇总的内容。" : " 没有记录到工作活动，没有可写入的记忆。");
        case Kind::failed:
        case Kind::notRun: return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace quenby::app
