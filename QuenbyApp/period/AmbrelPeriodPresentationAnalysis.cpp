#include <algorithm>

#include "QuenbyApp/period/AmbrelPeriodPresentation.h"
#include "QuenbyApp/period/AmbrelPeriodUsageData.h"

namespace quenby::app {

using Presentation = AmbrelPeriodPresentation;

namespace {

std::vector<ActiveWorkHistory::Item> copies(const Presentation::Items& items) {
    std::vector<ActiveWorkHistory::Item> out;
    out.reserve(items.size());
    for (const auto* item : items) out.push_back(*item);
    return out;
}

// The titles of the first `count` items, joined by "、".
std::string titles(const Presentation::Items& items, size_t count) {
    std::string out;
    for (size_t i = 0; i < std::min(count, items.size()); ++i) {
        if (i > 0) out += "、";
        out += items[i]->title;
    }
    return out;
}

}  // namespace

Presentation::Analysis Presentation::analysis() const {
    const Snapshot& now = current();
    const Items& progress = now.group(WorkPeriodMetric::progress);
    const Items& completed = now.group(WorkPeriodMetric::completed);
    const Items& resumed = now.group(WorkPeriodMetric::resumed);
    const size_t n = progress.size();
    const size_t k = completed.size();
    const size_t r = resumed.size();

    Analysis out;
    if (n == 0) {
        out.title = now.complete ? "这段时间没有新的推进记录" : "已有记录先留住，完整回顾还需积累";
        out.summary = "没有记录不代表没有工作。当前事项保留在「正在推进」中。";
    } else {
        out.title = k > 0 ? std::to_string(n) + " 件事项有进展，" + std::to_string(k) + " 件已完成"
                          : "已记录 " + std::to_string(n) + " 件事项的新进展";
        out.summary = "从具体变化看进展，每条发现都可以查看对应事项。";
    }

    if (k > 0) {
        out.findings.push_back({.id = "results",
                                .title = std::to_string(k) + " 件事项已有完成记录",
                                .text = titles(completed, 3) + "，截至本期末仍为完成。",
                                .symbol = "checkmark.circle",
                                .metric = WorkPeriodMetric::completed,
                                .items = copies(completed),
                                .note = "完成时间指状态保存时间。撤销、重开或移出当前清单会相应更新期末统计。"});
    }
    if (comparable()) {
        const Items& before = previous().group(WorkPeriodMetric::progress);
        if (before.size() != n) {
            out.findings.push_back(
                {.id = "comparison",
                 .title = std::string("推进事项数") + (before.size() >= n ? "减少" : "增加") + "了",
                 .text = comparisonLabel() + " " + std::to_string(before.size()) + " 件，本期 " + std::to_string(n) +
                         " 件。可以查看两期分别发生了什么。",
                 .symbol = "chart.bar",
                 .metric = WorkPeriodMetric::progress,
                 .items = copies(progress),
                 .previousItems = copies(before),
                 .note = "按相同周期范围和截止时刻比较已保存的变化。数量变化不代表效率、工时或工作质量。"});
        }
    }
    if (r > 0) {
        out.findings.push_back({.id = "resumed",
                                .title = std::to_string(r) + " 件等待中的工作重新接上了",
                                .text = titles(resumed, 2) + "，期间保存了恢复推进的状态。",
                                .symbol = "arrow.triangle.branch",
                                .metric = WorkPeriodMetric::resumed,
                                .items = copies(resumed),
                                .note = "这里描述期间变化；后来可能再次进入等待，查看明细可核对期末状态。"});
    }
    if (r == 0 && out.findings.empty() && n > 0) {
        Finding finding;
        finding.id = "progress";
        finding.title = "这些事项留下了具体进展";
        for (size_t i = 0; i < std::min<size_t>(n, 2); ++i) {
            if (i > 0) finding.text += "\n";
            finding.text += progress[i]->title + "：" + metricText(progress[i]->id, WorkPeriodMetric::progress, now);
        }
        finding.symbol = "arrow.up.right";
        finding.metric = WorkPeriodMetric::progress;
        finding.items = copies(progress);
        out.findings.push_back(std::move(finding));
    }
    if (out.findings.size() > 3) out.findings.resize(3);
    return out;
}

std::vector<Presentation::Distribution> Presentation::distribution() const {
    static constexpr std::pair<const char*, const char*> rows[] = {
        {"completed", "已完成"},     {"progressing", "推进中"}, {"waiting", "等待外部"},
        {"to_resume", "旧版待继续"}, {"shelved", "已搁置"},     {"at_risk", "有风险"},
    };
    const Items& progress = current().group(WorkPeriodMetric::progress);
    std::vector<Distribution> out;
    for (const auto& [status, title] : rows) {
        Distribution entry{status, title, {}};
        for (const auto* item : progress) {
            if (item->status == status) entry.items.push_back(*item);
        }
        if (!entry.items.empty()) out.push_back(std::move(entry));
    }
    return out;
}

std::optional<std::string> Presentation::coverageNotice() const {
    if (data_->issue) return data_->issue;
    if (current().complete) return std::nullopt;
    if (!data_->history) return "逐日回顾尚未积累。当前事项可以查看；后续保存的变化会留在这里，不倒推更早的历史。";
    return "本期记录不完整。回顾从 " + timestamp(data_->history->startedAt) +
           " 开始留存；仅显示已记录的变化，暂不比较。";
}

std::optional<std::string> Presentation::workHeadline() const {
    const WorkActivityReview* review = currentWorkReview();
    if (!review || review->rows.empty()) return std::nullopt;
    return "这段时间的工作与进展";
}

std::optional<std::string> Presentation::workInsight() const {
    const WorkActivityReview* review = currentWorkReview();
    if (!review || review->rows.empty()) return std::nullopt;
    const WorkActivityReview::Row& row = review->rows.front();
    const double seconds = row.observedSeconds + row.historicalSeconds;
    const std::string latest = row.activities.empty() ? std::string() : row.activities.back().summary;
    if (seconds >= 60) {
        return "可归属的记录中，「" + row.title + "」约 " + WorkUsageFormat::duration(seconds) + "。\n" + latest;
    }
    return "「" + row.title + "」\n" + latest;
}

}  // namespace quenby::app
