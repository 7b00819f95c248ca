#include <gtest/gtest.h>

#include "QuenbyCore/capture/CaptureMarkerRecorder.h"

namespace quenby {
namespace {

using Code = markers::WorkMarkerError::Code;

const Timestamp kMarkedAt = Timestamp::fromWholeUnixSeconds(1'741'080'000);

WindowContext window(std::optional<uint32_t> identifier) {
    WindowContext w{std::string("notes.txt"), std::nullopt, std::nullopt};
    w.windowIdentifier = identifier;
    return w;
}

CapturedDesktopContext capturedIn(std::optional<int32_t> pid, std::optional<WindowContext> w) {
    CapturedDesktopContext context;
    ApplicationContext application;
    application.processIdentifier = pid;
    application.bundleIdentifier = std::string("org.gnome.TextEditor");
    context.application = application;
    context.window = std::move(w);
    return context;
}

TEST(CaptureMarkerRecorderTest, RefusesACaptureThatNoLongerShowsTheMarkedMoment) {
    struct Case {
        const char* name;
        double capturedAfter;
        std::optional<int32_t> capturedPID;
        std::optional<int32_t> frontmostPID;
        std::optional<WindowContext> capturedWindow;
        std::optional<WindowContext> expectedWindow;
        std::optional<Code> refusal;
    };
    const Case cases[] = {
        {"same moment and window", 0.5, 7, 7, window(1), window(1), std::nullopt},
        {"no window expected", 2.9, 7, 7, window(2), std::nullopt, std::nullopt},
        {"expected window without identifier", 0, 7, 7, window(2), window(std::nullopt), std::nullopt},
        {"deadline reached", 3.0, 7, 7, window(1), window(1), Code::contextChanged},
        {"another application frontmost", 0, 7, 8, window(1), window(1), Code::contextChanged},
        {"captured another process", 0, 8, 7, window(1), window(1), Code::contextChanged},
        {"another window", 0, 7, 7, window(2), window(1), Code::contextChanged},
        {"no window captured", 0, 7, 7, std::nullopt, window(1), Code::contextChanged},
    };
    for (const auto& c : cases) {
        auto refusal = CaptureMarkerRecorder::refusal(capturedIn(c.capturedPID, c.capturedWindow), kMarkedAt,
                                                      kMarkedAt.addingSeconds(c.capturedAfter), 7, c.frontmostPID,
                                                      c.expectedWindow);
        EXPECT_EQ(refusal, c.refusal) << c.name;
    }
}

TEST(CaptureMarkerRecorderTest, ExpectsTheLastObservedWindowOfTheSameProcessOnly) {
    CaptureMarkerRecorder recorder;
    EXPECT_EQ(recorder.expectedWindow(7), std::nullopt);
    recorder.remember(capturedIn(7, window(1)));
    ASSERT_TRUE(recorder.expectedWindow(7));
    EXPECT_EQ(recorder.expectedWindow(7)->windowIdentifier, std::optional<uint32_t>(1));
    EXPECT_EQ(recorder.expectedWindow(8), std::nullopt);
    recorder.remember(capturedIn(8, window(3)));
    EXPECT_EQ(recorder.expectedWindow(7), std::nullopt);
}

}  // namespace
}  // namespace quenby
