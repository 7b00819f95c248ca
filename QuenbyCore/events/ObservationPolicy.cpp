#include "QuenbyCore/events/ObservationPolicy.h"

#include <algorithm>
#include <utility>

#include "QuenbyCore/foundation/UnicodeText.h"

namespace quenby {

namespace {

bool endsWith(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

bool isSchemeCharacter(char c, bool first) {
    const bool alpha = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (first) return alpha;
    return alpha || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

// Characters no host may hold (space, controls and URL delimiters). Only the
// host is checked: browsers report paths and queries with these unescaped, and a
// rule must still match such an address by its host.
bool isForbiddenHostCharacter(unsigned char c) {
    if (c <= 0x20 || c == 0x7F) return true;
    switch (c) {
        case '"':
        case '<':
        case '>':
        case '\\':
        case '^':
        case '`':
        case '{':
        case '|':
        case '}':
        case '/':
        case '?':
        case '#':
        case '@':
            return true;
        default:
            return false;
    }
}

// Percent escapes decoded, as browsers do for hosts; nullopt for a broken escape.
std::optional<std::string> percentDecoded(std::string_view text) {
    auto hexValue = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        if (i + 2 >= text.size()) return std::nullopt;
        const int high = hexValue(text[i + 1]);
        const int low = hexValue(text[i + 2]);
        if (high < 0 || low < 0) return std::nullopt;
        out += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return out;
}

// The host of "scheme://[userinfo@]host[:port][/path][?query][#fragment]", as
// written; nullopt when the text is not such a URL or the host is empty or
// malformed. The authority ends at the first "/", "?" or "#".
std::optional<std::string> hostOf(std::string_view url) {
    const auto colon = url.find(':');
    if (colon == std::string_view::npos || colon == 0) return std::nullopt;
    for (size_t i = 0; i < colon; ++i)
        if (!isSchemeCharacter(url[i], i == 0)) return std::nullopt;
    std::string_view rest = url.substr(colon + 1);
    if (rest.substr(0, 2) != "//") return std::nullopt;
    rest.remove_prefix(2);
    std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
    if (const auto at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
    std::string_view host;
    if (!authority.empty() && authority.front() == '[') {
        const auto close = authority.find(']');
        if (close == std::string_view::npos) return std::nullopt;
        host = authority.substr(1, close - 1);
        std::string_view after = authority.substr(close + 1);
        if (!after.empty() && after.front() != ':') return std::nullopt;
    } else {
        host = authority.substr(0, authority.find(':'));
    }
    auto decoded = percentDecoded(host);
    if (!decoded || decoded->empty()) return std::nullopt;
    if (std::any_of(decoded->begin(), decoded->end(),
                    [](char c) { return isForbiddenHostCharacter(static_cast<unsigned char>(c)); }))
        return std::nullopt;
    return decoded;
}

}  // namespace

std::string describe(const ObservationDecision& decision) {
    if (auto reason = decision.suppressionReason()) return std::string("suppress(") + rawValue(*reason) + ")";
    return "observe";
}

// ---- SystemSessionObservationPolicy ----

const std::unordered_set<std::string>& SystemSessionObservationPolicy::suppressedBundleIdentifiers() {
    static const std::unordered_set<std::string> identifiers = {
        "com.apple.loginwindow",
        // Linux display-manager greeters and screen lockers (desktop-file ids and
        // window classes, lower case).
        "gdm",
        "gdm-greeter",
        "lightdm",
        "lightdm-gtk-greeter",
        "slick-greeter",
        "unity-greeter",
        "sddm-greeter",
        "kscreenlocker_greet",
        "org.gnome.screensaver",
        "gnome-screensaver",
        "xscreensaver",
        "xsecurelock",
        "i3lock",
        "swaylock",
        "light-locker",
        "xfce4-screensaver",
        "cinnamon-screensaver",
        "mate-screensaver",
    };
    return identifiers;
}

bool SystemSessionObservationPolicy::shouldSuppress(const std::optional<std::string>& bundleIdentifier) {
    if (!bundleIdentifier) return false;
    return suppressedBundleIdentifiers().contains(text::lowercased(*bundleIdentifier));
}

// ---- PrivateBrowsingDetector ----

const std::unordered_set<std::string>& PrivateBrowsingDetector::browserBundleIdentifiers() {
    static const std::unordered_set<std::string> identifiers = {
        "com.apple.Safari",
        "com.google.Chrome",
        "com.google.Chrome.canary",
        "com.microsoft.edgemac",
        "com.brave.Browser",
        "org.mozilla.firefox",
        "company.thebrowser.Browser",
        "com.duckduckgo.macos.browser",
        // Linux: desktop-file ids (distribution packages and Flatpak) and the
        // lower-cased window classes they fall back to.
        "firefox",
        "firefox-esr",
        "chromium",
        "chromium-browser",
        "org.chromium.Chromium",
        "google-chrome",
        "brave-browser",
        "microsoft-edge",
        "com.microsoft.Edge",
        "vivaldi-stable",
        "com.vivaldi.Vivaldi",
        // Snap desktop-file ids ("<snap>_<app>").
        "firefox_firefox",
        "chromium_chromium",
        "brave_brave",
        "vivaldi_vivaldi-stable",
        "opera_opera",
        "microsoft-edge_microsoft-edge",
        // Flatpak ids not shared with the list above.
        "io.github.ungoogled_software.ungoogled_chromium",
        "io.gitlab.librewolf-community",
        "com.opera.Opera",
    };
    return identifiers;
}

const std::vector<std::string>& PrivateBrowsingDetector::privateTitleMarkers() {
    static const std::vector<std::string> markers = {
        "private browsing",
        "private window",
        "incognito",
        "隐私浏览",
        "无痕",
        "隐身",
        // Edge names its private windows "InPrivate".
        "inprivate",
    };
    return markers;
}

bool PrivateBrowsingDetector::isPrivateBrowsing(const std::optional<std::string>& bundleIdentifier,
                                                const std::optional<std::string>& windowTitle) {
    if (!bundleIdentifier || !windowTitle) return false;
    if (!browserBundleIdentifiers().contains(*bundleIdentifier)) return false;
    const std::string title = text::lowercased(*windowTitle);
    for (const auto& marker : privateTitleMarkers())
        if (title.find(marker) != std::string::npos) return true;
    return false;
}

// ---- MemoryEvidencePolicy ----

bool MemoryEvidencePolicy::shouldInclude(const HistoryEvent& event) {
    if (!event.application || !event.application->bundleIdentifier) return true;
    return !SystemSessionObservationPolicy::shouldSuppress(event.application->bundleIdentifier);
}

std::vector<HistoryEvent> MemoryEvidencePolicy::eligibleEvents(const std::vector<HistoryEvent>& events) {
    std::vector<HistoryEvent> out;
    out.reserve(events.size());
    for (const auto& event : events)
        if (shouldInclude(event)) out.push_back(event);
    return out;
}

bool MemoryEvidencePolicy::shouldIncludeMemoryApplications(const std::vector<std::string>& applications) {
    if (applications.empty()) return true;
    return std::any_of(applications.begin(), applications.end(), [](const std::string& application) {
        return !SystemSessionObservationPolicy::shouldSuppress(application);
    });
}

// ---- ObservationPolicyEngine ----

ObservationPolicyEngine::ObservationPolicyEngine(ObservationSettings settings) : storedSettings_(std::move(settings)) {}

ObservationSettings ObservationPolicyEngine::settings() const {
    std::lock_guard guard(lock_);
    return storedSettings_;
}

void ObservationPolicyEngine::update(ObservationSettings settings) {
    std::lock_guard guard(lock_);
    storedSettings_ = std::move(settings);
}

ObservationDecision ObservationPolicyEngine::decision(const std::optional<std::string>& bundleIdentifier,
                                                      const std::optional<std::string>& url,
                                                      const std::optional<std::string>& windowTitle,
                                                      bool secureInput) const {
    const ObservationSettings current = settings();
    if (secureInput) return ObservationDecision::suppress(ObservationSuppressionReason::secureInput);
    if (bundleIdentifier) {
        if (SystemSessionObservationPolicy::shouldSuppress(bundleIdentifier))
            return ObservationDecision::suppress(ObservationSuppressionReason::systemSession);
        if (PrivateBrowsingDetector::isPrivateBrowsing(bundleIdentifier, windowTitle))
            return ObservationDecision::suppress(ObservationSuppressionReason::privateBrowsing);
    }
    if (!isApplicationAllowed(bundleIdentifier, current))
        return ObservationDecision::suppress(ObservationSuppressionReason::applicationPolicy);
    if (auto host = domain(url); host && !isURLAllowed(*host, current))
        return ObservationDecision::suppress(ObservationSuppressionReason::urlPolicy);
    return ObservationDecision::observe();
}

ObservationDecision ObservationPolicyEngine::applicationDecision(
    const std::optional<std::string>& bundleIdentifier) const {
    if (SystemSessionObservationPolicy::shouldSuppress(bundleIdentifier))
        return ObservationDecision::suppress(ObservationSuppressionReason::systemSession);
    if (isApplicationAllowed(bundleIdentifier, settings())) return ObservationDecision::observe();
    return ObservationDecision::suppress(ObservationSuppressionReason::applicationPolicy);
}

std::optional<std::string> ObservationPolicyEngine::domain(const std::optional<std::string>& url) {
    if (!url || url->empty()) return std::nullopt;
    auto host = hostOf(*url);
    if (!host) return std::nullopt;
    return text::lowercased(*host);
}

bool ObservationPolicyEngine::isApplicationAllowed(const std::optional<std::string>& bundleIdentifier,
                                                   const ObservationSettings& settings) {
    if (bundleIdentifier) {
        bool admitted = false;
        for (const auto& rule : settings.rules) {
            if (rule.scope != ObservationRuleScope::application || rule.bundleIdentifier != *bundleIdentifier) continue;
            // An exclusion wins over an admission whatever their order.
            if (rule.behavior == ObservationBehavior::doNotObserve) return false;
            admitted = true;
        }
        if (admitted) return true;
    }
    return settings.defaultApplicationBehavior == ObservationBehavior::observe;
}

bool ObservationPolicyEngine::isURLAllowed(const std::string& visited, const ObservationSettings& settings) {
    // A rule holds the Unicode form of an international host, a page may show
    // either form: both sides are compared in their ASCII form.
    const auto ascii = [](const std::string& host) { return text::hostToASCII(host).value_or(text::lowercased(host)); };
    const std::string domain = ascii(visited);
    bool admitted = false;
    for (const auto& rule : settings.rules) {
        if (rule.scope != ObservationRuleScope::url || !rule.urlDomain) continue;
        const std::string ruleDomain = ascii(*rule.urlDomain);
        // The rule's domain or any sub-domain of it, never a domain that merely ends with the same letters.
        const bool matches = domain == ruleDomain || endsWith(domain, "." + ruleDomain);
        if (!matches) continue;
        if (rule.behavior == ObservationBehavior::doNotObserve) return false;
        admitted = true;
    }
    if (admitted) return true;
    return settings.defaultURLBehavior == ObservationBehavior::observe;
}

}  // namespace quenby
