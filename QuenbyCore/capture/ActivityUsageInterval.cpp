#include "QuenbyCore/capture/ActivityUsageInterval.h"

#include <algorithm>

namespace quenby {

ActivityUsageInterval::ActivityUsageInterval(Timestamp start, Timestamp end, ActivityUsageKind kind,
                                             std::optional<ActivityUsageApplication> application,
                                             std::optional<std::string> contextID)
    : start_(start), end_(end), kind_(kind) {
    if (kind == ActivityUsageKind::foreground) {
        application_ = std::move(application);
        contextID_ = std::move(contextID);
    }
}

double ActivityUsageInterval::duration() const { return std::max(0.0, end_.secondsSince(start_)); }

bool ActivityUsageInterval::isValid() const {
    if (!(end_ > start_)) return false;
    if (kind_ == ActivityUsageKind::foreground) return application_ && !application_->id.empty();
    return !application_ && !contextID_;
}

std::optional<ActivityUsageInterval> ActivityUsageInterval::clipped(Timestamp from, Timestamp to) const {
    Timestamp lower = std::max(from, start_);
    Timestamp upper = std::min(to, end_);
    if (!(upper > lower)) return std::nullopt;
    return ActivityUsageInterval(lower, upper, kind_, application_, contextID_);
}

void to_json(Json& j, const ActivityUsageApplication& v) {
    j = Json::object();
    json::put(j, "id", v.id);
    json::put(j, "name", v.name);
}

void from_json(const Json& j, ActivityUsageApplication& v) {
    v.id = json::require<std::string>(j, "id");
    v.name = json::require<std::string>(j, "name");
}

void to_json(Json& j, const ActivityUsageInterval& v) {
    j = Json::object();
    json::putOptional(j, "application", v.application());
    json::putOptional(j, "contextID", v.contextID());
    json::put(j, "end", v.end());
    j["kind"] = rawValue(v.kind());
    json::put(j, "start", v.start());
}

void from_json(const Json& j, ActivityUsageInterval& v) {
    auto start = json::require<Timestamp>(j, "start");
    auto end = json::require<Timestamp>(j, "end");
    auto kind = json::require<ActivityUsageKind>(j, "kind");
    auto application = json::optional<ActivityUsageApplication>(j, "application");
    auto contextID = json::optional<std::string>(j, "contextID");
    v = ActivityUsageInterval(start, end, kind, std::move(application), std::move(contextID));
}

}  // namespace quenby
