#include "support/period/RealisticMonth.h"

#include <algorithm>
#include <array>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <stdexcept>
#include <utility>

#include "QuenbyCore/activework/model/ActiveWorkSnapshot.h"
#include "QuenbyCore/activework/model/AmbrelPresentationState.h"
#include "QuenbyCore/activework/store/ActiveWorkHistory.h"
#include "QuenbyCore/activework/store/ActiveWorkStore.h"
#include "QuenbyCore/capture/ActivityUsageStore.h"
#include "QuenbyCore/foundation/FileIO.h"
#include "QuenbyCore/foundation/Json.h"
#include "QuenbyCore/foundation/LocalCalendar.h"

namespace quenby::testing {

namespace {

using Item = ActiveWorkHistory::Item;
using Event = ActiveWorkHistory::Event;
using Kind = ActiveWorkHistoryEventKind;
using Status = ActiveWorkHistory::Status;

constexpr int kItemCount = 40;
constexpr int kInitialItemCount = 24;
constexpr int kMonthDays = 30;
constexpr int kRecordingsPerDay = 52;
constexpr int kMaxCompletions = 14;
constexpr int kMaxReopenings = 3;
constexpr int kMaxTitleUpdates = 8;
// Days (counted back from today) of the two gaps, the three removals and the two shelvings.
constexpr std::array<int, 2> kGapDays = {21, 9};
constexpr std::array<int, 3> kRemovalDays = {23, 14, 6};
constexpr std::array<int, 2> kShelvingDays = {18, 4};

constexpr std::array<const char*, kItemCount> kTitles = {
    "季度预算复核",       "客户合同续签",     "新版官网改版",       "年度审计资料整理",   "招聘面试安排",
    "产品发布会筹备",     "供应商报价比较",   "数据看板重构",       "用户访谈纪要",       "培训课程设计",
    "市场活动复盘",       "服务器迁移方案",   "移动端登录问题排查", "合作伙伴周报",       "财务报表核对",
    "团队季度目标",       "竞品分析报告",     "客服知识库更新",     "安全漏洞修复",       "办公室搬迁计划",
    "论文修改意见回复",   "投标文件准备",     "内部分享会材料",     "设计稿评审",         "接口文档整理",
    "物流成本优化",       "新员工入职手册",   "项目风险登记",       "品牌视觉规范",       "报销流程梳理",
    "海外客户演示",       "测试用例补充",     "年终总结撰写",       "采购合同审批",       "社区运营计划",
    "性能优化实验",       "法务条款确认",     "渠道销售数据分析",   "版本发布检查清单",   "读书会活动安排"};

constexpr std::array<const char*, 24> kSteps = {
    "整理了上周的讨论要点",       "补充了缺失的数据来源",   "和负责人确认了时间安排",   "修改了第二版草稿",
    "回复了对方提出的三个问题",   "核对了表格中的金额",     "把初稿发给同事审阅",       "列出了下一步待办",
    "更新了进度说明",             "合并了两份意见",         "查清了问题出现的原因",     "完成了一半的章节",
    "安排了下周的评审会议",       "删掉了重复的内容",       "补齐了附件和截图",         "确认了预算上限",
    "写好了对外说明的邮件",       "调整了整体结构",         "记录了会议结论",           "请财务核对了数字",
    "重新跑了一遍检查",           "把反馈整理成清单",       "联系了外部顾问",           "准备了演示材料"};

struct Application {
    const char* id;
    const char* name;
    int weight;
};

constexpr std::array<Application, 25> kApplications = {{
    {"org.mozilla.firefox", "Firefox", 30},
    {"org.gnome.Terminal", "终端", 18},
    {"code", "Visual Studio Code", 22},
    {"org.libreoffice.LibreOffice.writer", "LibreOffice Writer", 14},
    {"org.libreoffice.LibreOffice.calc", "LibreOffice Calc", 12},
    {"org.gnome.Nautilus", "文件", 8},
    {"org.gnome.Evolution", "Evolution", 10},
    {"org.telegram.desktop", "Telegram", 7},
    {"com.slack.Slack", "Slack", 9},
    {"org.gnome.TextEditor", "文本编辑器", 8},
    {"com.google.Chrome", "Google Chrome", 12},
    {"org.gnome.Calendar", "日历", 3},
    {"org.inkscape.Inkscape", "Inkscape", 3},
    {"org.gimp.GIMP", "GNU 图像处理程序", 2},
    {"org.kde.okular", "Okular", 4},
    {"org.gnome.Evince", "文档查看器", 4},
    {"com.jetbrains.PyCharm", "PyCharm", 6},
    {"org.zotero.Zotero", "Zotero", 3},
    {"md.obsidian.Obsidian", "Obsidian", 5},
    {"com.wps.Office", "WPS Office", 6},
    {"org.gnome.Settings", "设置", 1},
    {"org.gnome.Calculator", "计算器", 2},
    {"us.zoom.Zoom", "Zoom", 4},
    {"org.keepassxc.KeePassXC", "KeePassXC", 1},
    {"org.gnome.Maps", "地图", 1},
}};

class Random {
public:
    explicit Random(uint32_t seed) : engine_(seed) {}
    // 0 ..< n, the same on every standard library.
    int below(int n) { return static_cast<int>(engine_() % static_cast<uint32_t>(n)); }
    bool chance(double p) { return below(1'000'000) < static_cast<int>(p * 1'000'000); }
    Uuid uuid() {
        std::array<uint8_t, 16> bytes{};
        for (auto& b : bytes) b = static_cast<uint8_t>(engine_() & 0xff);
        bytes[6] = static_cast<uint8_t>((bytes[6] & 0x0f) | 0x40);
        bytes[8] = static_cast<uint8_t>((bytes[8] & 0x3f) | 0x80);
        return Uuid(bytes);
    }
    int application(int except) {
        int total = 0;
        for (const auto& a : kApplications) total += a.weight;
        for (;;) {
            int pick = below(total);
            int index = 0;
            while (pick >= kApplications[index].weight) pick -= kApplications[index++].weight;
            if (index != except) return index;
        }
    }

private:
    std::mt19937 engine_;
};

// One item as the generator tracks it.
struct Work {
    Uuid id;
    std::string stableKey;
    std::string title;
    std::string status = Status::progressing;
    std::string progress;
    Timestamp sourceAt;
    std::vector<Uuid> memoryIDs;  // one cited memory per citation
    std::vector<std::string> citations;
    WorkContextTarget target;
    int steps = 0;
    std::optional<Timestamp> createdAt;
    std::optional<Timestamp> removedAt;
    bool exists(Timestamp at) const { return createdAt && *createdAt <= at && (!removedAt || at < *removedAt); }
};

Item historyForm(const Work& w) {
    Item item;
    item.id = w.id.string();
    item.nativeID = w.id;
    item.stableKey = w.stableKey;
    item.title = w.title;
    item.status = w.status;
    item.progress = w.progress;
    item.sourceAt = w.sourceAt;
    item.citations = w.citations;
    std::vector<WorkActivityReference> references;
    for (const Uuid& memory : w.memoryIDs) references.emplace_back(memory, "activity-1");
    item.activityReferences = std::move(references);
    item.contextTargets = std::vector{w.target};
    return item;
}

ActiveWorkItemStatus activeStatus(const std::string& status) {
    if (status == Status::waiting) return ActiveWorkItemStatus::waiting;
    if (status == Status::atRisk) return ActiveWorkItemStatus::atRisk;
    if (status == Status::shelved) return ActiveWorkItemStatus::shelved;
    return ActiveWorkItemStatus::progressing;
}

ActiveWorkItem activeForm(const Work& w) {
    ActiveWorkItem item;
    item.id = w.id;
    item.stableKey = w.stableKey;
    item.title = w.title;
    item.status = activeStatus(w.status);
    item.currentMilestone = w.progress;
    item.lastMeaningfulActivityAt = w.sourceAt;
    item.confidence = 0.8;
    for (size_t i = 0; i < w.citations.size(); ++i) {
        item.evidence.push_back(ActiveWorkEvidence::make(w.memoryIDs[i], w.citations[i], w.sourceAt.addingSeconds(-600),
                                                         w.sourceAt, w.title, w.progress, {}, 12,
                                                         std::vector<std::string>{"activity-1"}));
    }
    item.contextTargets = std::vector{w.target};
    return item;
}

std::string memoryPath(Timestamp at, const Uuid& id) {
    return "memories/" + formatISO8601(at).substr(0, 10) + "/" + id.string() + ".md";
}

Timestamp dayMoment(Timestamp midnight, int hour) { return midnight.addingSeconds(hour * 3600.0); }

class MonthWriter {
public:
    MonthWriter(Timestamp now, std::string zone, uint32_t seed) : now_(now), zone_(std::move(zone)), random_(seed) {}

    RealisticMonth write(const std::filesystem::path& dataRoot) {
        RealisticMonth month;
        month.now = now_;
        month.timeZoneID = zone_;
        month.start = midnight(kMonthDays);
        month.activeWorkRoot = dataRoot / "ambrel";
        month.usageRoot = dataRoot / "event-stream" / "activity-usage";

        makeWorks(month.start, dataRoot / "documents");
        writeHistory();
        writeActiveWork(month);
        writeUsage(month);
        month.review = makeReview(month.start);

        month.itemCount = works_.size();
        month.eventCount = history_.events.size();
        month.gapCount = history_.gaps.size();
        return month;
    }

private:
    Timestamp midnight(int daysBack) const {
        const std::optional<Timestamp> start = LocalCalendar::startOfDay(now_, zone_, daysBack);
        if (!start) throw std::runtime_error("no calendar for the zone");
        return *start;
    }

    // File targets name documents under `documents` (not written).
    void makeWorks(Timestamp monthStart, const std::filesystem::path& documents) {
        for (int i = 0; i < kItemCount; ++i) {
            Work w;
            w.id = random_.uuid();
            w.stableKey = "work-" + std::to_string(i + 1);
            w.title = kTitles[i];
            const int citations = 3 + random_.below(4);
            for (int c = 0; c < citations; ++c) {
                w.memoryIDs.push_back(random_.uuid());
                w.citations.push_back(memoryPath(monthStart, w.memoryIDs.back()));
            }
            const auto kind = static_cast<WorkContextTargetKind>(i % 3);
            const std::string name = w.title;
            switch (kind) {
                case WorkContextTargetKind::webPage:
                    w.target = WorkContextTarget::make(kind, name, "https://docs.example.cn/d/" + std::to_string(i + 1),
                                                       "Firefox", "org.mozilla.firefox", name + " - Firefox",
                                                       monthStart);
                    break;
                case WorkContextTargetKind::file:
                    w.target = WorkContextTarget::make(kind, name + ".odt",
                                                       "file://" + (documents / (w.stableKey + ".odt")).string(),
                                                       "LibreOffice Writer", "org.libreoffice.LibreOffice.writer",
                                                       name + ".odt", monthStart);
                    break;
                case WorkContextTargetKind::applicationWindow:
                    w.target = WorkContextTarget::make(kind, name, std::nullopt, "终端", "org.gnome.Terminal",
                                                       name + " — 终端", monthStart);
                    break;
            }
            works_.push_back(std::move(w));
        }
    }

    void advance(Work& w, Timestamp at, const std::string& prefix = {}) {
        w.progress = prefix + w.title + "：" + kSteps[random_.below(static_cast<int>(kSteps.size()))] + "（第 " +
                     std::to_string(++w.steps) + " 步）";
        w.sourceAt = at;
    }

    void add(Timestamp at, Kind kind, const Work& w) {
        Event event;
        event.id = random_.uuid();
        event.sequence = static_cast<int64_t>(history_.events.size());
        event.recordedAt = at;
        event.kind = kind;
        event.item = historyForm(w);
        history_.events.push_back(std::move(event));
    }

    // Every item present at `at`, in history-id order, as a re-based recording writes them.
    void baselines(Timestamp at) {
        std::vector<const Work*> present;
        for (const Work& w : works_)
            if (w.exists(at)) present.push_back(&w);
        std::sort(present.begin(), present.end(),
                  [](const Work* a, const Work* b) { return a->id.string() < b->id.string(); });
        for (const Work* w : present) add(at, Kind::baseline, *w);
    }

    // A present item that is neither completed nor shelved, or null.
    Work* anyActive(Timestamp at) {
        std::vector<Work*> candidates;
        for (Work& w : works_)
            if (w.exists(at) && w.status != Status::completed && w.status != Status::shelved) candidates.push_back(&w);
        if (candidates.empty()) return nullptr;
        return candidates[random_.below(static_cast<int>(candidates.size()))];
    }

    void change(Work& w, Timestamp at) {
        if (w.status == Status::completed) {
            if (reopenings_ >= kMaxReopenings || !random_.chance(0.1)) return;
            ++reopenings_;
            w.status = Status::progressing;
            advance(w, at, "重新处理：");
            add(at, Kind::reopened, w);
            add(at, Kind::progress, w);
            return;
        }
        if (w.status == Status::waiting) {
            const bool resumes = random_.chance(0.45);
            if (resumes) w.status = Status::progressing;
            advance(w, at);
            add(at, resumes ? Kind::resumed : Kind::progress, w);
            return;
        }
        const int roll = random_.below(1000);
        if (roll < 30 && completions_ < completionBudget_) {
            ++completions_;
            w.status = Status::completed;
            advance(w, at, "已交付：");
            add(at, Kind::completed, w);
        } else if (roll < 110) {
            w.status = Status::waiting;
            advance(w, at, "等待回复：");
            add(at, Kind::waiting, w);
            add(at, Kind::progress, w);
        } else if (roll < 130) {
            w.status = w.status == Status::atRisk ? Status::progressing : Status::atRisk;
            advance(w, at);
            add(at, Kind::progress, w);
        } else if (roll < 140 && titleUpdates_ < kMaxTitleUpdates) {
            ++titleUpdates_;
            w.title += "（调整）";
            add(at, Kind::updated, w);
        } else {
            advance(w, at);
            add(at, Kind::progress, w);
        }
    }

    void writeHistory() {
        int nextCreated = kInitialItemCount;
        for (int back = kMonthDays; back >= 0; --back) {
            const Timestamp day = midnight(back);
            completionBudget_ = kMaxCompletions * (kMonthDays + 1 - back) / (kMonthDays + 1);
            const Timestamp open = dayMoment(day, 9);
            const Timestamp close = std::min(dayMoment(day, 19), now_);
            if (close <= open.addingSeconds(600)) continue;
            const double span = close.secondsSince(open);
            const int count = std::max(1, static_cast<int>(kRecordingsPerDay * span / 36000.0));
            std::set<int64_t> seconds;
            while (static_cast<int>(seconds.size()) < count)
                seconds.insert(open.wholeUnixSeconds() + 60 + random_.below(static_cast<int>(span) - 120));

            bool first = true;
            for (const int64_t second : seconds) {
                const Timestamp at = Timestamp::fromWholeUnixSeconds(second);
                if (history_.events.empty()) {
                    // The history begins with the items already on the list.
                    history_.startedAt = at;
                    for (int i = 0; i < kInitialItemCount; ++i) {
                        works_[i].createdAt = at;
                        advance(works_[i], at);
                    }
                    baselines(at);
                    history_.lastRecordedAt = at;
                    first = false;
                    continue;
                }
                if (first) {
                    first = false;
                    if (std::find(kGapDays.begin(), kGapDays.end(), back) != kGapDays.end()) {
                        history_.gaps.push_back({history_.lastRecordedAt, at});
                        baselines(at);
                    }
                    // Later items appear at an even pace until two days before today.
                    if (nextCreated < kItemCount && back <= kMonthDays - 2 &&
                        back <= kMonthDays - 2 - (nextCreated - kInitialItemCount) * (kMonthDays - 4) /
                                                     (kItemCount - kInitialItemCount)) {
                        Work& w = works_[nextCreated++];
                        w.createdAt = at;
                        advance(w, at, "新建：");
                        add(at, Kind::created, w);
                    }
                    if (std::find(kRemovalDays.begin(), kRemovalDays.end(), back) != kRemovalDays.end()) {
                        if (Work* w = anyActive(at)) {
                            add(at, Kind::removed, *w);
                            w->removedAt = at;
                        }
                    }
                    if (std::find(kShelvingDays.begin(), kShelvingDays.end(), back) != kShelvingDays.end()) {
                        if (Work* w = anyActive(at)) {
                            w->status = Status::shelved;
                            add(at, Kind::updated, *w);
                        }
                    }
                }
                std::vector<Work*> present;
                for (Work& w : works_)
                    if (w.exists(at) && w.status != Status::shelved) present.push_back(&w);
                std::set<Work*> changed;
                const int changes = 1 + random_.below(3);
                for (int c = 0; c < changes && !present.empty(); ++c) {
                    Work* w = present[random_.below(static_cast<int>(present.size()))];
                    if (changed.insert(w).second) change(*w, at);
                }
                history_.lastRecordedAt = at;
            }
        }
    }

    void writeActiveWork(RealisticMonth& month) {
        std::vector<ActiveWorkItem> listed;
        AmbrelPresentationState presentation;
        for (const Work& w : works_) {
            if (!w.exists(now_)) continue;
            if (w.status != Status::completed) {
                listed.push_back(activeForm(w));
                continue;
            }
            ActiveWorkItemDisposition disposition;
            disposition.stableKey = w.stableKey;
            disposition.itemID = w.id;
            disposition.title = w.title;
            disposition.kind = ActiveWorkItemDispositionKind::completed;
            disposition.createdAt = w.sourceAt;
            disposition.evidenceCutoffAt = w.sourceAt;
            presentation.itemDispositionsByStableKey[w.stableKey] = disposition;
            presentation.completedItemSnapshotsByStableKey[w.stableKey] = activeForm(w);
        }
        const ActiveWorkSnapshot snapshot =
            ActiveWorkSnapshot::make(ActiveWorkSnapshot::currentSchemaVersion, history_.lastRecordedAt, "codex", {},
                                     history_.lastRecordedAt, std::move(listed));
        // The checkpoint is what the store derives from the two files it ends in.
        history_.checkpoint = ActiveWorkStore::homeItems(snapshot, presentation);
        month.currentItemCount = history_.checkpoint.size();

        createPrivateDirectories(month.activeWorkRoot);
        writeFileAtomically(month.activeWorkRoot / ActiveWorkStore::kSnapshotFileName, encodeActiveWorkFile(snapshot));
        writeFileAtomically(month.activeWorkRoot / ActiveWorkStore::kPresentationFileName,
                            encodePresentationFile(presentation));
        writeFileAtomically(month.activeWorkRoot / ActiveWorkStore::kHistoryFileName, encodeWorkHistoryFile(history_));
    }

    // Foreground runs sampled every five seconds, with quiet stretches, from
    // about nine to about seven on each of the month's last 30 days.
    void writeUsage(RealisticMonth& month) {
        std::map<int64_t, std::vector<ActivityUsageInterval>> byDay;
        std::set<std::string> used;
        for (int back = kMonthDays - 1; back >= 0; --back) {
            const Timestamp day = midnight(back);
            Timestamp cursor = dayMoment(day, 9).addingSeconds(5.0 * random_.below(360));
            const Timestamp close = std::min(dayMoment(day, 18).addingSeconds(5.0 * random_.below(720)), now_);
            if (cursor >= close) continue;
            ++month.usageDayCount;
            int previous = -1;
            while (cursor < close) {
                std::optional<ActivityUsageInterval> interval;
                if (random_.chance(0.07)) {
                    const Timestamp end = std::min(cursor.addingSeconds(5.0 * (12 + random_.below(168))), close);
                    interval = ActivityUsageInterval(cursor, end, ActivityUsageKind::quiet);
                    previous = -1;
                } else {
                    const int app = random_.application(previous);
                    const int samples = random_.below(5) ? 1 + random_.below(24) : 1 + random_.below(240);
                    const Timestamp end = std::min(cursor.addingSeconds(5.0 * samples), close);
                    const Application& a = kApplications[app];
                    interval = ActivityUsageInterval(cursor, end, ActivityUsageKind::foreground,
                                                     ActivityUsageApplication{a.id, a.name},
                                                     std::string(a.id) + "#" + std::to_string(random_.below(4)));
                    used.insert(a.id);
                    previous = app;
                }
                // The store keeps what falls in each UTC day in that day's file.
                Timestamp from = interval->start();
                while (from < interval->end()) {
                    const int64_t dayNumber = unixDayNumber(from);
                    const Timestamp dayEnd = Timestamp::fromWholeUnixSeconds((dayNumber + 1) * 86'400);
                    if (auto clipped = interval->clipped(from, std::min(dayEnd, interval->end())))
                        byDay[dayNumber].push_back(std::move(*clipped));
                    from = dayEnd;
                }
                cursor = interval->end();
            }
        }
        month.applicationCount = used.size();

        // The day files in the form the store writes them.
        const ActivityUsageStore store(month.usageRoot);
        createPrivateDirectories(month.usageRoot);
        for (const auto& [dayNumber, intervals] : byDay) {
            Json list = Json::array();
            for (const ActivityUsageInterval& interval : intervals) list.push_back(json::encodeValue(interval));
            Json file = Json::object();
            file["intervals"] = std::move(list);
            file["schemaVersion"] = 1;
            const std::filesystem::path path = store.dayFileURL(dayNumber);
            writeFileAtomically(path, encodePretty(file), 0600);
            month.usageDayFiles.push_back(path);
        }
    }

    // Ten-minute memories through the working hours, each with one or two
    // activities, nearly all of them on an item present at the time.
    WorkActivityReview makeReview(Timestamp monthStart) {
        WorkActivityReview review;
        review.start = monthStart;
        review.end = now_;
        std::map<std::string, WorkActivityReview::Row> rows;
        for (int back = kMonthDays; back >= 0; --back) {
            const Timestamp day = midnight(back);
            const Timestamp close = std::min(dayMoment(day, 19), now_);
            for (Timestamp start = dayMoment(day, 9); start.addingSeconds(600) <= close;
                 start = start.addingSeconds(600)) {
                if (random_.chance(0.07)) continue;
                const Uuid memory = random_.uuid();
                const int activities = random_.chance(0.22) ? 2 : 1;
                for (int n = 1; n <= activities; ++n) {
                    WorkActivityReview::Activity activity;
                    activity.id = memory.string() + "/activity-" + std::to_string(n);
                    activity.memoryID = memory;
                    activity.memoryPath = memoryPath(start, memory);
                    activity.start = start;
                    activity.end = start.addingSeconds(600);
                    const Application& a = kApplications[random_.application(-1)];
                    activity.applications = {a.name};
                    activity.contextIDs = {std::string(a.id) + "#0"};
                    const std::string step = kSteps[random_.below(static_cast<int>(kSteps.size()))];

                    std::vector<const Work*> present;
                    for (const Work& w : works_)
                        if (w.exists(start)) present.push_back(&w);
                    std::string rowID;
                    if (present.empty() || random_.chance(0.05)) {
                        rowID = "activity/" + activity.id;
                        activity.title = "浏览资料";
                        activity.summary = "在 " + std::string(a.name) + " 中" + step;
                        rows[rowID].title = activity.title;
                    } else {
                        const Work& w = *present[random_.below(static_cast<int>(present.size()))];
                        rowID = "item/" + w.id.string();
                        activity.title = w.title;
                        activity.summary = step;
                        WorkActivityReview::Row& row = rows[rowID];
                        row.title = w.title;
                        row.item = historyForm(w);
                    }
                    WorkActivityReview::Row& row = rows[rowID];
                    row.id = rowID;
                    row.observedSeconds += 600.0 / activities;
                    row.activities.push_back(std::move(activity));
                }
            }
        }
        for (auto& [id, row] : rows) review.rows.push_back(std::move(row));
        std::stable_sort(review.rows.begin(), review.rows.end(), [](const auto& a, const auto& b) {
            return a.estimatedSeconds() > b.estimatedSeconds();
        });
        return review;
    }

    const Timestamp now_;
    const std::string zone_;
    Random random_;
    std::vector<Work> works_;
    ActiveWorkHistory history_;
    int completions_ = 0;
    int reopenings_ = 0;
    // Completions allowed so far: they keep an even pace over the month
    // instead of all falling in its first days.
    int completionBudget_ = 0;
    int titleUpdates_ = 0;
};

}  // namespace

RealisticMonth RealisticMonth::write(const std::filesystem::path& dataRoot, Timestamp now,
                                     const std::string& timeZoneID, uint32_t seed) {
    return MonthWriter(now, timeZoneID, seed).write(dataRoot);
}

}  // namespace quenby::testing
