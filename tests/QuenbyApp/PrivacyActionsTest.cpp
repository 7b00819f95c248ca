// Clearing memories and the recorded history, the memory folder, and the
// observation-settings actions of the privacy page.

#include <sys/stat.h>

#include <functional>

#include "MemoryTestFixture.h"
#include "QuenbyApp/shell/ObservationExclusion.h"
#include "QuenbyApp/window/CapturePagePresentation.h"
#include "QuenbyApp/window/MemoryPagesModelInput.h"

using namespace quenby;
using namespace quenby::app;
using namespace quenby::app::model_testing;

namespace {

std::vector<ObservationRule> userRules(const ObservationSettings& s) {
    std::vector<ObservationRule> out;
    for (const auto& r : s.rules)
        if (r.bundleIdentifier != std::string(kQuenbyApplicationIdentifier)) out.push_back(r);
    return out;
}

}  // namespace

TEST(ObservationExclusion, WebsiteValuesBecomeLowerCaseHosts) {
    const std::pair<std::string, std::optional<std::string>> cases[] = {
        {"HTTPS://Example.com:8080/x", "example.com"},
        {"https://news.example.org/a/b?c", "news.example.org"},
        {"http://https://Twice.example", "twice.example"},
        {"  example.com  \n", "example.com"},
        {"Example.COM", "example.com"},
        {"ftp://user:secret@Files.Example.net:21/pub", "files.example.net"},
        {"user@mail.example.com", "mail.example.com"},
        {"example.com?q=1", "example.com"},
        {"example.com#top", "example.com"},
        {"//cdn.example.com/lib.js", "cdn.example.com"},
        {".example.com.", "example.com"},
        {"[::1]:8080/x", "[::1]"},
        {"localhost:3000", "localhost"},
        {"例子.测试/路径", "例子.测试"},
        {"https://", std::nullopt},
        {"///", std::nullopt},
        {"...", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [value, expected] : cases) {
        SCOPED_TRACE(value);
        EXPECT_EQ(exclusionDomain(value), expected);
    }
}

TEST(ObservationExclusion, HostsAreWhatIdnaAcceptsInUnicodeFormElseAMessage) {
    struct Case {
        std::string typed;
        std::optional<std::string> domain;
        std::optional<std::string> problem;
    };
    const Case cases[] = {
        {"😀.example.com", std::nullopt, kExclusionDomainInvalid},
        {"http://", std::nullopt, kExclusionDomainMissing},
        {"https://xn--fsqu00a.xn--fiqs8s/路径", "例子.中国", std::nullopt},
        {"例子.中国", "例子.中国", std::nullopt},
        {"Bücher.Example", "bücher.example", std::nullopt},
        {"example.com.", "example.com", std::nullopt},
        {"exa mple.com", std::nullopt, kExclusionDomainInvalid},
        {"under_score.example", std::nullopt, kExclusionDomainInvalid},
        {"-leading.example", std::nullopt, kExclusionDomainInvalid},
        {"[zz]", std::nullopt, kExclusionDomainInvalid},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        const ExclusionDomainCheck check = checkExclusionDomain(c.typed);
        EXPECT_EQ(check.domain, c.domain);
        EXPECT_EQ(check.problem, c.problem);
        EXPECT_EQ(makeExclusionRule(ObservationRuleScope::url, c.typed).has_value(), c.domain.has_value());
    }
}

TEST(ObservationExclusion, RulesAreDoNotObserveOfOneKindAndBlankValuesMakeNone) {
    const auto app = makeExclusionRule(ObservationRuleScope::application, "  org.Gnome.TextEditor \n");
    ASSERT_TRUE(app);
    EXPECT_EQ(app->behavior, ObservationBehavior::doNotObserve);
    EXPECT_EQ(app->bundleIdentifier, "org.Gnome.TextEditor");  // case kept
    EXPECT_FALSE(app->urlDomain);
    const auto site = makeExclusionRule(ObservationRuleScope::url, "HTTPS://Example.com/x");
    ASSERT_TRUE(site);
    EXPECT_EQ(site->urlDomain, "example.com");
    EXPECT_FALSE(site->bundleIdentifier);
    EXPECT_NE(app->id, site->id);
    EXPECT_FALSE(makeExclusionRule(ObservationRuleScope::application, " \n\t"));
    EXPECT_FALSE(makeExclusionRule(ObservationRuleScope::url, "   "));
}

struct PrivacyFixture : MemoryFixture {
    std::unique_ptr<ObservationSettingsStore> observationStore;
    void SetUp() override {
        MemoryFixture::SetUp();
        observationStore = std::make_unique<ObservationSettingsStore>(dir.path());
        capture.store = observationStore.get();
    }
    std::vector<ObservationRule> rulesOnDisk() { return userRules(observationStore->load()); }
};

TEST_F(PrivacyFixture, ExclusionsAreAddedOnceEachAndBlankValuesAddNothing) {
    buildReady();
    model->addExclusion(ObservationRuleScope::application, "org.example.Chat");
    model->addExclusion(ObservationRuleScope::application, " org.example.Chat ");
    model->addExclusion(ObservationRuleScope::url, "org.example.Chat");
    model->addExclusion(ObservationRuleScope::url, " \n ");
    model->addExclusion(ObservationRuleScope::url, "https://");
    run();
    const auto rules = rulesOnDisk();
    ASSERT_EQ(rules.size(), 2u);
    EXPECT_EQ(rules[0].scope, ObservationRuleScope::application);
    EXPECT_EQ(rules[0].bundleIdentifier, "org.example.Chat");
    EXPECT_EQ(rules[1].scope, ObservationRuleScope::url);
    EXPECT_EQ(rules[1].urlDomain, "org.example.chat");
    EXPECT_EQ(userRules(model->observationSettings()), rules);
    EXPECT_FALSE(model->errorMessage());
}

TEST_F(PrivacyFixture, QuickChangesBuildOnEachOtherAndAllLandOnDisk) {
    buildReady();
    // Three changes before any save has run: each starts from the one before.
    model->addExclusion(ObservationRuleScope::url, "a.example");
    model->addExclusion(ObservationRuleScope::url, "b.example");
    model->setCaptureTypedText(true);
    EXPECT_EQ(userRules(model->observationSettings()).size(), 2u);
    EXPECT_TRUE(model->captureTypedText());
    run();
    const ObservationSettings onDisk = observationStore->load();
    const auto rules = userRules(onDisk);
    ASSERT_EQ(rules.size(), 2u);
    EXPECT_EQ(rules[0].urlDomain, "a.example");
    EXPECT_EQ(rules[1].urlDomain, "b.example");
    EXPECT_TRUE(onDisk.captureTypedText);
    EXPECT_EQ(model->observationSettings(), onDisk);

    // Removal, then an unknown id: both saved, the unknown one unchanged.
    model->removeObservationRule(rules[0].id);
    run();
    EXPECT_EQ(rulesOnDisk(), (std::vector<ObservationRule>{rules[1]}));
    const size_t saves = capture.saved.size();
    model->removeObservationRule(Uuid::random());
    run();
    EXPECT_EQ(capture.saved.size(), saves + 1);
    EXPECT_EQ(rulesOnDisk(), (std::vector<ObservationRule>{rules[1]}));
}

TEST_F(PrivacyFixture, AFailedSaveShowsTheSettingsInEffectAndItsError) {
    buildReady();
    model->addExclusion(ObservationRuleScope::application, "org.example.Kept");
    run();
    const ObservationSettings before = model->observationSettings();
    capture.saveError = "设置文件无法写入";
    model->addExclusion(ObservationRuleScope::url, "lost.example");
    model->setCaptureTypedText(true);
    EXPECT_EQ(userRules(model->observationSettings()).size(), 2u);  // shown at once
    run();
    EXPECT_EQ(model->observationSettings(), before);
    EXPECT_FALSE(model->captureTypedText());
    EXPECT_EQ(model->errorMessage(), "设置文件无法写入");
    EXPECT_EQ(rulesOnDisk().size(), 1u);

    // The next change starts from what is in effect, not from the failed one.
    capture.saveError.reset();
    model->addExclusion(ObservationRuleScope::url, "next.example");
    run();
    const auto rules = rulesOnDisk();
    ASSERT_EQ(rules.size(), 2u);
    EXPECT_EQ(rules[1].urlDomain, "next.example");
}

// The rules could not be read at start (the capture coordinator then records
// nothing): the model says so in Chinese on the capture page, in the status
// and the banner, until saved rules or the default ones mend it.
TEST_F(PrivacyFixture, UnreadableRulesAreToldUntilRulesAreSaved) {
    const std::vector<std::pair<const char*, std::function<void(AppModel&)>>> mends = {
        {"a rule added", [](AppModel& m) { m.addExclusion(ObservationRuleScope::url, "bank.example"); }},
        {"the typed-text switch", [](AppModel& m) { m.setCaptureTypedText(false); }},
        {"the default rules chosen", [](AppModel& m) { m.restoreDefaultObservationSettings(); }},
    };
    for (const auto& [name, mend] : mends) {
        SCOPED_TRACE(name);
        reset();
        capture.current = CaptureState::stopped;
        capture.rulesKnown = false;
        buildReady();
        // The store's own text, as the error callback reports the failed load.
        capture.onError("malformed JSON: parse error at line 1, column 1");
        run();
        EXPECT_TRUE(model->privacyRulesUnreadable());
        EXPECT_EQ(model->statusLabel(), "隐私规则待恢复");
        EXPECT_EQ(model->runtimeDetail(), RuntimeStatusText::kPrivacyRulesUnreadableDetail);
        EXPECT_EQ(model->errorMessage(), RuntimeStatusText::kPrivacyRulesUnreadableDetail);
        CapturePageContent page = capturePageContent(capturePageInput(*model));
        EXPECT_TRUE(page.showsPrivacyRulesNotice);
        EXPECT_EQ(page.captureLabel, "Ambrel隐私规则待恢复");
        EXPECT_EQ(capture.current, CaptureState::stopped) << "not started without the user's rules";

        mend(*model);
        run();
        EXPECT_EQ(capture.current, CaptureState::running) << "resumed with the saved rules";
        EXPECT_FALSE(model->privacyRulesUnreadable());
        EXPECT_NE(model->statusLabel(), "隐私规则待恢复");
        EXPECT_EQ(model->errorMessage(), std::nullopt);
        page = capturePageContent(capturePageInput(*model));
        EXPECT_FALSE(page.showsPrivacyRulesNotice);
    }
    EXPECT_EQ(capture.saved.back(), ObservationSettings::safeDefault());
    EXPECT_EQ(observationStore->load(), ObservationSettings::safeDefault());
}

// A save that fails mends nothing: the rules stay unknown and the notice stays.
TEST_F(PrivacyFixture, AFailedSaveLeavesTheRulesUnknown) {
    capture.rulesKnown = false;
    buildReady();
    capture.saveError = "设置文件无法写入";
    model->restoreDefaultObservationSettings();
    run();
    EXPECT_TRUE(model->privacyRulesUnreadable());
    EXPECT_TRUE(capturePageContent(capturePageInput(*model)).showsPrivacyRulesNotice);
    EXPECT_EQ(model->statusLabel(), "隐私规则待恢复");
    // Switching the runtime off and on again does not start capture either.
    model->setRuntimeEnabled(false);
    model->setRuntimeEnabled(true);
    run();
    EXPECT_EQ(capture.current, CaptureState::stopped);
}

TEST_F(PrivacyFixture, RuleChangesWaitOutAQuitButTheTypedTextSwitchIsSaved) {
    buildReady();
    bool quit = false;
    model->prepareForTermination([&](bool ok) { quit = ok; });
    model->addExclusion(ObservationRuleScope::url, "ignored.example");
    model->setCaptureTypedText(true);
    run();
    EXPECT_TRUE(quit);
    EXPECT_TRUE(rulesOnDisk().empty());
    EXPECT_TRUE(observationStore->load().captureTypedText);
}

TEST_F(PrivacyFixture, ClearingHistoryRestartsCaptureOnlyWhenItWasRunning) {
    struct Case {
        std::string name;
        CaptureState before;
        std::optional<std::string> failure;
        bool restarted;
    };
    const Case cases[] = {
        {"running", CaptureState::running, std::nullopt, true},
        {"paused", CaptureState::paused, std::nullopt, false},
        {"stopped", CaptureState::stopped, std::nullopt, false},
        {"running, failed", CaptureState::running, "磁盘不可写", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        reset();
        capture.clearError = c.failure;
        buildReady();
        capture.current = c.before;
        model->showErrorMessage("earlier");
        journal.clear();
        bool done = false;
        model->clearHistory([&] { done = true; });
        EXPECT_EQ(model->state(), CaptureState::stopped);
        run();
        EXPECT_TRUE(done);
        Journal expected = {"capture.stop", "capture.clearAllHistory"};
        if (c.restarted) expected.push_back("capture.start");
        EXPECT_EQ(journal, expected);
        EXPECT_EQ(model->state(), c.restarted ? CaptureState::running : CaptureState::stopped);
        if (c.failure) {
            EXPECT_EQ(model->errorMessage(), *c.failure);
        } else if (c.restarted) {
            EXPECT_FALSE(model->errorMessage());
        }
        // Memories stay.
        EXPECT_EQ(std::count(journal.begin(), journal.end(), "memory.clearAll"), 0);
    }
}

TEST_F(PrivacyFixture, ClearingMemoriesEmptiesTheListDropsTheAnswerAndTheMarks) {
    AgentBindingSettings settings = readySettings();
    settings.lastAutomaticSummaryAt = at(kNow - 60);
    settings.lastCompletedTenMinuteWindowEnd = at(kDay + 10 * 3600);
    settings.lastCompletedSixHourWindowEnd = at(kDay + 6 * 3600);
    memory.stored = {MemoryPreview(MemoryResource([&] {
        MemoryResource::Fields f;
        f.id = Uuid::random();
        f.windowStartedAt = at(kDay + 9 * 3600);
        f.windowEndedAt = at(kDay + 9 * 3600 + 600);
        f.title = "kept";
        f.markdown = "body";
        return f;
    }()))};
    memory.answerer = [](const std::string& q) {
        HistoryAnswer a;
        a.question = q;
        a.markdown = "answer";
        return a;
    };
    // The automatic pass would move the marks again; none is due here.
    buildReady(settings);
    model->memory()->askHistory("what?", [] {});
    run();
    ASSERT_TRUE(model->memory()->historyAnswer());
    ASSERT_EQ(model->memory()->memories().size(), 1u);

    // A failed deletion changes nothing.
    memory.clearError = std::make_exception_ptr(std::runtime_error("记忆目录无法删除"));
    model->memory()->clearMemories([] {});
    run();
    EXPECT_EQ(model->errorMessage(), "记忆目录无法删除");
    EXPECT_EQ(model->memory()->memories().size(), 1u);
    EXPECT_TRUE(model->memory()->historyAnswer());
    EXPECT_TRUE(store.load().lastCompletedTenMinuteWindowEnd);

    memory.clearError = nullptr;
    // A save chained earlier with the old marks must not bring them back.
    model->agents().persistAgentSettings();
    model->memory()->clearMemories([] {});
    run();
    EXPECT_TRUE(model->memory()->memories().empty());
    EXPECT_FALSE(model->memory()->historyAnswer());
    const AgentBindingSettings onDisk = store.load();
    EXPECT_FALSE(onDisk.lastAutomaticSummaryAt);
    EXPECT_FALSE(onDisk.lastCompletedTenMinuteWindowEnd);
    EXPECT_FALSE(onDisk.lastCompletedSixHourWindowEnd);
    EXPECT_EQ(onDisk.selectedAgentID, "a");
    EXPECT_FALSE(model->agents().agentSettings().lastCompletedTenMinuteWindowEnd);
}

TEST_F(PrivacyFixture, TheMemoryFolderIsCreatedPrivateOrItsFailureShown) {
    memory.folder = dir / "data" / "memories";
    buildReady();
    const auto folder = model->prepareMemoriesFolder();
    ASSERT_EQ(folder, memory.folder);
    struct stat info {};
    ASSERT_EQ(::stat(folder->c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    writeFileAtomically(dir / "plain-file", "x");
    memory.folder = dir / "plain-file" / "memories";
    EXPECT_FALSE(model->prepareMemoriesFolder());
    EXPECT_TRUE(model->errorMessage());
}
