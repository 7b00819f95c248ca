#include "QuenbyCore/memory/worker/MemoryWorker.h"

#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <map>

#include "MemoryWorkerTestSupport.h"
#include "QuenbyCore/activework/model/inference/ActiveWorkIncrementalError.h"
#include "QuenbyCore/memory/worker/MemoryWorkerError.h"

namespace quenby {
namespace {

using namespace worker_testing;
using evidence_testing::at;
using evidence_testing::uuid;

const std::string kBadReply = "I could not summarise that, sorry.";

struct Worker {
    DataRoot root;
    std::shared_ptr<ScriptedAgent> agent;
    std::shared_ptr<ScriptedCloud> cloud = std::make_shared<ScriptedCloud>();
    std::shared_ptr<Markers> markers = std::make_shared<Markers>();
    OpenGate gate;
    std::unique_ptr<MemoryWorker> worker;

    explicit Worker(std::deque<std::string> replies, bool useCloud = false) {
        if (!useCloud) agent = std::make_shared<ScriptedAgent>(std::move(replies));
        worker = std::make_unique<MemoryWorker>(*root.segments, root.settings, root.memories, agent, cloud, markers,
                                                root.clock);
    }
    MemoryResource tenMinutes(double start, bool force = false) {
        return worker->summarizeTenMinutes(worker_testing::tenMinutes(start), agentSettings(), force, gate);
    }
    std::vector<MemoryWindow> missing() {
        return worker->missingTenMinuteWindows(root.clock.now(), root.clock.now(), INT64_MAX, gate);
    }
};

// Counts the opens of the events files under a segment root (inotify): each
// read of an events file, and so each decoding of it, opens it once.
class EventsFileOpens {
public:
    explicit EventsFileOpens(const std::filesystem::path& root) : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        if (fd_ < 0) throw std::system_error(errno, std::generic_category(), "inotify_init1");
        for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
            // The folder the writer stages for its next segment is none yet.
            if (entry.path().filename() != "events.jsonl" ||
                !SegmentStore::parseSegmentName(entry.path().parent_path().filename().string()))
                continue;
            const int wd = inotify_add_watch(fd_, entry.path().c_str(), IN_OPEN);
            if (wd < 0) throw std::system_error(errno, std::generic_category(), "inotify_add_watch");
            names_[wd] = entry.path().parent_path().filename().string();
        }
    }
    ~EventsFileOpens() { ::close(fd_); }
    EventsFileOpens(const EventsFileOpens&) = delete;
    EventsFileOpens& operator=(const EventsFileOpens&) = delete;

    // Opens since the last call, by segment folder name; every watched file is listed.
    std::map<std::string, int> take() {
        std::map<std::string, int> counts;
        for (const auto& [wd, name] : names_) counts[name] = 0;
        alignas(inotify_event) char buffer[4096];
        for (;;) {
            const ssize_t n = ::read(fd_, buffer, sizeof buffer);
            if (n <= 0) break;
            for (ssize_t at = 0; at < n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                if (event->mask & IN_OPEN) ++counts[names_.at(event->wd)];
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
        return counts;
    }

private:
    int fd_;
    std::map<int, std::string> names_;
};

WorkMarker markerAt(double seconds, int64_t revision = 1) {
    WorkMarker m;
    m.id = uuid(5000);
    m.occurredAt = at(seconds);
    m.observedAt = at(seconds);
    m.revision = revision;
    return m;
}

TEST(MemoryWorkerTest, UndecodableLocalReplyGetsOneFormatRetry) {
    Worker w({kBadReply, kValidReply});
    const auto e1 = w.root.record(1, 10);
    w.root.record(2, 20, "com.apple.loginwindow");  // suppressed system session
    const auto memory = w.tenMinutes(0);

    ASSERT_EQ(w.agent->prompts.size(), 2u);
    EXPECT_EQ(w.agent->prompts[1], w.agent->prompts[0] + MemoryStructuredReply::formatRetryReminder());
    EXPECT_EQ(w.gate.requests, (std::vector<std::string>{"memory:fake", "memory:fake"}));
    EXPECT_EQ(memory.title(), "Release notes");
    EXPECT_EQ(memory.suggestion(), std::nullopt);  // never kept for ten minutes
    EXPECT_EQ(memory.applications(), std::vector<std::string>{"org.gnome.TextEditor"});
    EXPECT_EQ(memory.sourceEventIDs(), std::vector<Uuid>{e1.id});
    EXPECT_EQ(memory.eventCount(), 1);
    EXPECT_FALSE(memory.sourceSegmentPaths().empty());
    EXPECT_EQ(w.root.memories.loadInferenceCatalog(), std::vector<MemoryResource>{memory});

    // A stored memory with no markers is returned as it is, without a request.
    EXPECT_EQ(w.tenMinutes(0), memory);
    EXPECT_EQ(w.agent->prompts.size(), 2u);
}

TEST(MemoryWorkerTest, APassReadsEachEventsFileOfItsWindowOnce) {
    Worker w({kValidReply, kValidReply, kValidReply});
    // A window across two segments, and a third segment outside it.
    w.root.record(1, 500);
    w.root.record(2, 700);
    w.root.record(3, 1300);
    EventsFileOpens opens(w.root.segments->rootURL());
    const std::map<std::string, int> once{{SegmentStore::segmentName(at(0)), 1},
                                          {SegmentStore::segmentName(at(600)), 1},
                                          {SegmentStore::segmentName(at(1200)), 0}};

    const auto memory = w.worker->summarize(at(300), at(900), agentSettings(), w.gate);
    EXPECT_EQ(opens.take(), once);
    EXPECT_EQ(memory.eventCount(), 2);
    // The paths taken from that one read are the store's evidence paths.
    const auto paths = w.root.segments->evidencePaths(at(300), at(900));
    EXPECT_EQ(memory.sourceSegmentPaths(), MemoryResource::unique(paths));
    EXPECT_EQ(paths.size(), 4u);  // two events files, each with its metadata
    opens.take();

    // The rollup reads memories only.
    w.tenMinutes(1200);
    opens.take();
    w.root.clock.set(at(21600 + 60));
    w.worker->summarizeSixHours({MemoryGranularity::sixHours, at(-10800), at(10800)}, agentSettings(), false,
                                w.gate);
    EXPECT_EQ(opens.take(), (std::map<std::string, int>{{SegmentStore::segmentName(at(0)), 0},
                                                        {SegmentStore::segmentName(at(600)), 0},
                                                        {SegmentStore::segmentName(at(1200)), 0}}));
}

TEST(MemoryWorkerTest, UnreadableMarkersAreReportedAndThePassGoesOn) {
    Worker w({kValidReply});
    std::vector<std::string> reported;
    w.worker->setMarkerLoadFailureHandler([&](const std::string& description) { reported.push_back(description); });
    w.root.record(1, 10);
    w.root.clock.set(at(700));
    w.markers->fails = true;

    EXPECT_EQ(w.missing(), std::vector<MemoryWindow>{tenMinutes(0)});
    const auto memory = w.tenMinutes(0);
    EXPECT_EQ(memory.workMarkers(), std::nullopt);
    EXPECT_EQ(reported, (std::vector<std::string>{"unreadable marker", "unreadable marker"}));

    w.worker->setMarkerLoadFailureHandler({});
    EXPECT_TRUE(w.missing().empty());
    EXPECT_EQ(reported.size(), 2u);
}

TEST(MemoryWorkerTest, UnreadableMarkersInACloudRecheckEndThePass) {
    Worker w({}, true);
    int reported = 0;
    w.worker->setMarkerLoadFailureHandler([&](const std::string&) { ++reported; });
    w.root.record(1, 10);
    auto* markers = w.markers.get();
    w.cloud->jobs.push_back([markers](const ModelRequest&) {
        markers->fails = true;  // unreadable by the time the result is checked
        return kValidReply;
    });
    EXPECT_THROW(w.tenMinutes(0), std::runtime_error);
    EXPECT_EQ(w.cloud->acknowledged, (std::vector<std::pair<std::string, bool>>{{"key-1", false}}));
    EXPECT_TRUE(w.root.memories.loadInferenceCatalog().empty());
    EXPECT_EQ(reported, 0);  // an error of the pass, not one it went on after
}

TEST(MemoryWorkerTest, RetryOutcomes) {
    struct Case {
        std::deque<std::string> replies;
        size_t calls;
        bool timedOutItself;
    };
    const Case cases[] = {
        {{kBadReply, kBadReply}, 2, false},  // twice undecodable
        {{"!timeout"}, 1, true},             // the first time-out is reported as it is
        {{kBadReply, "!timeout"}, 2, false},  // a second-attempt time-out is an invalid reply
    };
    for (const auto& c : cases) {
        Worker w(c.replies);
        w.root.record(1, 10);
        try {
            w.tenMinutes(0);
            ADD_FAILURE() << "no error";
        } catch (const MemoryWorkerError& e) {
            EXPECT_FALSE(c.timedOutItself);
            EXPECT_EQ(e.code(), MemoryWorkerError::Code::invalidStructuredResponse);
        } catch (const LocalAgentError& e) {
            EXPECT_TRUE(c.timedOutItself);
            EXPECT_EQ(e.errorCase(), LocalAgentError::Case::timedOut);
        }
        EXPECT_EQ(w.agent->prompts.size(), c.calls);
        EXPECT_TRUE(w.root.memories.loadInferenceCatalog().empty());
    }
}

TEST(MemoryWorkerTest, CloudResultIsRecheckedSavedAndAcknowledged) {
    Worker w({}, true);
    w.root.record(1, 10);
    w.cloud->jobs.push_back([](const ModelRequest&) -> std::string {
        throw CloudServiceError::invalidModelOutput(CloudRepairContext{"intent", "job-0", "v", "consent"});
    });
    w.cloud->jobs.push_back([](const ModelRequest&) { return kValidReply; });
    const auto memory = w.tenMinutes(0);

    ASSERT_EQ(w.cloud->submitted.size(), 2u);
    const auto& first = w.cloud->submitted[0];
    EXPECT_EQ(first.operationID, "memory10:1714554000.0:1714554600.0");
    EXPECT_EQ(first.promptVersion, "memory.10m.mac.v1");
    EXPECT_EQ(first.sourceVersion.size(), 64u);
    EXPECT_EQ(w.cloud->submitted[1].repair->parentJobId, "job-0");
    EXPECT_TRUE(w.cloud->submitted[1].prompt.ends_with(MemoryStructuredReply::formatRetryReminder()));
    EXPECT_EQ(w.cloud->acknowledged, (std::vector<std::pair<std::string, bool>>{{"key-2", true}}));
    EXPECT_EQ(w.root.memories.loadInferenceCatalog(), std::vector<MemoryResource>{memory});
}

TEST(MemoryWorkerTest, CloudResultWhoseInputsChangedIsNotSaved) {
    Worker w({}, true);
    w.root.record(1, 10);
    auto* markers = w.markers.get();
    w.cloud->jobs.push_back([markers](const ModelRequest&) {
        markers->markers.push_back(markerAt(30));  // marked while the job ran
        return kValidReply;
    });
    EXPECT_THROW(w.tenMinutes(0), ActiveWorkIncrementalError);
    EXPECT_EQ(w.cloud->acknowledged, (std::vector<std::pair<std::string, bool>>{{"key-1", false}}));
    EXPECT_TRUE(w.root.memories.loadInferenceCatalog().empty());

    // The account changed while the job ran: refused by the authorization.
    auto guard = w.cloud->guard;
    w.cloud->jobs.push_back([guard](const ModelRequest&) {
        guard->invalidate();
        return kValidReply;
    });
    EXPECT_THROW(w.tenMinutes(0), CloudServiceError);
    EXPECT_EQ(w.cloud->acknowledged.back(), (std::pair<std::string, bool>{"key-2", false}));
    EXPECT_TRUE(w.root.memories.loadInferenceCatalog().empty());
}

TEST(MemoryWorkerTest, FailedWindowStaysMissingUntilItSucceeds) {
    Worker w({kBadReply, kBadReply, kValidReply, kValidReply});
    w.root.record(1, 10);
    w.root.record(2, 610);
    w.root.record(3, 1210);  // window still running at "now" is never missing
    w.root.clock.set(at(1300));

    EXPECT_THROW(w.tenMinutes(0), MemoryWorkerError);
    w.tenMinutes(600);
    // The later success does not hide the earlier failure.
    EXPECT_EQ(w.missing(), std::vector<MemoryWindow>{tenMinutes(0)});
    w.tenMinutes(0);
    EXPECT_TRUE(w.missing().empty());
    EXPECT_TRUE(w.worker->missingTenMinuteWindows(w.root.clock.now(), w.root.clock.now(), 0, w.gate).empty());
}

TEST(MemoryWorkerTest, MarkerStaleWindowIsRepairedKeepingItsIdentity) {
    Worker w({kValidReply, kValidReply});
    w.root.record(1, 10);
    const auto first = w.tenMinutes(0);
    EXPECT_TRUE(w.missing().empty());

    w.markers->markers.push_back(markerAt(30));
    EXPECT_EQ(w.missing(), std::vector<MemoryWindow>{tenMinutes(0)});
    w.markers->fails = true;  // unreadable markers only lose marker staleness
    EXPECT_TRUE(w.missing().empty());
    w.markers->fails = false;

    const auto repaired = w.tenMinutes(0);
    EXPECT_EQ(repaired.id(), first.id());
    EXPECT_EQ(repaired.resourceFilename(), first.resourceFilename());
    ASSERT_TRUE(repaired.workMarkers());
    EXPECT_EQ(repaired.workMarkers()->front().marker, markerAt(30));
    EXPECT_TRUE(w.missing().empty());
    EXPECT_NE(w.agent->prompts[1].find("BEGIN_USER_MARKERS"), std::string::npos);
}

TEST(MemoryWorkerTest, RollupCitesItsChildrenAndStaleRollupsAreRepaired) {
    Worker w({kValidReply, kValidReply, kValidReply, kValidReply, kValidReply});
    // The 6-hour window 12:00-18:00 UTC starts 10,800 s after the fixture's origin.
    const double start = 10800;
    w.root.record(1, start + 10);
    w.root.record(2, start + 610);
    const auto a = w.tenMinutes(start);
    const auto b = w.tenMinutes(start + 600);
    const MemoryWindow window{MemoryGranularity::sixHours, at(start), at(start + 21600)};
    w.root.clock.set(at(start + 21600 + 60));

    EXPECT_EQ(w.worker->staleSixHourWindows(w.root.clock.now(), 1, w.gate), std::vector<MemoryWindow>{window});
    const auto rollup = w.worker->summarizeSixHours(window, agentSettings(), false, w.gate);
    EXPECT_EQ(rollup.sourceMemoryIDs(), (std::vector<Uuid>{a.id(), b.id()}));
    EXPECT_EQ(rollup.sourceMemoryPaths(),
              (std::vector<std::string>{w.root.memories.resourceURL(a).string(),
                                        w.root.memories.resourceURL(b).string()}));
    EXPECT_EQ(rollup.eventCount(), 2);
    EXPECT_EQ(rollup.suggestion()->name, "notes");
    EXPECT_NE(w.agent->prompts.back().find("\nChild 10-minute memories: 2\n"), std::string::npos);
    EXPECT_TRUE(w.worker->staleSixHourWindows(w.root.clock.now(), 1, w.gate).empty());

    // A child written later makes the rollup stale; force replaces it.
    w.root.record(3, start + 1210);
    const auto c = w.tenMinutes(start + 1200);
    EXPECT_EQ(w.worker->summarizeSixHours(window, agentSettings(), false, w.gate), rollup);
    EXPECT_EQ(w.worker->staleSixHourWindows(w.root.clock.now(), 1, w.gate), std::vector<MemoryWindow>{window});
    const auto replaced = w.worker->summarizeSixHours(window, agentSettings(), true, w.gate);
    EXPECT_NE(replaced.id(), rollup.id());
    EXPECT_EQ(replaced.sourceMemoryIDs(), (std::vector<Uuid>{a.id(), b.id(), c.id()}));
    EXPECT_TRUE(w.worker->staleSixHourWindows(w.root.clock.now(), 1, w.gate).empty());

    const MemoryWindow empty{MemoryGranularity::sixHours, at(start + 21600), at(start + 43200)};
    EXPECT_THROW(w.worker->summarizeSixHours(empty, agentSettings(), false, w.gate), MemoryWorkerError);
}

TEST(MemoryWorkerTest, SettingsAreCheckedBeforeTheStoredMemory) {
    Worker w({kValidReply});
    w.root.record(1, 10);
    w.tenMinutes(0);
    auto noShare = agentSettings();
    noShare.allowObservedContent = false;
    EXPECT_THROW(w.worker->summarizeTenMinutes(tenMinutes(0), noShare, false, w.gate), LocalAgentError);
    auto unknown = agentSettings();
    unknown.selectedAgentID = "missing";
    EXPECT_THROW(w.worker->summarizeTenMinutes(tenMinutes(0), unknown, false, w.gate), MemoryWorkerError);
    EXPECT_THROW(w.tenMinutes(1200), MemoryWorkerError);  // no events

    LocalAgentConfiguration c;
    c.timeoutSeconds = 600;
    EXPECT_EQ(MemoryWorker::configurationForMemoryGeneration(c).timeoutSeconds, 10800);
    c.timeoutSeconds = 14400;
    EXPECT_EQ(MemoryWorker::configurationForMemoryGeneration(c).timeoutSeconds, 14400);
    EXPECT_EQ(MemoryWorker::operationID("memory10:", at(0.5), at(600)), "memory10:1714554000.5:1714554600.0");
}

}  // namespace
}  // namespace quenby
