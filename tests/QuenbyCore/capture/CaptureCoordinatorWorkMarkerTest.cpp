#include <gtest/gtest.h>

#include "CaptureCoordinatorTestSupport.h"
#include "QuenbyCore/foundation/FileIO.h"

namespace quenby {
namespace {

using markers::WorkMarker;
using markers::WorkMarkerError;
using markers::WorkMarkerStore;
using quenby::testing::CoordinatorFixture;

struct MarkerFixture : CoordinatorFixture {
    WorkMarkerStore store{dir / "work-markers", center};
    std::vector<CaptureCoordinator::MarkerResult> results;

    // Marks now; returns whether the completion ran before the call returned.
    bool mark(std::optional<Timestamp> at = std::nullopt) {
        coordinator->captureWorkMarker(at ? *at : clock.now(), store,
                                       [this](CaptureCoordinator::MarkerResult r) { results.push_back(std::move(r)); });
        return !results.empty();
    }
    void finish() {
        settle();
        coordinator->waitForPendingPersistence();
        settle();
    }
    std::optional<WorkMarkerError::Code> errorCode(size_t i = 0) {
        auto* error = std::get_if<std::exception_ptr>(&results.at(i));
        if (!error) return std::nullopt;
        try {
            std::rethrow_exception(*error);
        } catch (const WorkMarkerError& e) {
            return e.code();
        } catch (...) {
            return std::nullopt;
        }
    }
};

TEST(CaptureCoordinatorWorkMarkerTest, WritesTheWholeTreeAndAMarkerPointingToIt) {
    MarkerFixture f;
    f.editorWindow->set("AXDocument", std::string("https://user:pw@example.com/a/b?q=1#top"));
    f.coordinator->start();
    f.settle();
    f.step(1);
    Timestamp at = f.clock.now();
    EXPECT_FALSE(f.mark(at));
    f.finish();
    ASSERT_EQ(f.results.size(), 1u);
    auto* marker = std::get_if<WorkMarker>(&f.results[0]);
    ASSERT_TRUE(marker);

    auto events = f.coordinator->loadRecentEvents(1);
    ASSERT_EQ(events.size(), 1u);
    const auto& event = events[0];
    EXPECT_EQ(event.kind, HistoryEventKind::accessibilityChanged);
    EXPECT_EQ(event.diagnostic, "User marker context observation");
    ASSERT_TRUE(event.accessibility);
    EXPECT_EQ(event.accessibility->mode, AccessibilityTreeMode::full);  // never a diff
    EXPECT_NE(event.accessibility->text.find("first line"), std::string::npos);
    EXPECT_TRUE(event.selection.has_value());

    EXPECT_EQ(marker->sourceEventIDs, std::vector<Uuid>{event.id});
    EXPECT_EQ(marker->occurredAt, at.truncatedToSeconds());
    EXPECT_EQ(marker->observedAt, event.timestamp);
    EXPECT_EQ(marker->schemaVersion, 1);
    EXPECT_EQ(marker->revision, 1);
    EXPECT_FALSE(marker->cancelledAt);
    ASSERT_TRUE(marker->window);
    EXPECT_EQ(marker->window->url, "https://example.com/a/b");

    auto file = f.store.recordURL(marker->id);
    EXPECT_EQ(file.filename().string(), marker->id.string() + ".json");
    EXPECT_EQ(decodeJSON<WorkMarker>(readFile(file)), *marker);
    EXPECT_EQ(std::filesystem::status(file).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

TEST(CaptureCoordinatorWorkMarkerTest, RefusedAtOnceWhenCaptureIsUnavailable) {
    struct Case {
        const char* name;
        std::function<void(MarkerFixture&)> setUp;
    };
    std::vector<Case> cases = {
        {"stopped", [](MarkerFixture& f) { f.coordinator->stop(); }},
        {"paused", [](MarkerFixture& f) { f.coordinator->pause(); }},
        {"locked", [](MarkerFixture& f) { f.session.send(DesktopSessionChange::screenLocked); f.main.runUntilIdle(); }},
        {"system panel", [](MarkerFixture& f) { f.coordinator->beginSystemPanelInteraction(); }},
        {"not trusted", [](MarkerFixture& f) { f.ax.setTrusted(false); }},
        {"no frontmost application", [](MarkerFixture& f) { f.workspace.setFrontmost(std::nullopt); }},
        {"login window", [](MarkerFixture& f) {
             f.workspace.setFrontmost(RunningApplication{"Login", 1, std::string("com.apple.loginwindow")});
         }},
        {"excluded application", [](MarkerFixture& f) {
             auto settings = ObservationSettings::safeDefault();
             settings.rules.push_back(ObservationRule{Uuid::random(), ObservationRuleScope::application,
                                                      ObservationBehavior::doNotObserve,
                                                      std::string("org.gnome.TextEditor"), {}});
             f.coordinator->updateSettings(settings);
         }},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        MarkerFixture f;
        f.coordinator->start();
        f.settle();
        c.setUp(f);
        EXPECT_TRUE(f.mark());
        ASSERT_EQ(f.results.size(), 1u);
        EXPECT_EQ(f.errorCode(), WorkMarkerError::Code::unavailable);
        f.finish();
        EXPECT_EQ(f.results.size(), 1u);
        EXPECT_FALSE(std::filesystem::exists(f.store.recordsDirectory()));
    }
}

TEST(CaptureCoordinatorWorkMarkerTest, RefusedWhenTheSnapshotComesTooLateOrElsewhere) {
    struct Case {
        const char* name;
        std::function<void(MarkerFixture&)> whileCapturing;
        WorkMarkerError::Code expected;
    };
    std::vector<Case> cases = {
        {"generation changed", [](MarkerFixture& f) { f.coordinator->pause(); }, WorkMarkerError::Code::unavailable},
        {"switched application",
         [](MarkerFixture& f) { f.workspace.setFrontmost(CoordinatorFixture::mail()); },
         WorkMarkerError::Code::contextChanged},
        {"three seconds late", [](MarkerFixture& f) { f.clock.advance(3.0); }, WorkMarkerError::Code::contextChanged},
        {"secure field", [](MarkerFixture& f) {
             (void)f;
         }, WorkMarkerError::Code::unavailable},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        MarkerFixture f;
        f.coordinator->start();
        f.settle();
        if (std::string(c.name) == "secure field") {
            auto field = f.editorWindow->addChild({{"AXRole", "AXSecureTextField"}});
            f.editorApp->set("AXFocusedUIElement", field->ref());
        }
        size_t before = f.events().size();
        EXPECT_FALSE(f.mark());
        f.coordinator->waitForAccessibilityCaptures();
        c.whileCapturing(f);
        f.finish();
        ASSERT_EQ(f.results.size(), 1u);
        EXPECT_EQ(f.errorCode(), c.expected);
        EXPECT_EQ(f.events().size(), before);
    }
}

TEST(CaptureCoordinatorWorkMarkerTest, StoreFailureIsPassedOnAndTheEventStays) {
    struct FailingStore : WorkMarkerStore {
        using WorkMarkerStore::WorkMarkerStore;
        void insert(const WorkMarker&) override { throw WorkMarkerError(WorkMarkerError::Code::staleMarker); }
    };
    MarkerFixture f;
    FailingStore failing(f.dir / "other", f.center);
    f.coordinator->start();
    f.settle();
    f.coordinator->captureWorkMarker(f.clock.now(), failing,
                                     [&](CaptureCoordinator::MarkerResult r) { f.results.push_back(std::move(r)); });
    f.finish();
    ASSERT_EQ(f.results.size(), 1u);
    EXPECT_EQ(f.errorCode(), WorkMarkerError::Code::staleMarker);
    EXPECT_EQ(f.coordinator->loadRecentEvents(1).at(0).diagnostic, "User marker context observation");
}

TEST(CaptureCoordinatorWorkMarkerTest, TwoQuickMarksAreStoredInOrderAfterEarlierInput) {
    MarkerFixture f;
    f.coordinator->start();
    f.settle();
    f.input->type("before");
    f.settle();
    f.mark();
    f.mark();
    f.finish();
    ASSERT_EQ(f.results.size(), 2u);
    auto first = std::get<WorkMarker>(f.results[0]);
    auto second = std::get<WorkMarker>(f.results[1]);
    auto events = f.events();
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events[1].kind, HistoryEventKind::keyboardTextInput);  // flushed before the mark
    EXPECT_EQ(first.sourceEventIDs, std::vector<Uuid>{events[2].id});
    EXPECT_EQ(second.sourceEventIDs, std::vector<Uuid>{events[3].id});
}

}  // namespace
}  // namespace quenby
