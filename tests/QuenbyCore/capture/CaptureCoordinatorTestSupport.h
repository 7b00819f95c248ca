#pragma once

// A capture coordinator on virtual time over fake desktop services, a real
// segment store in a temporary folder and a recording input pipeline.

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "QuenbyCore/capture/CaptureCoordinator.h"
#include "QuenbyCore/capture/InputPipeline.h"
#include "QuenbyCore/events/SegmentStore.h"
#include "QuenbyCore/platform/RawInputEvent.h"
#include "QuenbyCore/foundation/ErrorText.h"
#include "support/FakeAccessibility.h"
#include "support/FakeDesktopSession.h"
#include "support/FakeWorkspace.h"
#include "support/TempDir.h"

namespace quenby::testing {

// The descriptors of this process open on a segment's events file, with the
// file (not the one the store stages for its next segment).
inline std::vector<std::pair<int, std::filesystem::path>> openEventsFiles() {
    std::vector<std::pair<int, std::filesystem::path>> open;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        const std::filesystem::path target = std::filesystem::read_symlink(entry.path(), error);
        if (error || target.filename() != "events.jsonl" ||
            !SegmentStore::parseSegmentName(target.parent_path().filename().string()))
            continue;
        open.emplace_back(std::stoi(entry.path().filename().string()), target);
    }
    return open;
}

// Puts /dev/full under the segment's open events file: its writes then fail
// with ENOSPC as on a full disk, until freeEventsFiles puts the file back.
inline std::vector<std::pair<int, std::filesystem::path>> fillEventsFiles() {
    const auto open = openEventsFiles();
    const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    for (const auto& [fd, file] : open) ::dup3(full, fd, O_CLOEXEC);
    ::close(full);
    return open;
}

inline void freeEventsFiles(const std::vector<std::pair<int, std::filesystem::path>>& filled) {
    for (const auto& [fd, file] : filled) {
        // As the store opens it: it writes each line at its own offset.
        const int reopened = ::open(file.c_str(), O_RDWR | O_CLOEXEC);
        ::dup3(reopened, fd, O_CLOEXEC);
        ::close(reopened);
    }
}

// Records what the coordinator asks of its input pipeline; `type` writes a
// keyboard event through the coordinator's services as the pipeline would.
class RecordingInputHandling final : public InputHandling {
public:
    explicit RecordingInputHandling(CaptureCoordinatorServices& services) : services_(services) {}
    void handleInput(const RawInputEvent&) override { ++inputs; }
    void flushPendingInteractionWithoutSnapshot() override {
        ++flushes;
        flushPendingBurst();
    }
    void flushForApplicationActivation(const CapturedDesktopContext&) override {
        ++activationFlushes;
        flushPendingBurst();
    }
    void cancelPendingTimers() override { ++timerCancels; }

    // A key press: a small capture of the active application, then a pending
    // burst that the next flush writes.
    void type(const std::string& text) {
        if (!services_.captureIsEnabled()) return;
        services_.setLastInteractionAt(services_.now());
        auto app = services_.activeApplicationContext();
        if (!app) app = services_.frontmostApplicationContext();
        Timestamp at = services_.now();
        services_.enqueueAccessibilityCapture(app, std::nullopt, false, true, services_.captureGeneration(),
                                              [this, text, at](CapturedDesktopContext context) {
                                                  if (!services_.shouldObserve(context)) return;
                                                  KeyboardContext keyboard;
                                                  keyboard.text = text;
                                                  keyboard.inputCount = static_cast<int64_t>(text.size());
                                                  pending = HistoryEvent(
                                                      Uuid::random(), at, HistoryEventKind::keyboardTextInput,
                                                      context.application, context.window, std::nullopt, keyboard,
                                                      std::nullopt, std::nullopt, std::nullopt);
                                              });
    }
    void flushPendingBurst() {
        if (pending) services_.persist(*pending);
        pending.reset();
    }

    CaptureCoordinatorServices& services_;
    std::optional<HistoryEvent> pending;
    int inputs = 0, flushes = 0, activationFlushes = 0, timerCancels = 0;
};

struct CoordinatorFixture {
    quenby::testing::TempDir dir;
    ManualClock clock;
    ManualScheduler main{clock};
    NotificationCenter center;
    FakeWorkspace workspace;
    FakeDesktopSession session;
    FakeAccessibility ax;
    SegmentStore segments{dir / "event-stream", 600, clock};
    ObservationSettingsStore settingsStore{dir / "settings", clock};
    RecordingInputHandling* input = nullptr;
    std::vector<CaptureState> states;
    std::vector<std::string> errors;
    // What onWriteFailureChange told, in order, with each error's text ("" for none).
    std::vector<std::optional<CaptureWriteFailure>> writeFailures;
    std::vector<std::string> writeErrors;
    // What the desktop reports as time since the last input (usage sampling).
    std::optional<double> secondsSinceInput;
    // When usage sampling asked for it.
    std::vector<Timestamp> idleTimeAskedAt;
    std::unique_ptr<CaptureCoordinator> coordinator;

    // Applications: pid 4242 "org.gnome.TextEditor" (frontmost), 77 "org.example.Mail".
    std::shared_ptr<FakeAccessibilityElement> editorApp = FakeAccessibilityElement::make({{"AXRole", "AXApplication"}});
    std::shared_ptr<FakeAccessibilityElement> editorWindow =
        FakeAccessibilityElement::make({{"AXRole", "AXWindow"}, {"AXTitle", "Notes"}});
    std::shared_ptr<FakeAccessibilityElement> editorText;
    std::shared_ptr<FakeAccessibilityElement> mailApp = FakeAccessibilityElement::make({{"AXRole", "AXApplication"}});
    std::shared_ptr<FakeAccessibilityElement> mailWindow =
        FakeAccessibilityElement::make({{"AXRole", "AXWindow"}, {"AXTitle", "Inbox"}});
    std::shared_ptr<FakeAccessibilityElement> mailButton;

    static RunningApplication editor() { return {"Text Editor", 4242, std::string("org.gnome.TextEditor")}; }
    static RunningApplication mail() { return {"Mail", 77, std::string("org.example.Mail")}; }

    // `makeInput` replaces the recording input handler (the real pipeline, say).
    explicit CoordinatorFixture(ObservationSettings settings = ObservationSettings::safeDefault(),
                                CaptureCoordinator::InputHandlingFactory makeInput = {}) {
        editorText = editorWindow->addChild({{"AXRole", "AXStaticText"}, {"AXTitle", "first line"}});
        editorApp->set("AXFocusedWindow", editorWindow->ref());
        mailButton = mailWindow->addChild({{"AXRole", "AXButton"}, {"AXTitle", "Send"}});
        mailApp->set("AXFocusedWindow", mailWindow->ref());
        ax.setApplication(4242, editorApp);
        ax.setApplication(77, mailApp);
        workspace.setFrontmost(editor());
        CaptureCoordinator::Environment env{main, workspace, session, ax, {}, {}, {}, {}, &center};
        env.secondsSinceInput = [this] {
            idleTimeAskedAt.push_back(clock.now());
            return secondsSinceInput;
        };
        env.makeInputHandling = [this](CaptureCoordinatorServices& services) {
            auto handling = std::make_unique<RecordingInputHandling>(services);
            input = handling.get();
            return handling;
        };
        if (makeInput) env.makeInputHandling = std::move(makeInput);
        coordinator = std::make_unique<CaptureCoordinator>(segments, settingsStore, settings, std::move(env));
        coordinator->onStateChange = [this](CaptureState s) { states.push_back(s); };
        coordinator->onWriteFailureChange = [this](std::optional<CaptureWriteFailure> failure, std::exception_ptr e) {
            writeFailures.push_back(failure);
            writeErrors.push_back(e ? describeException(e) : "");
        };
        coordinator->onError = [this](std::exception_ptr e) {
            try {
                std::rethrow_exception(e);
            } catch (const std::exception& error) {
                errors.push_back(error.what());
            }
        };
    }

    // Lets traversals finish and delivers their results, repeatedly, at the current time.
    void settle() {
        for (int i = 0; i < 20; ++i) {
            coordinator->waitForAccessibilityCaptures();
            if (main.runUntilIdle() == 0) {
                coordinator->waitForAccessibilityCaptures();
                if (main.runUntilIdle() == 0) return;
            }
        }
    }
    // Moves virtual time in small steps, settling after each.
    void step(double seconds) {
        for (double done = 0; done < seconds - 1e-9; done += 0.05) {
            main.advance(std::min(0.05, seconds - done));
            settle();
        }
    }
    std::vector<HistoryEvent> events() {
        coordinator->waitForPendingPersistence();
        return segments.loadEvents(Timestamp::fromWholeUnixSeconds(0), Timestamp::fromWholeUnixSeconds(4'000'000'000));
    }
    std::vector<std::string> kinds() {
        std::vector<std::string> out;
        for (auto& e : events()) out.push_back(rawValue(e.kind));
        return out;
    }
};

// The user's rules keep one site out.
inline ObservationSettings settingsExcludingTheBank() {
    ObservationSettings settings = ObservationSettings::safeDefault();
    settings.rules.push_back(ObservationRule{Uuid::random(), ObservationRuleScope::url,
                                             ObservationBehavior::doNotObserve, std::nullopt, "bank.example"});
    return settings;
}

// The editor's text area focused, keys typed through the real input pipeline
// and snapshotter. Capture is not started.
struct PipelineTypingDesktop {
    InputPipeline* pipeline = nullptr;
    CoordinatorFixture f;
    std::shared_ptr<FakeAccessibilityElement> area;

    explicit PipelineTypingDesktop(ObservationSettings settings)
        : f(std::move(settings), [this](CaptureCoordinatorServices& services) {
              auto made = std::make_unique<InputPipeline>(services);
              pipeline = made.get();
              return made;
          }) {
        area = f.editorWindow->addChild({{"AXRole", "AXTextArea"}, {"AXValue", ""}, {"AXIdentifier", "body"}});
        f.editorApp->set("AXFocusedUIElement", area->ref());
        f.ax.trackFocusContext(4242);
        focus("AXTextArea");
    }
    void focus(const std::string& role) {
        KeyboardFocus focus;
        focus.processIdentifier = 4242;
        focus.role = role;
        focus.identifier = "body";
        focus.editable = true;
        focus.focused = true;
        focus.secure = role == "AXSecureTextField";
        focus.windowTitle = "Notes";
        f.ax.setKeyboardFocus(focus);
    }
    // `atKey` runs at each key, once its focus was read and before its capture.
    void type(const std::string& letters, const std::function<void()>& atKey = {}) {
        for (char c : letters) {
            auto value = area->copyAttributeValue("AXValue");
            const std::string* text = value ? value->getIf<std::string>() : nullptr;
            area->set("AXValue", (text ? *text : std::string()) + c);
            if (atKey) f.ax.afterNextFocusRead(atKey);
            pipeline->handleInput(RawInputEvent(RawInputEventKind::keyDown, f.clock.now(), {0, 0}, 0, 0,
                                                std::string(1, c), {}));
            f.step(0.2);
        }
    }
    std::vector<std::string> typedTexts() {
        std::vector<std::string> out;
        for (const auto& e : f.events())
            if (e.kind == HistoryEventKind::keyboardTextInput)
                out.push_back(e.keyboard && e.keyboard->text ? *e.keyboard->text : "<no text>");
        return out;
    }
};

}  // namespace quenby::testing
