#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "QuenbyCore/events/ObservationPolicy.h"

namespace quenby {
namespace {

using Reason = ObservationSuppressionReason;
using Opt = std::optional<std::string>;

ObservationRule appRule(const std::string& bundle, ObservationBehavior behavior) {
    return ObservationRule{Uuid::random(), ObservationRuleScope::application, behavior, bundle, std::nullopt};
}
ObservationRule urlRule(const std::string& domain, ObservationBehavior behavior) {
    return ObservationRule{Uuid::random(), ObservationRuleScope::url, behavior, std::nullopt, domain};
}
ObservationSettings settingsWith(std::vector<ObservationRule> rules,
                                 ObservationBehavior app = ObservationBehavior::observe,
                                 ObservationBehavior url = ObservationBehavior::observe) {
    return ObservationSettings{app, url, true, std::move(rules)};
}

const auto kObserve = ObservationDecision::observe();
ObservationDecision suppress(Reason r) {
    return ObservationDecision::suppress(r);
}

struct DecisionCase {
    const char* name;
    ObservationSettings settings;
    Opt bundle;
    Opt url;
    Opt title;
    bool secureInput;
    ObservationDecision expected;
};

TEST(ObservationPolicyEngineTest, Decisions) {
    using B = ObservationBehavior;
    const auto none = settingsWith({});
    const auto excludeSite = settingsWith({urlRule("Example.COM", B::doNotObserve)});
    const std::vector<DecisionCase> cases = {
        {"plain app observed", none, "com.example.editor", {}, "Doc", false, kObserve},
        {"no application at all", none, {}, {}, {}, false, kObserve},
        {"secure input", none, "com.example.editor", {}, {}, true, suppress(Reason::secureInput)},
        {"secure input wins over login window",
         none,
         "com.apple.loginwindow",
         {},
         {},
         true,
         suppress(Reason::secureInput)},
        {"login window", none, "com.apple.loginwindow", {}, {}, false, suppress(Reason::systemSession)},
        {"login window in upper case", none, "COM.APPLE.LOGINWINDOW", {}, {}, false, suppress(Reason::systemSession)},
        {"login window wins over user admission",
         settingsWith({appRule("com.apple.loginwindow", B::observe)}),
         "com.apple.loginwindow",
         {},
         {},
         false,
         suppress(Reason::systemSession)},
        {"Linux lock screen", none, "org.gnome.ScreenSaver", {}, {}, false, suppress(Reason::systemSession)},
        {"Linux greeter", none, "lightdm-gtk-greeter", {}, {}, false, suppress(Reason::systemSession)},
        {"safari private window any case",
         none,
         "com.apple.Safari",
         {},
         "Inbox — PRIVATE browsing",
         false,
         suppress(Reason::privateBrowsing)},
        {"browser id in other case is not a browser",
         none,
         "com.apple.safari",
         {},
         "Private Browsing",
         false,
         kObserve},
        {"browser id in other case goes on to the rules",
         settingsWith({appRule("com.apple.safari", B::doNotObserve)}),
         "com.apple.safari",
         {},
         "Private Browsing",
         false,
         suppress(Reason::applicationPolicy)},
        {"browser without title", none, "com.apple.Safari", {}, {}, false, kObserve},
        {"ordinary browser window", none, "com.google.Chrome", "https://example.org/", "Example - Google Chrome", false,
         kObserve},
        {"chinese marker",
         none,
         "com.google.Chrome",
         {},
         "新标签页 - 无痕模式",
         false,
         suppress(Reason::privateBrowsing)},
        {"private marker in a non-browser", none, "com.example.editor", {}, "notes on incognito mode", false, kObserve},
        {"private browsing wins over user admission",
         settingsWith({appRule("com.apple.Safari", B::observe)}),
         "com.apple.Safari",
         {},
         "Private Window",
         false,
         suppress(Reason::privateBrowsing)},
        {"login window is not the browser check",
         none,
         "com.apple.loginwindow",
         {},
         "Private Browsing",
         false,
         suppress(Reason::systemSession)},
        {"excluded application",
         settingsWith({appRule("com.example.chat", B::doNotObserve)}),
         "com.example.chat",
         "https://allowed.example.org/",
         {},
         false,
         suppress(Reason::applicationPolicy)},
        {"application rule is case-sensitive",
         settingsWith({appRule("com.example.chat", B::doNotObserve)}),
         "com.example.Chat",
         {},
         {},
         false,
         kObserve},
        {"exclusion wins, exclusion first",
         settingsWith({appRule("com.example.chat", B::doNotObserve), appRule("com.example.chat", B::observe)}),
         "com.example.chat",
         {},
         {},
         false,
         suppress(Reason::applicationPolicy)},
        {"exclusion wins, admission first",
         settingsWith({appRule("com.example.chat", B::observe), appRule("com.example.chat", B::doNotObserve)}),
         "com.example.chat",
         {},
         {},
         false,
         suppress(Reason::applicationPolicy)},
        {"default exclude, admitted application",
         settingsWith({appRule("com.example.editor", B::observe)}, B::doNotObserve),
         "com.example.editor",
         {},
         {},
         false,
         kObserve},
        {"default exclude, other application",
         settingsWith({appRule("com.example.editor", B::observe)}, B::doNotObserve),
         "com.example.other",
         {},
         {},
         false,
         suppress(Reason::applicationPolicy)},
        {"default exclude, no bundle identifier",
         settingsWith({}, B::doNotObserve),
         {},
         {},
         {},
         false,
         suppress(Reason::applicationPolicy)},
        {"application rule without identifier never matches",
         settingsWith({ObservationRule{Uuid::random(), ObservationRuleScope::application, B::doNotObserve, {}, {}}}),
         "com.example.editor",
         {},
         {},
         false,
         kObserve},
        {"url rule matches domain",
         excludeSite,
         "org.mozilla.firefox",
         "https://example.com/a/b",
         {},
         false,
         suppress(Reason::urlPolicy)},
        {"url rule matches sub-domain",
         excludeSite,
         "firefox",
         "https://mail.EXAMPLE.com:8443/x",
         {},
         false,
         suppress(Reason::urlPolicy)},
        {"url rule skips look-alike domain", excludeSite, "firefox", "https://notexample.com/", {}, false, kObserve},
        {"url without scheme is not checked", excludeSite, "firefox", "example.com/page", {}, false, kObserve},
        {"empty url is not checked", excludeSite, "firefox", "", {}, false, kObserve},
        {"www label stays part of the domain",
         settingsWith({urlRule("www.example.com", B::doNotObserve)}),
         "firefox",
         "https://example.com/",
         {},
         false,
         kObserve},
        {"url rule with user info and port",
         excludeSite,
         "firefox",
         "https://user:pw@example.com:80/",
         {},
         false,
         suppress(Reason::urlPolicy)},
        {"url exclusion wins over admission",
         settingsWith({urlRule("example.com", B::observe), urlRule("example.com", B::doNotObserve)}),
         "firefox",
         "https://example.com/",
         {},
         false,
         suppress(Reason::urlPolicy)},
        {"default url exclude, admitted domain",
         settingsWith({urlRule("example.com", B::observe)}, B::observe, B::doNotObserve),
         "firefox",
         "https://docs.example.com/",
         {},
         false,
         kObserve},
        {"default url exclude, other domain",
         settingsWith({}, B::observe, B::doNotObserve),
         "firefox",
         "https://other.org/",
         {},
         false,
         suppress(Reason::urlPolicy)},
        {"default url exclude, no url",
         settingsWith({}, B::observe, B::doNotObserve),
         "firefox",
         {},
         {},
         false,
         kObserve},
        {"url rule without domain never matches",
         settingsWith({ObservationRule{Uuid::random(), ObservationRuleScope::url, B::doNotObserve, {}, {}}}),
         "firefox",
         "https://example.com/",
         {},
         false,
         kObserve},
        {"safe default excludes this application",
         ObservationSettings::safeDefault(),
         "com.quenby.app",
         {},
         {},
         false,
         suppress(Reason::applicationPolicy)},
        {"safe default observes others",
         ObservationSettings::safeDefault(),
         "com.example.editor",
         "https://example.com/",
         {},
         false,
         kObserve},
    };
    for (const auto& c : cases) {
        ObservationPolicyEngine engine(c.settings);
        const auto got = engine.decision(c.bundle, c.url, c.title, c.secureInput);
        EXPECT_TRUE(got == c.expected) << c.name << ": got " << describe(got) << ", want " << describe(c.expected);
    }
}

TEST(ObservationPolicyEngineTest, LinuxBrowsersPrivateWindows) {
    ObservationPolicyEngine engine(settingsWith({}));
    struct Case {
        std::string bundle;
        std::string title;
    };
    const std::vector<Case> cases = {
        {"firefox", "Mozilla Firefox Private Browsing"},
        {"firefox-esr", "New Tab — Mozilla Firefox Private Browsing"},
        {"org.mozilla.firefox", "Example — Mozilla Firefox Private Browsing"},
        {"chromium", "New Incognito Tab - Chromium"},
        {"org.chromium.Chromium", "Example - Chromium (Incognito)"},
        {"chromium-browser", "New Incognito Tab - Chromium"},
        {"google-chrome", "New Incognito Tab - Google Chrome"},
        {"com.google.Chrome", "Example - Google Chrome (Incognito)"},
        {"brave-browser", "New Private Window - Brave"},
        {"com.brave.Browser", "Example - Brave (Incognito)"},
        {"microsoft-edge", "New InPrivate tab - [InPrivate] - Microsoft Edge"},
        {"vivaldi-stable", "Private Window - Vivaldi"},
        {"firefox_firefox", "Example — Mozilla Firefox Private Browsing"},
        {"chromium_chromium", "New Incognito Tab - Chromium"},
        {"brave_brave", "New Private Window - Brave"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(engine.decision(c.bundle, std::nullopt, c.title, false), suppress(Reason::privateBrowsing))
            << c.bundle;
        EXPECT_EQ(engine.decision(c.bundle, std::nullopt, "Example - Browser", false), kObserve) << c.bundle;
    }
}

// Browsers report paths and queries with characters a strict URL parser
// refuses; a rule for the host must hold for every one of them.
TEST(ObservationPolicyEngineTest, ExcludedHostHoldsWhateverThePathOrQueryHolds) {
    using B = ObservationBehavior;
    ObservationPolicyEngine engine(settingsWith({urlRule("example.com", B::doNotObserve)}));
    const std::vector<std::string> addresses = {
        "https://example.com/a|b",
        "https://example.com/search?q=x^y",
        "https://example.com/{id}/edit",
        "https://example.com/path}?a={b}",
        "https://example.com/two words here",
        "https://example.com/?q=two words",
        "https://example.com/%E4%B8%AD%E6%96%87?q=%7C%5E",
        "https://example.com/100%/done?p=50%",
        "https://example.com#frag|ment^{}",
        "https://docs.example.com:8443/a b|c?d=^{e}#f",
        "https://user:pa ss@example.com/x",
        "https://example.com?q=\"quoted\"<tag>`tick`\\",
        "https://ex%61mple.com/|",
    };
    for (const auto& address : addresses)
        EXPECT_EQ(engine.decision("firefox", address, "Example", false), suppress(Reason::urlPolicy)) << address;
}

// A rule holds an international host in its Unicode form; a browser may show
// the page's address in either form.
TEST(ObservationPolicyEngineTest, InternationalHostsMatchInBothForms) {
    using B = ObservationBehavior;
    for (const std::string rule : {"例子.中国", "xn--fsqu00a.xn--fiqs8s"}) {
        ObservationPolicyEngine engine(settingsWith({urlRule(rule, B::doNotObserve)}));
        for (const std::string address :
             {"https://例子.中国/a", "https://xn--fsqu00a.xn--fiqs8s/a", "https://docs.xn--fsqu00a.xn--fiqs8s/"})
            EXPECT_EQ(engine.decision("firefox", address, "Example", false), suppress(Reason::urlPolicy))
                << rule << " " << address;
        EXPECT_EQ(engine.decision("firefox", "https://例子2.中国/", "Example", false), kObserve) << rule;
    }
}

TEST(ObservationPolicyEngineTest, ApplicationDecisionIgnoresWindowAndURL) {
    using B = ObservationBehavior;
    ObservationPolicyEngine engine(
        settingsWith({appRule("com.example.chat", B::doNotObserve), urlRule("example.com", B::doNotObserve)}));
    EXPECT_EQ(engine.applicationDecision("com.apple.loginwindow"), suppress(Reason::systemSession));
    EXPECT_EQ(engine.applicationDecision("swaylock"), suppress(Reason::systemSession));
    EXPECT_EQ(engine.applicationDecision("com.example.chat"), suppress(Reason::applicationPolicy));
    EXPECT_EQ(engine.applicationDecision("com.apple.Safari"), kObserve);
    EXPECT_EQ(engine.applicationDecision(std::nullopt), kObserve);
}

TEST(ObservationPolicyEngineTest, UpdateReplacesSettingsAsAWhole) {
    using B = ObservationBehavior;
    ObservationPolicyEngine engine(ObservationSettings::safeDefault());
    EXPECT_EQ(engine.settings(), ObservationSettings::safeDefault());
    const auto next = settingsWith({appRule("com.example.chat", B::doNotObserve)}, B::observe, B::doNotObserve);
    engine.update(next);
    EXPECT_EQ(engine.settings(), next);
    EXPECT_EQ(engine.applicationDecision("com.example.chat"), suppress(Reason::applicationPolicy));
    EXPECT_EQ(engine.applicationDecision("com.quenby.app"), kObserve);
}

TEST(ObservationPolicyEngineTest, ConcurrentUpdatesAndDecisionsSeeWholeSettings) {
    using B = ObservationBehavior;
    // Both settings agree on the pair (application, url) outcome only when read whole.
    const auto a = settingsWith({appRule("com.example.chat", B::doNotObserve)});
    const auto b = settingsWith({urlRule("example.com", B::doNotObserve)});
    ObservationPolicyEngine engine(a);
    std::thread writer([&] {
        for (int i = 0; i < 2000; ++i) engine.update(i % 2 ? a : b);
    });
    for (int i = 0; i < 2000; ++i) {
        const auto d = engine.decision("com.example.chat", "https://example.com/", std::nullopt, false);
        EXPECT_NE(d, kObserve);
    }
    writer.join();
}

TEST(ObservationPolicyEngineTest, Domain) {
    struct Case {
        Opt url;
        Opt domain;
    };
    const std::vector<Case> cases = {
        {std::nullopt, std::nullopt},
        {"", std::nullopt},
        {"example.com", std::nullopt},
        {"example.com/path", std::nullopt},
        {"https://", std::nullopt},
        {"file:///home/user/a.txt", std::nullopt},
        {"mailto:someone@example.com", std::nullopt},
        {"https://exa mple.com/", std::nullopt},
        {"HTTPS://WWW.Example.COM:443/a?b#c", "www.example.com"},
        {"https://user@host.example.org", "host.example.org"},
        {"http://[::1]:8080/", "::1"},
        {"http://localhost:3000", "localhost"},
        {"https://example.com?q=a/b", "example.com"},
        {"https://example.com/a|b^c{d}e", "example.com"},
        {"https://exa%6Dple.com/", "example.com"},
        {"https://exa%6ple.com/", std::nullopt},
        {"https://exa|mple.com/", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(ObservationPolicyEngine::domain(c.url), c.domain) << c.url.value_or("<none>");
}

TEST(ObservationSuppressionReasonTest, RawValues) {
    EXPECT_EQ(encodeJSON(std::vector<Reason>{Reason::privateBrowsing, Reason::secureInput, Reason::systemSession,
                                             Reason::applicationPolicy, Reason::urlPolicy}),
              R"(["private_browsing","secure_input","system_session","application_policy","url_policy"])");
    EXPECT_THROW(decodeJSON<Reason>(R"("private")"), DecodingError);
    EXPECT_EQ(suppress(Reason::urlPolicy), suppress(Reason::urlPolicy));
    EXPECT_NE(suppress(Reason::urlPolicy), suppress(Reason::applicationPolicy));
    EXPECT_NE(kObserve, suppress(Reason::urlPolicy));
}

HistoryEvent eventFrom(Opt bundle, bool withApplication = true) {
    std::optional<ApplicationContext> app;
    if (withApplication) app = ApplicationContext{"App", std::nullopt, std::move(bundle), false};
    return HistoryEvent(Uuid::random(), Timestamp::fromWholeUnixSeconds(1'700'000'000), HistoryEventKind::mouseClick,
                        app, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt);
}

TEST(MemoryEvidencePolicyTest, Events) {
    EXPECT_TRUE(MemoryEvidencePolicy::shouldInclude(eventFrom(std::nullopt, false)));
    EXPECT_TRUE(MemoryEvidencePolicy::shouldInclude(eventFrom(std::nullopt)));
    EXPECT_TRUE(MemoryEvidencePolicy::shouldInclude(eventFrom("com.example.editor")));
    EXPECT_FALSE(MemoryEvidencePolicy::shouldInclude(eventFrom("com.apple.loginwindow")));
    EXPECT_FALSE(MemoryEvidencePolicy::shouldInclude(eventFrom("Com.Apple.LoginWindow")));
    EXPECT_FALSE(MemoryEvidencePolicy::shouldInclude(eventFrom("gdm-greeter")));

    const auto first = eventFrom("com.example.editor");
    const auto login = eventFrom("com.apple.loginwindow");
    const auto third = eventFrom(std::nullopt, false);
    EXPECT_EQ(MemoryEvidencePolicy::eligibleEvents({first, login, third}), (std::vector<HistoryEvent>{first, third}));
    EXPECT_EQ(MemoryEvidencePolicy::eligibleEvents({third, first, first}),
              (std::vector<HistoryEvent>{third, first, first}));
}

struct FakeMemory {
    std::vector<std::string> applications;
};

TEST(MemoryEvidencePolicyTest, Memories) {
    using V = std::vector<std::string>;
    EXPECT_TRUE(MemoryEvidencePolicy::shouldInclude(FakeMemory{V{}}));
    EXPECT_FALSE(MemoryEvidencePolicy::shouldInclude(FakeMemory{V{"com.apple.loginwindow"}}));
    EXPECT_FALSE(MemoryEvidencePolicy::shouldInclude(FakeMemory{V{"COM.APPLE.LOGINWINDOW", "lightdm"}}));
    EXPECT_TRUE(MemoryEvidencePolicy::shouldInclude(FakeMemory{V{"com.apple.loginwindow", "Mail"}}));
    EXPECT_TRUE(MemoryEvidencePolicy::shouldIncludeMemoryApplications(V{"Terminal"}));
}

}  // namespace
}  // namespace quenby
