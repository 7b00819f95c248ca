#pragma once

// A stretch of the user's time of one kind: in front of an application
// context with recent input (foreground), without input (quiet), or with the
// desktop unusable (unavailable). Its JSON form is the interval object of the
// usage day files.

#include <optional>
#include <string>

#include "QuenbyCore/foundation/Json.h"
#include "QuenbyCore/foundation/Timestamp.h"

namespace quenby {

enum class ActivityUsageKind { foreground, quiet, unavailable };

QUENBY_JSON_ENUM(ActivityUsageKind, {
    {ActivityUsageKind::foreground, "foreground"},
    {ActivityUsageKind::quiet, "quiet"},
    {ActivityUsageKind::unavailable, "unavailable"},
})

// An application of foreground time; its identity is `id`.
struct ActivityUsageApplication {
    std::string id;    // bundle identifier
    std::string name;  // display name, or the bundle identifier when none is known

    friend bool operator==(const ActivityUsageApplication&, const ActivityUsageApplication&) = default;
};

// A value; only `end` may change after creation. Thread-compatible.
class ActivityUsageInterval {
public:
    ActivityUsageInterval() = default;  // an empty quiet interval at the epoch (for decoding)
    // Keeps `application` and `contextID` only for foreground; quiet and
    // unavailable intervals never carry them.
    ActivityUsageInterval(Timestamp start, Timestamp end, ActivityUsageKind kind,
                          std::optional<ActivityUsageApplication> application = std::nullopt,
                          std::optional<std::string> contextID = std::nullopt);

    Timestamp start() const { return start_; }
    Timestamp end() const { return end_; }
    void setEnd(Timestamp end) { end_ = end; }
    ActivityUsageKind kind() const { return kind_; }
    const std::optional<ActivityUsageApplication>& application() const { return application_; }
    const std::optional<std::string>& contextID() const { return contextID_; }

    // end - start in seconds; 0 when negative.
    double duration() const;
    // end after start; foreground carries an application with a non-empty id;
    // quiet and unavailable carry neither application nor context.
    bool isValid() const;
    // The part inside [from, to], or nullopt when nothing of positive length remains.
    std::optional<ActivityUsageInterval> clipped(Timestamp from, Timestamp to) const;

    friend bool operator==(const ActivityUsageInterval&, const ActivityUsageInterval&) = default;

private:
    Timestamp start_;
    Timestamp end_;
    ActivityUsageKind kind_ = ActivityUsageKind::quiet;
    std::optional<ActivityUsageApplication> application_;
    std::optional<std::string> contextID_;
};

// JSON coding (ADL). Dates are written to whole seconds. from_json throws
// DecodingError on a missing key, a wrong type or an unknown kind.
void to_json(Json& j, const ActivityUsageApplication& v);
void from_json(const Json& j, ActivityUsageApplication& v);
void to_json(Json& j, const ActivityUsageInterval& v);
void from_json(const Json& j, ActivityUsageInterval& v);

}  // namespace quenby
