#include "QuenbyApp/period/PeriodSheetContent.h"

#include <algorithm>
#include <utility>

#include "QuenbyApp/period/PeriodSheetTexts.h"

namespace quenby::app {

namespace {

using Presentation = AmbrelPeriodPresentation;
using Sheet = Presentation::Sheet;
using Kind = Sheet::Kind;
using Block = PeriodSheetBlock;

class Column {
public:
    explicit Column(const Presentation& period) : period_(period) {}

    void heading(std::string title, std::string subtitle) {
        Block block;
        block.kind = Block::Kind::heading;
        block.label = period_.rangeLabel();
        block.title = std::move(title);
        block.text = std::move(subtitle);
        add(std::move(block));
    }
    void note(std::string text) {
        Block block;
        block.kind = Block::Kind::note;
        block.text = std::move(text);
        add(std::move(block));
    }
    void coverage() {
        if (auto notice = period_.coverageNotice()) note(std::move(*notice));
    }
    void caption(std::string text, bool comparison) {
        Block block;
        block.kind = Block::Kind::caption;
        block.title = std::move(text);
        block.comparison = comparison;
        add(std::move(block));
    }
    void hosted(PeriodSheetHosted view) {
        Block block;
        block.kind = Block::Kind::hosted;
        block.hosted = view;
        add(std::move(block));
    }
    void itemRows(const Presentation::Items& items, WorkPeriodMetric metric, const Presentation::Snapshot& snapshot) {
        for (Block& block : periodItemRows(period_, items, metric, snapshot)) add(std::move(block));
    }
    void itemRows(const std::vector<ActiveWorkHistory::Item>& items, WorkPeriodMetric metric,
                  const Presentation::Snapshot& snapshot) {
        Presentation::Items pointers;
        pointers.reserve(items.size());
        for (const ActiveWorkHistory::Item& item : items) pointers.push_back(&item);
        itemRows(pointers, metric, snapshot);
    }
    void add(Block block) { blocks_.push_back(std::move(block)); }
    std::vector<Block> take() { return std::move(blocks_); }

private:
    const Presentation& period_;
    std::vector<Block> blocks_;
};

void metricSheet(const Presentation& period, WorkPeriodMetric metric, Column& column) {
    column.heading(workPeriodMetricLabel(metric), workPeriodMetricDefinition(metric));
    column.coverage();
    const Presentation::Snapshot& snapshot = period.current();
    column.itemRows(snapshot.group(metric), metric, snapshot);
}

void distributionSheet(const Presentation& period, const std::vector<Presentation::Distribution>& entries,
                       const std::string& id, Column& column) {
    const auto entry = std::find_if(entries.begin(), entries.end(), [&](const auto& e) { return e.id == id; });
    if (entry == entries.end()) {
        column.heading("这段时间的记录已有更新", "返回首页可查看最新的分布与对应事项。");
        return;
    }
    column.heading(entry->title, "本期有进展、截至期末为此状态的事项。");
    column.coverage();
    column.itemRows(entry->items, WorkPeriodMetric::progress, period.current());
}

void findingSheet(const Presentation& period, const std::vector<Presentation::Finding>& findings,
                  const std::string& id, Column& column) {
    const auto finding = std::find_if(findings.begin(), findings.end(), [&](const auto& f) { return f.id == id; });
    if (finding == findings.end()) {
        column.heading("这段时间的记录已有更新", "返回首页可查看最新的分析与依据。");
        return;
    }
    column.heading(finding->title, finding->text);
    if (!finding->note.empty()) column.note(finding->note);
    column.coverage();
    column.caption("本期的事实依据", false);
    column.itemRows(finding->items, finding->metric, period.current());
    if (finding->previousItems) {
        const Presentation::Snapshot& previous = period.previous();
        column.caption(period.comparisonLabel() + " · " + period.label(previous.start) + " · 截至 " +
                           period.timestamp(previous.through),
                       true);
        column.itemRows(*finding->previousItems, finding->metric, previous);
    }
}

void activitySheet(const Presentation& period, const std::string& rowID, Column& column) {
    // A review loaded for another day, week or mode does not count.
    const WorkActivityReview* review = nullptr;
    if (period.storedWorkReviewKey() == period.usageKey() && period.storedWorkReview())
        review = &*period.storedWorkReview();
    if (review) {
        const auto& rows = review->rows;
        const auto row = std::find_if(rows.begin(), rows.end(), [&](const auto& r) { return r.id == rowID; });
        if (row != rows.end()) {
            Block block;
            block.kind = Block::Kind::hosted;
            block.hosted = PeriodSheetHosted::activityDetail;
            block.id = rowID;
            block.row = *row;
            column.add(std::move(block));
            return;
        }
    }
    column.heading("活动记录已有更新", "返回工作脉络可查看当前记录。");
}

void timelineSheet(const Presentation& period, const std::vector<Uuid>& ids, Column& column) {
    column.heading("这一刻的事项变化", "按保存时刻回查；之后的完成或重开不会改写这里的历史记录。");
    for (const ActiveWorkHistory::Event* event : period.current().events) {
        if (std::find(ids.begin(), ids.end(), event->id) == ids.end()) continue;
        Block block;
        block.kind = Block::Kind::timelineRow;
        block.id = event->id.string();
        block.label = period.timestamp(event->recordedAt) + " · " + historyEventKindLabel(event->kind);
        block.title = event->item.title;
        block.text = eventText(*event);
        block.state = kPeriodTimelineRowLink;
        block.opens = Sheet::itemSheet(event->item.id, event->recordedAt);
        column.add(std::move(block));
    }
}

void definitionsSheet(Column& column) {
    column.heading("这些数字分别在说什么", "从不同角度回看进展，不用数量给一天打分。");
    for (WorkPeriodMetric metric : allWorkPeriodMetrics) {
        Block block;
        block.kind = Block::Kind::definition;
        block.id = rawValue(metric);
        block.title = workPeriodMetricLabel(metric);
        block.text = workPeriodMetricDefinition(metric);
        column.add(std::move(block));
    }
    Block divider;
    divider.kind = Block::Kind::divider;
    column.add(std::move(divider));
    for (const char* text : periodDefinitionNotes()) column.note(text);
}

void statisticsSheet(Column& column) {
    column.heading("日周统计", "从已记录的变化回看，不用数量衡量效率。");
    column.coverage();
    column.hosted(PeriodSheetHosted::trend);
    column.hosted(PeriodSheetHosted::distribution);
    column.hosted(PeriodSheetHosted::analysis);
    Block link;
    link.kind = Block::Kind::link;
    link.title = kPeriodUsageTitle;
    link.opens = Sheet::plain(Kind::usage);
    column.add(std::move(link));
}

}  // namespace

std::vector<PeriodSheetBlock> periodItemRows(const Presentation& period, const Presentation::Items& items,
                                             WorkPeriodMetric metric, const Presentation::Snapshot& snapshot) {
    std::vector<Block> out;
    if (items.empty()) {
        Block block;
        block.kind = Block::Kind::emptyText;
        block.text = snapshot.complete ? kPeriodNoItems : kPeriodNoDetails;
        out.push_back(std::move(block));
        return out;
    }
    for (const ActiveWorkHistory::Item* item : items) {
        Block block;
        block.kind = Block::Kind::itemRow;
        block.id = item->id;
        block.title = item->title;
        std::string state = "未知";
        if (snapshot.states) {
            if (auto found = snapshot.states->find(item->id); found != snapshot.states->end())
                state = found->second.title();
        }
        block.state = "当时：" + state;
        block.text = period.metricText(item->id, metric, snapshot);
        block.opens = Sheet::itemSheet(item->id, snapshot.through);
        out.push_back(std::move(block));
    }
    return out;
}

std::vector<PeriodSheetBlock> periodDistributionSheet(const Presentation& period,
                                                      const std::vector<Presentation::Distribution>& entries,
                                                      const std::string& id) {
    Column column(period);
    distributionSheet(period, entries, id, column);
    return column.take();
}

std::vector<PeriodSheetBlock> periodFindingSheet(const Presentation& period,
                                                 const std::vector<Presentation::Finding>& findings,
                                                 const std::string& id) {
    Column column(period);
    findingSheet(period, findings, id, column);
    return column.take();
}

bool periodSheetBlockLooksSame(const PeriodSheetBlock& a, const PeriodSheetBlock& b) {
    if (a.opens.has_value() != b.opens.has_value()) return false;
    PeriodSheetBlock leading = a;
    leading.opens = b.opens;
    return leading == b;
}

PeriodSheetContent periodSheetContent(const AmbrelPeriodPresentation& period) {
    PeriodSheetContent out;
    out.showsBack = !period.sheetHistory().empty();
    const std::optional<Sheet>& sheet = period.sheet();
    if (!sheet) return out;
    Column column(period);
    switch (sheet->kind) {
        case Kind::metric: metricSheet(period, sheet->metric, column); break;
        case Kind::distribution: distributionSheet(period, period.distribution(), sheet->identifier, column); break;
        case Kind::finding: findingSheet(period, period.analysis().findings, sheet->identifier, column); break;
        case Kind::item: {
            column.coverage();
            Block block;
            block.kind = Block::Kind::hosted;
            block.hosted = PeriodSheetHosted::itemHistory;
            block.id = sheet->identifier;
            block.through = sheet->through;
            column.add(std::move(block));
            break;
        }
        case Kind::activity: activitySheet(period, sheet->identifier, column); break;
        case Kind::timelineEvents: timelineSheet(period, sheet->eventIDs, column); break;
        case Kind::brief:
            column.heading(period.mode() == Presentation::Mode::day ? "每日简报" : "一周回顾", "按已保存的事项变化整理。");
            column.coverage();
            column.hosted(PeriodSheetHosted::analysis);
            break;
        case Kind::definitions: definitionsSheet(column); break;
        case Kind::usage:
            column.heading(kPeriodUsageTitle, "作为活动线索查看，不衡量投入或效率。");
            column.hosted(PeriodSheetHosted::usage);
            break;
        case Kind::statistics: statisticsSheet(column); break;
        case Kind::workReview:
            column.heading("全部工作与来源", "内容来自已有记忆，事项关联与用时保留原有口径。");
            column.coverage();
            column.hosted(PeriodSheetHosted::workReview);
            break;
    }
    out.blocks = column.take();
    return out;
}

}  // namespace quenby::app
