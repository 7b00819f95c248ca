#pragma once

// Whether a desktop context may be observed, and whether recorded events and
// stored memories may serve as memory evidence.

#include <concepts>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "QuenbyCore/events/HistoryEvent.h"
#include "QuenbyCore/events/ObservationSettings.h"
#include "QuenbyCore/foundation/Json.h"

namespace quenby {

enum class ObservationSuppressionReason {
    privateBrowsing,
    secureInput,
    systemSession,
    applicationPolicy,
    urlPolicy,
};

QUENBY_JSON_ENUM(ObservationSuppressionReason,
                 {
                     {ObservationSuppressionReason::privateBrowsing, "private_browsing"},
                     {ObservationSuppressionReason::secureInput, "secure_input"},
                     {ObservationSuppressionReason::systemSession, "system_session"},
                     {ObservationSuppressionReason::applicationPolicy, "application_policy"},
                     {ObservationSuppressionReason::urlPolicy, "url_policy"},
                 })

// Observe, or suppress with one reason.
class ObservationDecision {
public:
    static ObservationDecision observe() { return ObservationDecision(std::nullopt); }
    static ObservationDecision suppress(ObservationSuppressionReason reason) { return ObservationDecision(reason); }

    bool isObserve() const { return !reason_; }
    // The reason of a suppression; nullopt for observe.
    std::optional<ObservationSuppressionReason> suppressionReason() const { return reason_; }

    friend bool operator==(const ObservationDecision&, const ObservationDecision&) = default;

private:
    explicit ObservationDecision(std::optional<ObservationSuppressionReason> reason) : reason_(reason) {}
    std::optional<ObservationSuppressionReason> reason_;
};

// "observe" or "suppress(<raw reason>)", for logs and test output.
std::string describe(const ObservationDecision& decision);

// System-session applications (login window, lock screens, greeters): never
// observed and never evidence. Stateless; thread-safe.
struct SystemSessionObservationPolicy {
    // Lower-case entries; built once on first use.
    static const std::unordered_set<std::string>& suppressedBundleIdentifiers();
    // False without an identifier; otherwise whether its lower-cased form is listed.
    static bool shouldSuppress(const std::optional<std::string>& bundleIdentifier);
};

// Recognises a private browser window by its application and title. Stateless; thread-safe.
struct PrivateBrowsingDetector {
    // Compared exactly as written (case-sensitive).
    static const std::unordered_set<std::string>& browserBundleIdentifiers();
    // Lower-case markers, tried in order against the lower-cased title.
    static const std::vector<std::string>& privateTitleMarkers();
    // False when either argument is absent or the identifier is not a browser;
    // otherwise whether the lower-cased title contains a marker.
    static bool isPrivateBrowsing(const std::optional<std::string>& bundleIdentifier,
                                  const std::optional<std::string>& windowTitle);
};

// Which events and memories may serve as memory evidence. Stateless; thread-safe.
struct MemoryEvidencePolicy {
    // True unless the event's application bundle identifier is a system-session one.
    static bool shouldInclude(const HistoryEvent& event);
    // The included events, in their given order.
    static std::vector<HistoryEvent> eligibleEvents(const std::vector<HistoryEvent>& events);
    // A memory's `applications` list: true when empty or when any entry is not a
    // system-session identifier.
    static bool shouldIncludeMemoryApplications(const std::vector<std::string>& applications);
    // Any memory-like record with an `applications` list of strings (stored memory, preview).
    template <class Memory>
    requires requires(const Memory& m) {
        { m.applications } -> std::convertible_to<const std::vector<std::string>&>;
    }
    static bool shouldInclude(const Memory& memory) { return shouldIncludeMemoryApplications(memory.applications); }
};

// The live observation settings behind a lock, and the decision for a context.
// Thread-safe: reads and updates hold the lock only to copy or replace the
// settings; a decision uses either the old or the new settings as a whole.
class ObservationPolicyEngine {
public:
    explicit ObservationPolicyEngine(ObservationSettings settings);

    ObservationPolicyEngine(const ObservationPolicyEngine&) = delete;
    ObservationPolicyEngine& operator=(const ObservationPolicyEngine&) = delete;

    // A copy of the current settings.
    ObservationSettings settings() const;
    // Replaces the current settings.
    void update(ObservationSettings settings);

    // The full decision for a captured context, in fixed order: secure input,
    // system session, private browsing, application rules, web-domain rules.
    ObservationDecision decision(const std::optional<std::string>& bundleIdentifier,
                                 const std::optional<std::string>& url, const std::optional<std::string>& windowTitle,
                                 bool secureInput) const;
    // The application part alone: system session, then application rules.
    ObservationDecision applicationDecision(const std::optional<std::string>& bundleIdentifier) const;

    // The lower-cased host of a URL with a scheme; nullopt for empty text, text
    // that does not parse or has no host.
    static std::optional<std::string> domain(const std::optional<std::string>& url);

private:
    static bool isApplicationAllowed(const std::optional<std::string>& bundleIdentifier,
                                     const ObservationSettings& settings);
    static bool isURLAllowed(const std::string& domain, const ObservationSettings& settings);

    mutable std::mutex lock_;
    ObservationSettings storedSettings_;
};

}  // namespace quenby
