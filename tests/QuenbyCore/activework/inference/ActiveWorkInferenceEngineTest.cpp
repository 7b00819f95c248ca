#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <functional>
#include <thread>

#include <errno.h>
#include <signal.h>

#include "QuenbyCore/activework/ActiveWorkDispositionPolicy.h"
#include "QuenbyCore/activework/inference/ActiveWorkInferenceEngine.h"
#include "QuenbyCore/activework/organization/ActiveWorkOrganizationAction.h"
#include "QuenbyCore/activework/model/inference/ActiveWorkIncrementalError.h"
#include "QuenbyCore/activework/reply/ActiveWorkInferenceError.h"
#include "QuenbyCore/agents/CloudModelProvider.h"
#include "QuenbyCore/agents/CommandLineAgentProvider.h"
#include "QuenbyCore/agents/FakeAgentFixture.h"
#include "QuenbyCore/foundation/Json.h"
#include "QuenbyCore/foundation/UnicodeText.h"
#include "QuenbyCore/capture/BackgroundWorkPolicy.h"
#include "QuenbyCore/connectors/ConnectorContext.h"
#include "QuenbyCore/markers/WorkMarkerError.h"
#include "QuenbyCore/markers/WorkMarkerStore.h"
#include "QuenbyCore/memory/MemoryWorkerTestSupport.h"

using namespace quenby;
using namespace quenby::worker_testing;

namespace {

// A local agent whose answer is computed from the prompt; `during` runs while
// it "thinks", as the user or another process would act meanwhile.
class ReplyingAgent final : public LocalAgentProvider {
public:
    std::function<std::string(const std::string&)> reply;
    std::function<void()> during;
    mutable std::vector<std::string> prompts;

    ReplyingAgent() : configuration_(fakeAgentConfiguration()) {}
    const LocalAgentConfiguration& configuration() const override { return configuration_; }
    LocalAgentProbeResult probe(std::stop_token) const override { return {true, "ok"}; }
    LocalAgentResponse complete(const std::string& prompt, std::stop_token) const override {
        prompts.push_back(prompt);
        if (during) during();
        return {reply(prompt), 0.1, configuration_.id, std::nullopt};
    }

private:
    LocalAgentConfiguration configuration_;
};

std::string itemReply(const Uuid& memory, const std::string& status = "progressing", double confidence = 0.9,
                      const std::string& extra = "") {
    return R"({"items":[{"stable_key":"weekly-report","title":"第三季度周报","status":")" + status +
           R"(","current_milestone":"整理第三季度销售数据","confidence":)" + std::to_string(confidence) +
           R"(,"evidence_memory_ids":[")" + memory.string() + R"("])" + extra + R"(}],"suggestion":null})";
}

struct Engine {
    DataRoot root;
    std::shared_ptr<ReplyingAgent> agent = std::make_shared<ReplyingAgent>();
    std::shared_ptr<ScriptedCloud> cloud = std::make_shared<ScriptedCloud>();
    NotificationCenter& center = NotificationCenter::shared();
    ActiveWorkStore store{root.dir / "ambrel", root.clock};
    OpenGate gate;
    ActiveWorkInferenceEngine engine{root.memories, root.settings, store, *root.segments, agent, cloud, root.clock};
    int posted = 0;
    NotificationCenter::Subscription subscription = center.addObserver(
        notifications::activeWorkStoreDidChange, [this](const Notification&) { ++posted; });

    Engine() { root.settings.save(agentSettings()); }

    Timestamp now() const { return root.clock.now(); }

    // A ten-minute memory that ended `endedAgo` seconds before now.
    MemoryResource remember(const std::string& markdown, double endedAgo, Uuid id = Uuid::random(),
                            size_t padding = 0) {
        MemoryResource memory = weeklyReportMemory(markdown, now().addingSeconds(-endedAgo), id);
        if (padding >= 100) {
            MemoryResource::Fields f = memory.fields();
            for (size_t line = 0; line < padding / 100; ++line)
                f.markdown += "\n- 第" + std::to_string(line) + "行：" + std::string(100, 'x');
            memory = MemoryResource(std::move(f));
        }
        root.memories.save(memory);
        return memory;
    }

    ActiveWorkRefreshResult refresh(bool force = false) { return engine.refreshWithChangesIfNeeded(force, now(), gate); }
};

template <typename Error, typename F>
bool throws(F&& f) {
    try {
        f();
    } catch (const Error&) {
        return true;
    }
    return false;
}

}  // namespace

TEST(ActiveWorkInferenceEngineTest, FirstRefreshWritesTheFilesAndASecondWithoutNewMemoriesCallsNoAgent) {
    Engine e;
    EXPECT_TRUE(throws<ActiveWorkInferenceError>([&] { e.refresh(); }));  // no memories yet
    const MemoryResource m = e.remember("正在整理第三季度销售数据，准备周报图表。", 600);
    e.agent->reply = [&](const std::string&) { return itemReply(m.id()); };

    const auto first = e.refresh();
    ASSERT_EQ(first.snapshot.workItems.size(), 1u);
    EXPECT_EQ(first.snapshot.workItems[0].stableKey, "weekly-report");
    EXPECT_EQ(e.agent->prompts.size(), 1u);
    EXPECT_EQ(e.posted, 1);
    for (const char* file : {"active-work.json", "work-history.json"})
        EXPECT_TRUE(std::filesystem::exists(e.root.dir / "ambrel" / file)) << file;
    EXPECT_FALSE(e.store.loadHomeState(e.now()).history->events.empty());
    EXPECT_EQ(e.gate.requests, std::vector<std::string>{"active-work:fake"});
    EXPECT_NE(e.agent->prompts[0].find(m.id().string()), std::string::npos);

    e.root.clock.advance(60);
    const auto second = e.refresh();
    EXPECT_EQ(e.agent->prompts.size(), 1u);  // nothing new: projected, no call
    EXPECT_EQ(second.snapshot.workItems, first.snapshot.workItems);
    EXPECT_FALSE(e.engine.isRefreshing());

    e.remember("继续修改周报第二节的图表说明文字。", 0);
    e.refresh();
    EXPECT_EQ(e.agent->prompts.size(), 2u);
}

TEST(ActiveWorkInferenceEngineTest, AVerifiedCompletionClosesTheItem) {
    Engine e;
    const MemoryResource started = e.remember("正在整理第三季度销售数据，准备周报图表。", 1200);
    e.agent->reply = [&](const std::string&) { return itemReply(started.id()); };
    e.refresh();
    const MemoryResource done = e.remember("周报初稿已完成并已发送给王经理确认。", 0);
    e.agent->reply = [&](const std::string&) {
        return itemReply(done.id(), "completed", 0.95,
                         R"(,"state_evidence":{"kind":"completed","quote":"周报初稿已完成并已发送给王经理确认。","memory_id":")" +
                             done.id().string() + R"("})");
    };
    const auto result = e.refresh();
    EXPECT_TRUE(result.snapshot.workItems.empty());
    ASSERT_FALSE(result.changes.empty());
}

TEST(ActiveWorkInferenceEngineTest, DismissedItemsStayDismissedAndFeedbackDuringARunCallsAgain) {
    Engine e;
    const MemoryResource m = e.remember("正在整理第三季度销售数据，准备周报图表。", 600);
    e.agent->reply = [&](const std::string&) { return itemReply(m.id()); };
    const auto first = e.refresh();
    ASSERT_EQ(first.snapshot.workItems.size(), 1u);
    const ActiveWorkItem item = first.snapshot.workItems[0];

    // The user dismisses the item while the next run is under way.
    e.agent->during = [&] {
        e.store.applyItemFeedback(ActiveWorkItemUserIntent::notImportant, item, Uuid::random(), std::nullopt);
    };
    e.remember("继续修改周报第二节的图表说明文字。", 0);
    e.refresh();
    EXPECT_TRUE(e.store.loadPresentationState().itemDispositionsByStableKey.contains("weekly-report"));
    EXPECT_TRUE(ActiveWorkStore::homeItems(e.store.loadSnapshot(), e.store.loadPresentationState()).empty());

    // The feedback arrived after the plan: the next refresh calls again, then settles.
    e.agent->during = nullptr;
    e.refresh();
    EXPECT_EQ(e.agent->prompts.size(), 3u);
    e.refresh();
    EXPECT_EQ(e.agent->prompts.size(), 3u);
    EXPECT_TRUE(ActiveWorkStore::homeItems(e.store.loadSnapshot(), e.store.loadPresentationState()).empty());
}

TEST(ActiveWorkInferenceEngineTest, AChangedSnapshotOrMarkerRefusesTheReplyWithoutAWrite) {
    Engine e;
    const MemoryResource m = e.remember("正在整理第三季度销售数据，准备周报图表。", 600);
    e.agent->reply = [&](const std::string&) { return itemReply(m.id()); };
    e.refresh();

    // Another writer replaces the snapshot while the agent runs.
    ActiveWorkSnapshot replaced = *e.store.loadSnapshot();
    replaced.workItems.clear();
    e.agent->during = [&] { e.store.saveSnapshot(replaced); };
    e.remember("继续修改周报第二节的图表说明文字。", 0);
    EXPECT_TRUE(throws<ActiveWorkIncrementalError>([&] { e.refresh(); }));
    EXPECT_EQ(*e.store.loadSnapshot(), replaced);

    // A marker offered with the request is cancelled meanwhile.
    markers::WorkMarkerStore markerStore(e.root.dir / "work-markers");
    markers::WorkMarker marker = markers::WorkMarker::make(Uuid::random(), m.windowStartedAt().addingSeconds(60),
                                                           m.windowStartedAt().addingSeconds(61), std::nullopt, std::nullopt, {});
    markerStore.insert(marker);
    const auto before = *e.store.loadSnapshot();
    e.agent->during = [&] { markerStore.cancel(marker.id, e.now()); };
    try {
        e.refresh(true);
        ADD_FAILURE() << "the commit went ahead over a cancelled marker";
    } catch (const markers::WorkMarkerError& error) {
        EXPECT_EQ(std::string(error.what()), "标记已变化，旧解释未覆盖当前状态。");
    }
    EXPECT_EQ(*e.store.loadSnapshot(), before);
}

TEST(ActiveWorkInferenceEngineTest, InvalidAndEmptyRepliesChangeNothing) {
    Engine e;
    const MemoryResource m = e.remember("正在整理第三季度销售数据，准备周报图表。", 600);
    for (const std::string& reply : {std::string("抱歉，我无法完成。"), std::string("")}) {
        e.agent->reply = [&](const std::string&) { return reply; };
        EXPECT_TRUE(throws<ActiveWorkInferenceError>([&] { e.refresh(); })) << reply;
        EXPECT_FALSE(e.store.loadSnapshot());
        EXPECT_FALSE(e.engine.isRefreshing());
    }
}

TEST(ActiveWorkInferenceEngineTest, ASecondRefreshWhileOneRunsIsRefused) {
    Engine e;
    const MemoryResource m = e.remember("正在整理第三季度销售数据，准备周报图表。", 600);
    e.agent->reply = [&](const std::string&) { return itemReply(m.id()); };
    std::optional<ActiveWorkIncrementalError::Case> refused;
    e.agent->during = [&] {
        try {
            e.refresh();
        } catch (const ActiveWorkIncrementalError& error) {
            refused = error.errorCase();
        }
    };
    e.refresh();
    EXPECT_EQ(refused, ActiveWorkIncrementalError::Case::inferenceAlreadyRunning);
    EXPECT_FALSE(e.engine.isRefreshing());
}

TEST(ActiveWorkInferenceEngineTest, ABacklogOverThePromptLimitGoesInBatchesOldestFirst) {
    Engine e;
    const MemoryResource first = e.remember("开始整理周报。", 600.0 * 200);
    e.agent->reply = [&](const std::string&) { return itemReply(first.id()); };
    e.refresh();

    // Far more new memories than one prompt holds.
    std::vector<MemoryResource> backlog;
    for (int i = 0; i < 140; ++i)
        backlog.push_back(e.remember("整理周报第" + std::to_string(i) + "部分。", 600.0 * (140 - i), Uuid::random(), 1500));
    std::vector<std::set<std::string>> sent;
    e.agent->reply = [&](const std::string& prompt) {
        std::set<std::string> ids;
        for (const auto& memory : backlog)
            if (prompt.find("<memory id=\"" + memory.id().string()) != std::string::npos) ids.insert(memory.id().string());
        sent.push_back(ids);
        return itemReply(first.id());
    };
    e.refresh();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_LT(sent[0].size(), backlog.size());
    EXPECT_TRUE(sent[0].contains(backlog.front().id().string()));  // the oldest go first
    EXPECT_FALSE(sent[0].contains(backlog.back().id().string()));
    // Each later refresh takes the next batch until everything was read.
    for (size_t calls = 0; calls != sent.size() && sent.size() < 6;) {
        calls = sent.size();
        e.root.clock.advance(1);
        e.refresh();
    }
    const auto reviewed = e.store.loadSnapshot()->inferenceCoverage->reviewedVersions;
    for (const auto& memory : backlog) EXPECT_TRUE(reviewed.contains(memory.id().string()));
    EXPECT_GE(sent.size(), 2u);
    const size_t calls = e.agent->prompts.size();
    e.root.clock.advance(1);
    e.refresh();
    EXPECT_EQ(e.agent->prompts.size(), calls);  // all read: nothing more to send
}

TEST(ActiveWorkInferenceEngineTest, StoppingARefreshEndsTheAgentProcessAndWritesNothing) {
    Engine e;
    e.remember("正在整理第三季度销售数据，准备周报图表。", 600);
    quenby::testing::FakeAgentRun run;
    quenby::testing::ScopedEnv hang("QUENBY_FAKE_HANG", "1");
    LocalAgentConfiguration configuration = fakeAgentConfiguration();
    configuration.executablePath = quenby::testing::agentFixture("fake-agent.sh").string();
    auto program = std::make_shared<CommandLineAgentProvider>(configuration, CommandLineAgentProvider::Command::custom,
                                                              e.root.dir.path());
    ActiveWorkInferenceEngine engine{e.root.memories, e.root.settings, e.store, *e.root.segments,
                                     program,         e.cloud,         e.root.clock};

    std::stop_source stop;
    std::atomic<bool> threw = false;
    std::thread refresh([&] {
        try {
            engine.refreshWithChangesIfNeeded(false, e.now(), e.gate, stop.get_token());
        } catch (...) {
            threw = true;
        }
    });
    // A real process: wait until it has started and recorded itself.
    const std::filesystem::path pidFile = run.record.string() + ".pid";
    for (int i = 0; i < 1000 && quenby::testing::readText(pidFile).empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const std::string pidText = quenby::testing::readText(pidFile);
    ASSERT_FALSE(pidText.empty()) << "the agent program never started";
    const pid_t pid = static_cast<pid_t>(std::stol(pidText));
    ASSERT_EQ(::kill(pid, 0), 0);

    stop.request_stop();
    refresh.join();
    EXPECT_TRUE(threw.load());
    errno = 0;
    EXPECT_EQ(::kill(pid, 0), -1) << "the agent process outlived the stopped refresh";
    EXPECT_EQ(errno, ESRCH);
    EXPECT_FALSE(std::filesystem::exists(e.root.dir / "ambrel" / "active-work.json"));
    EXPECT_EQ(e.posted, 0);
    EXPECT_FALSE(engine.isRefreshing());
}

// Three months of use: every day brings a memory, every third day a refresh
// with a long observation, and the agent answers with a list that only grows
// (new items every time, recent ones restated, long milestones and blockers,
// 5,000-character quotes). The list may only become harder to show, never
// impossible to refresh.
TEST(ActiveWorkInferenceEngineTest, NinetyDaysOfAGrowingListKeepEveryRefreshWithinThePromptLimit) {
    Engine e;
    std::vector<std::string> keys;  // every item the agent ever named, oldest first
    Uuid today;                     // the newest memory
    Uuid observed;                  // the event with the latest long selection
    int day = 0;
    bool naming = true;  // a manual refresh only restates
    size_t largest = 0;
    e.agent->reply = [&](const std::string& prompt) {
        const size_t length = text::characterCount(prompt);
        largest = std::max(largest, length);
        EXPECT_LE(length, 160000u) << "day " << day;
        Json items = Json::array();
        auto entry = [&](const std::string& key, bool quoted) {
            Json j = {{"stable_key", key},
                      {"title", "事项" + key},
                      {"status", "progressing"},
                      {"current_milestone", key + "：" + std::string(1000, 'm')},
                      {"blocker", std::string(400, 'b')},
                      {"confidence", 0.9},
                      {"evidence_memory_ids", Json::array({today.string()})}};
            if (quoted)
                j["latest_evidence"] = Json::array(
                    {{{"source_event_ids", Json::array({observed.string()})}, {"field", "selected_text"}}});
            items.push_back(std::move(j));
        };
        for (size_t i = keys.size() > 3 ? keys.size() - 3 : 0; i < keys.size(); ++i) entry(keys[i], false);
        for (int k = 0; naming && k < 3; ++k) {
            keys.push_back("item-" + std::to_string(day) + "-" + std::to_string(k));
            entry(keys.back(), k == 0);
        }
        return Json{{"items", items}, {"suggestion", nullptr}}.dump();
    };

    for (day = 1; day <= 90; ++day) {
        e.root.clock.advance(86400);
        today = e.remember("整理第" + std::to_string(day) + "天的周报和会议纪要。", 600).id();
        if (day % 3 != 0) continue;
        HistoryEvent selection = evidence_testing::event(0, 0, HistoryEventKind::selectionChanged);
        selection.id = observed = Uuid::random();
        selection.timestamp = e.now().addingSeconds(-60);
        selection.application = evidence_testing::app("Editor", "org.gnome.TextEditor");
        selection.window = evidence_testing::window("notes.md");
        selection.selection = SelectionContext{};
        selection.selection->selectedText = std::string(5000, static_cast<char>('a' + day % 26));
        e.root.segments->append(selection);

        const size_t calls = e.agent->prompts.size();
        naming = true;
        ActiveWorkRefreshResult result;
        ASSERT_NO_THROW(result = e.refresh()) << "day " << day;
        ASSERT_EQ(e.agent->prompts.size(), calls + 1) << "day " << day;
        // The items named today are on the list the user sees, today's quote with the first.
        std::map<std::string, const ActiveWorkItem*> listed;
        for (const ActiveWorkItem& item : result.snapshot.workItems) listed.emplace(item.stableKey, &item);
        for (size_t i = keys.size() - 3; i < keys.size(); ++i)
            ASSERT_TRUE(listed.contains(keys[i])) << keys[i] << " on day " << day;
        ASSERT_TRUE(listed[keys[keys.size() - 3]]->latestEvidence.has_value()) << "day " << day;
        EXPECT_EQ(result.receivedAt, e.now());
        // A manual refresh with nothing new is a call of its own, and it succeeds too.
        if (day % 30 == 0) {
            naming = false;
            ASSERT_NO_THROW(e.refresh(true)) << "day " << day;
        }
    }
    const auto stored = e.store.loadSnapshot();
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->workItems.size(), keys.size());  // nothing was lost, only shown smaller
    EXPECT_GT(largest, 100000u);                       // the prompt really was pressed for room
}

namespace {

// A scripted agent's reply item.
Json replyItem(const std::string& key, const Uuid& memory, const std::string& status = "progressing") {
    return Json{{"stable_key", key},
                {"title", "事项" + key},
                {"status", status},
                {"current_milestone", "推进" + key},
                {"confidence", 0.9},
                {"evidence_memory_ids", Json::array({memory.string()})}};
}

std::string replyOf(const Json& items) { return Json{{"items", items}, {"suggestion", nullptr}}.dump(); }

// The list as the user sees it, by key.
std::map<std::string, ActiveWorkItem> visibleItems(ActiveWorkStore& store) {
    const AmbrelPresentationState p = store.loadPresentationState();
    std::map<std::string, ActiveWorkItem> out;
    const auto snapshot = store.loadSnapshot();
    if (!snapshot) return out;
    ActiveWorkSnapshot seen = ActiveWorkDispositionPolicy::filtered(
        *snapshot, p.itemDispositionsByStableKey, p.itemStatusCorrectionsByStableKey, p.itemAttentionByStableKey,
        p.itemGroupingByStableKey);
    for (ActiveWorkItem& item : seen.workItems) out.emplace(item.stableKey, std::move(item));
    return out;
}

bool inSnapshot(const std::optional<ActiveWorkSnapshot>& snapshot, const std::string& key) {
    return snapshot && std::ranges::any_of(snapshot->workItems,
                                           [&](const ActiveWorkItem& item) { return item.stableKey == key; });
}

}  // namespace

// Two thousand dispositions, five hundred status corrections and three
// hundred organisation decisions: the prompt lists what fits, and every one
// of them holds over the reply, listed or not.
TEST(ActiveWorkInferenceEngineTest, ThousandsOfStoredDecisionsFitThePromptAndAllHoldOverTheReply) {
    Engine e;
    const MemoryResource first = e.remember("开始整理周报和会议纪要。", 1200);
    std::vector<std::string> open{"hub"};
    for (int n = 0; n < 300; ++n) open.push_back("open-" + std::to_string(n));
    Uuid cited = first.id();
    std::vector<std::string> proposed = open;
    e.agent->reply = [&](const std::string&) {
        Json items = Json::array();
        for (const std::string& key : proposed) items.push_back(replyItem(key, cited));
        return replyOf(items);
    };
    ASSERT_EQ(e.refresh().snapshot.workItems.size(), open.size());
    std::map<std::string, ActiveWorkItem> listed;
    const ActiveWorkSnapshot firstSnapshot = *e.store.loadSnapshot();
    for (const ActiveWorkItem& item : firstSnapshot.workItems) listed.emplace(item.stableKey, item);

    const Timestamp now = e.now();
    e.store.updatePresentationState([&](AmbrelPresentationState& s) {
        // Settled over two years, oldest first; the last ten dismiss open items since the last refresh.
        for (int n = 0; n < 2000; ++n) {
            const bool present = n >= 1990;
            const std::string key = present ? open[static_cast<size_t>(n - 1989)] : "settled-" + std::to_string(n);
            ActiveWorkItemDisposition d;
            d.stableKey = key;
            d.itemID = present ? listed.at(key).id : Uuid::random();
            d.title = "事项" + key;
            d.kind = n % 2 ? ActiveWorkItemDispositionKind::completed : ActiveWorkItemDispositionKind::notAnItem;
            d.createdAt = present ? now : now.addingSeconds(-86400.0 * 730 + 30000.0 * n);
            d.evidenceCutoffAt = present ? Timestamp(listed.at(key).lastMeaningfulActivityAt) : Timestamp(d.createdAt);
            s.itemDispositionsByStableKey[key] = d;
        }
        // Corrections: two hundred on open items, three hundred on settled ones.
        for (int n = 0; n < 500; ++n) {
            const bool present = n < 200;
            const std::string key = present ? "open-" + std::to_string(100 + n) : "settled-" + std::to_string(n);
            const Timestamp activity = present ? Timestamp(listed.at(key).lastMeaningfulActivityAt) : now;
            s.itemStatusCorrectionsByStableKey[key] = ActiveWorkItemStatusCorrection{
                key, present ? listed.at(key).id : Uuid::random(), "事项" + key, ActiveWorkItemStatus::waiting, now,
                activity};
        }
        // Shelved: open-10 to open-159; grouped under the hub: open-160 to open-299 and ten settled keys.
        for (int n = 10; n < 160; ++n)
            s.itemAttentionByStableKey["open-" + std::to_string(n)] =
                ActiveWorkAttention{true, ActiveWorkAttention::Origin::user, "以后再说", now, std::nullopt, std::nullopt};
        for (int n = 160; n < 310; ++n)
            s.itemGroupingByStableKey[n < 300 ? "open-" + std::to_string(n) : "settled-" + std::to_string(n)] =
                ActiveWorkGrouping{"hub", ActiveWorkGrouping::Kind::step, "同一个发布", now, true, std::nullopt,
                                   std::nullopt};
        return true;
    });

    // The agent, not told of the oldest decisions, proposes fifty of those items again.
    e.root.clock.advance(600);
    cited = e.remember("继续整理周报第二节的图表。", 0).id();
    for (int n = 0; n < 50; ++n) proposed.push_back("settled-" + std::to_string(n));
    const size_t calls = e.agent->prompts.size();
    ASSERT_NO_THROW(e.refresh());
    ASSERT_EQ(e.agent->prompts.size(), calls + 1);
    const std::string& prompt = e.agent->prompts.back();
    EXPECT_LE(text::characterCount(prompt), 160000u);
    EXPECT_NE(prompt.find("- stable_key=open-0 | action=not_an_item"), std::string::npos);
    EXPECT_EQ(prompt.find("- stable_key=settled-0 |"), std::string::npos);

    const AmbrelPresentationState stored = e.store.loadPresentationState();
    EXPECT_EQ(stored.itemDispositionsByStableKey.size(), 2000u);
    EXPECT_EQ(stored.itemStatusCorrectionsByStableKey.size(), 500u);
    EXPECT_EQ(stored.itemAttentionByStableKey.size() + stored.itemGroupingByStableKey.size(), 300u);
    const std::map<std::string, ActiveWorkItem> visible = visibleItems(e.store);
    for (const auto& [key, _] : stored.itemDispositionsByStableKey) EXPECT_FALSE(visible.contains(key)) << key;
    const auto after = e.store.loadSnapshot();
    for (int n = 0; n < 50; ++n) EXPECT_FALSE(inSnapshot(after, "settled-" + std::to_string(n))) << n;
    size_t corrected = 0, shelved = 0, grouped = 0;
    for (const auto& [key, item] : visible) {
        if (stored.itemStatusCorrectionsByStableKey.contains(key)) {
            ++corrected;
            EXPECT_EQ(item.status, ActiveWorkItemStatus::waiting) << key;
        }
        if (stored.itemAttentionByStableKey.contains(key)) {
            ++shelved;
            EXPECT_TRUE(item.attention && item.attention->isShelved) << key;
        }
        if (stored.itemGroupingByStableKey.contains(key)) {
            ++grouped;
            EXPECT_TRUE(item.grouping && item.grouping->parentKey == "hub") << key;
        }
    }
    EXPECT_EQ(corrected, 200u);
    EXPECT_EQ(shelved, 150u);
    EXPECT_EQ(grouped, 140u);
    EXPECT_EQ(visible.size(), open.size() - 10);
}

// Two years of days. Every day brings ten minutes of work (one memory) in
// which three items are named; the user dismisses one, completes another in
// the radar three days in four (else groups it under the first and shelves
// it) and corrects the status of the first. Every thirty days a refresh
// commits: the agent names the period's items, moves recent ones on and
// completes the thirty oldest with quoted paragraphs; the user's decisions of
// the next thirty days are then saved, each dated on its day, in one write
// (a write a day would make this test slower, not different). However many
// decisions pile up, every refresh fits the prompt and commits, and an item
// dismissed in the first month (and one completed in the radar) that the
// agent proposes again in the last stays settled. Refreshes come every thirty
// days, not every day: each one builds, parses and commits a list of
// hundreds of items, and seven hundred of them would take minutes under the
// sanitizers without testing anything the twenty-five do not.
TEST(ActiveWorkInferenceEngineTest, TwoYearsOfDailyDecisionsKeepEveryRefreshWithinThePromptLimit) {
    Engine e;
    constexpr int kDays = 730;
    constexpr int kPeriod = 30;
    int day = 0;
    Uuid latest;
    std::vector<int> named;               // the days whose items this refresh names
    std::vector<std::string> completing;  // the keys the latest memory reports done
    std::vector<std::string> moving;      // recent open keys the agent restates
    std::vector<std::string> proposedAgain;
    size_t largest = 0;
    auto keyOf = [](int d, int k) { return "d" + std::to_string(d) + "-" + std::to_string(k); };
    auto doneLine = [](const std::string& key) { return "事项" + key + "已完成并已提交给王经理确认。"; };
    e.agent->reply = [&](const std::string& prompt) {
        const size_t length = text::characterCount(prompt);
        largest = std::max(largest, length);
        EXPECT_LE(length, 160000u) << "day " << day;
        Json items = Json::array();
        for (const std::string& key : moving) items.push_back(replyItem(key, latest));
        for (const std::string& key : completing) {
            Json done = replyItem(key, latest, "completed");
            done["confidence"] = 0.95;
            done["state_evidence"] = {{"kind", "completed"}, {"quote", doneLine(key)}, {"memory_id", latest.string()}};
            items.push_back(std::move(done));
        }
        for (int d : named)
            for (int k = 0; k < 3; ++k) items.push_back(replyItem(keyOf(d, k), latest));
        for (const std::string& key : proposedAgain) items.push_back(replyItem(key, latest));
        return replyOf(items);
    };

    std::vector<std::string> created;  // every key named, oldest first
    const std::string dismissedEarly = keyOf(5, 1);
    const std::string completedEarly = keyOf(5, 2);
    std::map<std::string, ActiveWorkItem> visible;
    for (day = 1; day <= kDays; ++day) {
        e.root.clock.advance(86400);
        const bool refreshing = day % kPeriod == 0 || day == kDays;
        std::string markdown = "第" + std::to_string(day) + "天：整理周报和会议纪要。";
        if (refreshing) {
            completing.clear();
            for (const std::string& key : created)
                if (visible.contains(key) && completing.size() < kPeriod) completing.push_back(key);
            for (const std::string& key : completing) markdown += "\n\n" + doneLine(key);
        }
        latest = e.remember(markdown, 0).id();
        named.push_back(day);
        if (!refreshing) continue;

        // The decisions of the days since the last refresh, on the items named a period before them.
        e.store.updatePresentationState([&](AmbrelPresentationState& s) {
            for (int d = day - kPeriod + 1; d <= day; ++d) {
                const int of = d - kPeriod;
                if (of < 1) continue;
                const Timestamp at = e.now().addingSeconds(-86400.0 * (day - d));
                auto decide = [&](int k, ActiveWorkItemDispositionKind kind) {
                    const ActiveWorkItem& item = visible.at(keyOf(of, k));
                    s.itemDispositionsByStableKey[item.stableKey] = ActiveWorkItemDisposition{
                        item.stableKey, item.id, item.title, kind, at, item.lastMeaningfulActivityAt,
                        std::nullopt, std::nullopt, Uuid::random()};
                };
                if (!visible.contains(keyOf(of, 1))) continue;  // completed by the agent meanwhile
                decide(1, ActiveWorkItemDispositionKind::notAnItem);
                const ActiveWorkItem& first = visible.at(keyOf(of, 0));
                s.itemStatusCorrectionsByStableKey[first.stableKey] = ActiveWorkItemStatusCorrection{
                    first.stableKey, first.id, first.title, ActiveWorkItemStatus::waiting, at,
                    first.lastMeaningfulActivityAt};
                if (d % 4 != 0) {
                    decide(2, ActiveWorkItemDispositionKind::completed);
                } else {
                    s.itemGroupingByStableKey[keyOf(of, 2)] = ActiveWorkGrouping{
                        keyOf(of, 0), ActiveWorkGrouping::Kind::step, "同一份周报", at, true, std::nullopt,
                        std::nullopt};
                    s.itemAttentionByStableKey[keyOf(of, 2)] = ActiveWorkAttention{
                        true, ActiveWorkAttention::Origin::user, "下周再看", at, "下周", std::nullopt};
                }
            }
            return true;
        });
        visible = visibleItems(e.store);
        moving.clear();
        for (auto it = created.rbegin(); it != created.rend() && moving.size() < 6; ++it)
            if (visible.contains(*it) && std::ranges::find(completing, *it) == completing.end()) moving.push_back(*it);
        completing.erase(std::remove_if(completing.begin(), completing.end(),
                                        [&](const std::string& key) { return !visible.contains(key); }),
                         completing.end());
        if (day == kDays) proposedAgain = {dismissedEarly, completedEarly};

        const size_t calls = e.agent->prompts.size();
        ASSERT_NO_THROW(e.refresh()) << "day " << day;
        ASSERT_EQ(e.agent->prompts.size(), calls + 1) << "day " << day;
        visible = visibleItems(e.store);
        for (int d : named)
            for (int k = 0; k < 3; ++k) {
                created.push_back(keyOf(d, k));
                ASSERT_TRUE(visible.contains(keyOf(d, k))) << keyOf(d, k) << " on day " << day;
            }
        for (const std::string& key : completing) EXPECT_FALSE(visible.contains(key)) << key << " on day " << day;
        named.clear();
    }

    const std::string& last = e.agent->prompts.back();
    EXPECT_EQ(last.find("- stable_key=" + dismissedEarly + " |"), std::string::npos);  // not told, still held
    const auto after = e.store.loadSnapshot();
    for (const std::string& key : {dismissedEarly, completedEarly}) {
        EXPECT_FALSE(visible.contains(key)) << key;
        EXPECT_FALSE(inSnapshot(after, key)) << key;
    }
    const AmbrelPresentationState stored = e.store.loadPresentationState();
    EXPECT_EQ(stored.itemDispositionsByStableKey.at(dismissedEarly).kind, ActiveWorkItemDispositionKind::notAnItem);
    EXPECT_EQ(stored.itemDispositionsByStableKey.at(completedEarly).kind, ActiveWorkItemDispositionKind::completed);
    EXPECT_GT(stored.itemDispositionsByStableKey.size(), 1500u);  // nothing was removed to make room
    EXPECT_GT(stored.itemStatusCorrectionsByStableKey.size(), 600u);
    EXPECT_GT(largest, 100000u);
}

namespace {

// The suite state of the data root: one task, fetched a minute ago, shared
// with `agentID`.
ConnectorStore connectorStore(const Engine& e) { return ConnectorStore(e.root.dir / "connectors"); }

ConnectorState sharedConnectorState(const Engine& e, const std::string& agentID) {
    ConnectorState state;
    state.account = ConnectorAccount{"acc-1", "林", "tenant", "cli_app"};
    state.selection.includeTasks = true;
    state.authorizedAgentID = agentID;
    ConnectorRecord task;
    task.id = "t1";
    task.kind = ConnectorRecordKind::task;
    task.title = "提交第三季度周报";
    task.sourceName = "Tidewell 任务";
    task.status = "todo";
    task.dueAt = e.now().addingSeconds(86400);
    state.snapshot = ConnectorSnapshot{e.now().addingSeconds(-60), e.now(), e.now().addingSeconds(7 * 86400), {task}, {}};
    return state;
}

std::string replyWithCard(const Uuid& memory) {
    return R"({"items":[{"stable_key":"weekly-report","title":"第三季度周报","status":"progressing",
        "current_milestone":"整理第三季度销售数据","confidence":0.9,"evidence_memory_ids":[")" +
           memory.string() + R"("]}],
        "suggestion":{"kind":"next_step","title":"补完周报图表","message":"先打开周报第二节补上图表。",
        "reason":"图表是周报里唯一缺的部分。","related_stable_keys":["weekly-report"],"evidence_memory_ids":[")" +
           memory.string() + R"("]}})";
}

}  // namespace

TEST(ActiveWorkInferenceEngineTest, TheSuiteAppendixGoesOnlyToTheAgentItIsSharedWith) {
    struct Case {
        const char* name;
        bool sharedWithThisAgent;
    };
    for (const Case c : {Case{"this agent", true}, Case{"another agent", false}}) {
        SCOPED_TRACE(c.name);
        Engine e;
        const std::string agentID = e.agent->configuration().id;
        connectorStore(e).save(sharedConnectorState(e, c.sharedWithThisAgent ? agentID : "another-agent"));
        const MemoryResource m = e.remember("正在整理第三季度销售数据，准备周报图表。", 600);
        e.agent->reply = [&](const std::string&) { return replyWithCard(m.id()); };
        const auto result = e.refresh();
        ASSERT_EQ(e.agent->prompts.size(), 1u);
        const std::string& prompt = e.agent->prompts[0];
        ASSERT_TRUE(result.snapshot.suggestion);
        const auto& card = *result.snapshot.suggestion;
        if (!c.sharedWithThisAgent) {
            EXPECT_EQ(prompt.find("<connector_data>"), std::string::npos);
            EXPECT_FALSE(card.connectorAuthorization);
            continue;
        }
        const ConnectorContext expected = ConnectorContext::load(connectorStore(e), agentID, e.now());
        ASSERT_FALSE(expected.isEmpty());
        EXPECT_TRUE(prompt.ends_with(expected.appendix));
        EXPECT_NE(prompt.find("提交第三季度周报"), std::string::npos);
        EXPECT_EQ(card.connectorAuthorization, expected.authorization);
        EXPECT_EQ(e.store.loadSnapshot()->suggestion->connectorAuthorization, expected.authorization);
    }
}

TEST(ActiveWorkInferenceEngineTest, ASuiteSelectionSavedWhileTheAgentRunsKeepsTheReplyOut) {
    Engine e;
    const MemoryResource m = e.remember("正在整理第三季度销售数据，准备周报图表。", 600);
    e.agent->reply = [&](const std::string&) { return itemReply(m.id()); };
    e.refresh();
    const ActiveWorkSnapshot before = *e.store.loadSnapshot();
    const int postedBefore = e.posted;

    connectorStore(e).save(sharedConnectorState(e, e.agent->configuration().id));
    e.agent->during = [&] {
        ConnectorState state = connectorStore(e).load();
        state.authorizationRevision = Uuid::random();  // the same selection saved again
        connectorStore(e).save(state);
    };
    e.remember("继续修改周报第二节的图表说明文字。", 0);
    try {
        e.refresh();
        ADD_FAILURE() << "the reply was committed";
    } catch (const ConnectorError& error) {
        EXPECT_EQ(error.errorCase(), ConnectorError::Case::staleOperation);
        EXPECT_EQ(std::string(error.what()), "连接范围已改变，本次旧结果未保存。");
    }
    EXPECT_NE(e.agent->prompts.back().find("<connector_data>"), std::string::npos);
    EXPECT_EQ(*e.store.loadSnapshot(), before);
    EXPECT_EQ(e.posted, postedBefore);
}

TEST(ActiveWorkInferenceEngineTest, AnUnreadableSuiteStateStillGivesARefreshWithoutTheAppendix) {
    Engine e;
    std::filesystem::create_directories(e.root.dir / "connectors");
    { std::ofstream(connectorStore(e).filePath()) << "{\"schemaVersion\": 1,"; }
    const MemoryResource m = e.remember("正在整理第三季度销售数据，准备周报图表。", 600);
    e.agent->reply = [&](const std::string&) { return itemReply(m.id()); };
    const auto result = e.refresh();
    ASSERT_EQ(e.agent->prompts.size(), 1u);
    EXPECT_EQ(e.agent->prompts[0].find("<connector_data>"), std::string::npos);
    EXPECT_EQ(result.snapshot.workItems.size(), 1u);
}

TEST(ActiveWorkInferenceEngineTest, AnAppendixThatLapsedBeforeTheRequestMakesNoRequest) {
    Engine e;
    // Eligible at the refresh's time, expired at the clock's by the time the request would go.
    ConnectorState state = sharedConnectorState(e, e.agent->configuration().id);
    state.snapshot = ConnectorSnapshot{e.now().addingSeconds(-1850), e.now(), e.now(), state.snapshot->records, {}};
    connectorStore(e).save(state);
    const MemoryResource m = e.remember("正在整理第三季度销售数据，准备周报图表。", 600);
    e.agent->reply = [&](const std::string&) { return itemReply(m.id()); };
    try {
        e.engine.refreshWithChangesIfNeeded(false, e.now().addingSeconds(-100), e.gate);
        ADD_FAILURE() << "refreshed";
    } catch (const ConnectorError& error) {
        EXPECT_EQ(error.errorCase(), ConnectorError::Case::staleOperation);
    }
    EXPECT_TRUE(e.agent->prompts.empty());
    EXPECT_FALSE(e.store.loadSnapshot());
}

TEST(ActiveWorkInferenceEngineTest, ACloudResultToAnAppendixMadeStaleMeanwhileIsAcknowledgedAsNotApplied) {
    Engine e;
    ActiveWorkInferenceEngine cloudEngine{e.root.memories, e.root.settings, e.store, *e.root.segments,
                                          nullptr,         e.cloud,         e.root.clock};
    connectorStore(e).save(sharedConnectorState(e, cloudDestinationID("u1", "d1")));
    const MemoryResource m = e.remember("正在整理第三季度销售数据，准备周报图表。", 600);
    e.cloud->jobs.push_back([&](const ModelRequest& request) {
        EXPECT_NE(request.prompt.find("<connector_data>"), std::string::npos);
        ConnectorState state = connectorStore(e).load();
        state.authorizedAgentID = "another-agent";
        state.authorizationRevision = Uuid::random();
        connectorStore(e).save(state);
        return itemReply(m.id());
    });
    EXPECT_THROW(cloudEngine.refreshWithChangesIfNeeded(false, e.now(), e.gate), ConnectorError);
    ASSERT_EQ(e.cloud->acknowledged.size(), 1u);
    EXPECT_FALSE(e.cloud->acknowledged[0].second);
    EXPECT_FALSE(e.store.loadSnapshot());
}
