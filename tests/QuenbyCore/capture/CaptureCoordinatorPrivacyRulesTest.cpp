#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "CaptureCoordinatorTestSupport.h"
#include "QuenbyCore/foundation/FileIO.h"

// The user's privacy rules that cannot be read fail closed: through the real
// input pipeline and snapshotter, capture records no event, no typed text and
// no usage until rules are saved again.

namespace quenby {
namespace {

namespace fs = std::filesystem;
using quenby::testing::CoordinatorFixture;

// A desktop with the editor frontmost and its text area focused; the
// application's start: the rules first, then capture.
struct TypingDesktop : quenby::testing::PipelineTypingDesktop {
    fs::path settingsFile = f.dir / "settings" / ObservationSettingsStore::kFileName;

    TypingDesktop() : PipelineTypingDesktop(ObservationSettings::safeDefault()) {
        f.secondsSinceInput = 0.0;  // the user is at the keyboard: usage is sampled
    }
    void start() {
        f.coordinator->loadSettings();
        f.coordinator->start();
        f.settle();
        f.step(2);
    }
    void type(const std::string& letters) {
        PipelineTypingDesktop::type(letters);
        // Past the burst's flush, a heartbeat and two usage samples.
        f.step(12);
    }
    // Usage day files written so far.
    size_t usageFiles() {
        f.coordinator->waitForPendingPersistence();
        f.coordinator->usageStore().flush();
        const fs::path folder = f.segments.rootURL() / "activity-usage";
        if (!fs::exists(folder)) return 0;
        size_t files = 0;
        for (const auto& entry : fs::recursive_directory_iterator(folder))
            if (entry.is_regular_file()) ++files;
        return files;
    }
    std::vector<fs::path> setAsideCopies() {
        std::vector<fs::path> out;
        for (const auto& entry : fs::directory_iterator(settingsFile.parent_path()))
            if (entry.path().filename().string().starts_with(std::string(ObservationSettingsStore::kFileName) +
                                                             ".damaged-"))
                out.push_back(entry.path());
        return out;
    }
};

struct Damage {
    const char* name;
    // Plants the damage; returns what the set-aside copy must hold.
    std::function<std::string(TypingDesktop&)> plant;
};

std::vector<Damage> damages() {
    const auto write = [](std::string text) {
        return [text](TypingDesktop& d) {
            createPrivateDirectories(d.settingsFile.parent_path());
            writeFileAtomically(d.settingsFile, text);
            return text;
        };
    };
    return {
        {"garbage", write("\x01\x7f{{ not rules")},
        {"JSON of another shape", write(R"({"captureTypedText":false,"excluded":["bank.example"]})")},
        {"the rules alone, as a table",
         write(R"([{"behavior":"do_not_observe","id":"11111111-2222-3333-4444-555555555555",)"
               R"("scope":"url","urlDomain":"bank.example"}])")},
        {"set aside by an earlier start, nothing saved since",
         [](TypingDesktop& d) {
             createPrivateDirectories(d.settingsFile.parent_path());
             writeFileAtomically(fs::path(d.settingsFile.string() + ".damaged-1700000000"), "{ broken");
             return std::string("{ broken");
         }},
    };
}

TEST(CaptureCoordinatorPrivacyRulesTest, UnreadableRulesRecordNothingAndAreKeptAside) {
    for (const Damage& damage : damages()) {
        SCOPED_TRACE(damage.name);
        TypingDesktop d;
        const std::string planted = damage.plant(d);
        d.start();
        EXPECT_TRUE(d.f.coordinator->privacyRulesUnknown());
        EXPECT_EQ(d.f.coordinator->state(), CaptureState::running);
        d.type("secret");
        d.f.workspace.activate(CoordinatorFixture::mail());
        d.f.step(3);

        EXPECT_EQ(d.f.kinds(), std::vector<std::string>{}) << "no event";
        EXPECT_EQ(d.usageFiles(), 0u) << "no usage";
        EXPECT_EQ(d.f.errors.size(), 1u);
        // Kept whole beside the place it had, never overwritten.
        EXPECT_FALSE(fs::exists(d.settingsFile));
        const auto copies = d.setAsideCopies();
        ASSERT_EQ(copies.size(), 1u);
        EXPECT_EQ(readFile(copies[0]), planted);
    }
}

// Saving rules, the user's own or the default ones, makes them known again:
// capture resumes with them at once, and the set-aside copy stays.
TEST(CaptureCoordinatorPrivacyRulesTest, SavedRulesResumeCapture) {
    const std::vector<std::pair<const char*, ObservationSettings>> saved = {
        {"the user's rules", quenby::testing::settingsExcludingTheBank()},
        {"the default rules", ObservationSettings::safeDefault()},
    };
    for (const auto& [name, rules] : saved) {
        SCOPED_TRACE(name);
        TypingDesktop d;
        const std::string planted = damages()[0].plant(d);
        d.start();
        d.type("before");
        EXPECT_EQ(d.typedTexts(), std::vector<std::string>{});

        d.f.coordinator->updateSettings(rules);
        EXPECT_FALSE(d.f.coordinator->privacyRulesUnknown());
        EXPECT_EQ(d.f.coordinator->settings(), rules);
        d.f.settle();
        d.type("after");
        EXPECT_EQ(d.typedTexts(), std::vector<std::string>{"after"});
        EXPECT_GT(d.usageFiles(), 0u);
        EXPECT_EQ(ObservationSettingsStore(d.settingsFile.parent_path(), d.f.clock).load(), rules);
        ASSERT_EQ(d.setAsideCopies().size(), 1u);
        EXPECT_EQ(readFile(d.setAsideCopies()[0]), planted);
    }
}

// A first start has no rules to lose: the defaults apply and nothing is set aside.
TEST(CaptureCoordinatorPrivacyRulesTest, NoFileYetRecordsWithTheDefaults) {
    TypingDesktop d;
    d.start();
    EXPECT_FALSE(d.f.coordinator->privacyRulesUnknown());
    d.type("hello");
    EXPECT_EQ(d.typedTexts(), std::vector<std::string>{"hello"});
    EXPECT_TRUE(d.f.errors.empty());
    EXPECT_FALSE(fs::exists(d.settingsFile.parent_path()));
}

}  // namespace
}  // namespace quenby
