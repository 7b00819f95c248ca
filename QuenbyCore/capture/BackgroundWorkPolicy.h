#pragma once

// The gate every background model job passes before it starts and before
// each model request: the runtime switch at the job's revision, the desktop
// availability and the content authorisation.

#include <cstdint>
#include <exception>
#include <optional>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <string_view>

#include "QuenbyCore/foundation/Cancellation.h"

namespace quenby {

class AmbrelRuntime;

// Not now, try later. Callers treat it as a deferral, never as a failure to
// report; it carries no detail and no message.
class AutomaticWorkDeferred : public std::exception {
public:
    const char* what() const noexcept override { return ""; }
};

// No agent may receive observed content; the agents' own "not authorized"
// failure, with its message.
class ObservedContentNotAuthorizedError : public std::runtime_error {
public:
    ObservedContentNotAuthorizedError()
        : std::runtime_error(
              "The selected agent is not authorized to receive observed computer activity. Enable this explicitly "
              "in Agent Settings.") {}
};

// A plain value. The checks read the runtime (and through it the desktop
// availability) at the moment of the call; they are safe from any thread.
class BackgroundWorkPolicy {
public:
    enum class Kind {
        productAutomatic,   // planned at a runtime revision: switch, availability and agent
        unrestricted,       // not gated
        activeSessionOnly,  // the availability only
        productManual,      // the content authorisation only
    };

    static BackgroundWorkPolicy productAutomatic(uint64_t revision) { return {Kind::productAutomatic, revision}; }
    static BackgroundWorkPolicy unrestricted() { return {Kind::unrestricted, 0}; }
    static BackgroundWorkPolicy activeSessionOnly() { return {Kind::activeSessionOnly, 0}; }
    static BackgroundWorkPolicy productManual() { return {Kind::productManual, 0}; }
    // productAutomatic at the runtime's revision now.
    static BackgroundWorkPolicy automatic(const AmbrelRuntime& runtime);

    Kind kind() const { return kind_; }
    // The planning revision of productAutomatic; 0 for the other kinds.
    uint64_t revision() const { return revision_; }

    // The gate without a destination. unrestricted returns at once (even when
    // cancelled). Otherwise throws CancellationError when `stop` is triggered;
    // then activeSessionOnly and productAutomatic throw AutomaticWorkDeferred
    // and productManual throws ObservedContentNotAuthorizedError when not allowed.
    void check(const AmbrelRuntime& runtime, std::stop_token stop = {}) const;

    // The gate before one model request to the agent `agentID`, with `label`
    // ("memory", "history-query", "active-work") for the log. As check(), and
    // the agent must also be the authorised one (productManual, productAutomatic).
    // An admitted automatic or active-session request is logged.
    void checkBeforeRequest(const AmbrelRuntime& runtime, std::string_view label,
                            const std::optional<std::string>& agentID, std::stop_token stop = {}) const;

    friend bool operator==(const BackgroundWorkPolicy&, const BackgroundWorkPolicy&) = default;

private:
    BackgroundWorkPolicy(Kind kind, uint64_t revision) : kind_(kind), revision_(revision) {}
    bool checkEligibility(const AmbrelRuntime& runtime, const std::optional<std::string>& agentID,
                          bool checkDestination) const;
    [[noreturn]] void throwNotEligible() const;

    Kind kind_;
    uint64_t revision_;
};

}  // namespace quenby
