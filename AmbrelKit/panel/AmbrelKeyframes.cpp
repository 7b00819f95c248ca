#include "AmbrelKit/panel/AmbrelKeyframes.h"

#include <algorithm>
#include <cmath>

namespace ambrel {

namespace {

double bezier(double a, double b, double t) {
    // One coordinate of the curve with end points 0 and 1.
    const double u = 1 - t;
    return 3 * u * u * t * a + 3 * u * t * t * b + t * t * t;
}

double bezierSlope(double a, double b, double t) {
    const double u = 1 - t;
    return 3 * u * u * a + 6 * u * t * (b - a) + 3 * t * t * (1 - b);
}

}  // namespace

double AmbrelTimingCurve::at(double t) const {
    t = std::clamp(t, 0.0, 1.0);
    if (t == 0 || t == 1) return t;
    // Solve x(s) = t: Newton steps, then bisection when the slope is flat.
    double s = t;
    for (int i = 0; i < 8; ++i) {
        const double error = bezier(x1, x2, s) - t;
        if (std::abs(error) < 1e-9) return bezier(y1, y2, s);
        const double slope = bezierSlope(x1, x2, s);
        if (std::abs(slope) < 1e-6) break;
        s -= error / slope;
    }
    double lo = 0, hi = 1;
    s = t;
    for (int i = 0; i < 60; ++i) {
        const double x = bezier(x1, x2, s);
        if (std::abs(x - t) < 1e-9) break;
        (x < t ? lo : hi) = s;
        s = (lo + hi) / 2;
    }
    return bezier(y1, y2, s);
}

double easeOutCubic(double t) {
    t = std::clamp(t, 0.0, 1.0);
    const double u = 1 - t;
    return 1 - u * u * u;
}

AmbrelKeyframeTrack::Value AmbrelKeyframeTrack::valueAt(double p) const {
    if (values.empty()) return {};
    if (values.size() == 1) return values.front();
    const size_t n = values.size();
    auto timeOf = [&](size_t i) {
        if (keyTimes.size() == n) return keyTimes[i];
        return static_cast<double>(i) / static_cast<double>(n - 1);
    };
    p = std::clamp(p, 0.0, 1.0);
    size_t i = 0;
    while (i + 2 < n && p >= timeOf(i + 1)) ++i;
    const double t0 = timeOf(i), t1 = timeOf(i + 1);
    const double span = t1 - t0;
    const double u = span > 0 ? std::clamp((p - t0) / span, 0.0, 1.0) : 1.0;
    const Value& a = values[i];
    const Value& b = values[i + 1];
    Value out(a.size());
    for (size_t c = 0; c < a.size(); ++c) {
        const double va = a[c], vb = c < b.size() ? b[c] : va;
        if (calculation == AmbrelKeyframeCalculation::linear) {
            out[c] = va + (vb - va) * u;
            continue;
        }
        // Tangents from the neighbours, in value per unit of segment progress.
        auto tangent = [&](size_t k) {
            if (k == 0 || k + 1 >= n) return 0.0;
            const double dt = timeOf(k + 1) - timeOf(k - 1);
            if (dt <= 0) return 0.0;
            return (values[k + 1][c] - values[k - 1][c]) / dt * span;
        };
        const double m0 = tangent(i), m1 = tangent(i + 1);
        const double u2 = u * u, u3 = u2 * u;
        out[c] = (2 * u3 - 3 * u2 + 1) * va + (u3 - 2 * u2 + u) * m0 + (-2 * u3 + 3 * u2) * vb + (u3 - u2) * m1;
    }
    return out;
}

bool AmbrelAnimationGroup::contributes(double now) const {
    if (duration <= 0) return false;
    if (now < beginTime) return fill == AmbrelFillMode::backwards || fill == AmbrelFillMode::both;
    if (now < endTime()) return true;
    return !removedOnCompletion && (fill == AmbrelFillMode::forwards || fill == AmbrelFillMode::both);
}

std::optional<AmbrelKeyframeTrack::Value> AmbrelAnimationGroup::value(const std::string& property,
                                                                      double now) const {
    if (!contributes(now)) return std::nullopt;
    const AmbrelKeyframeTrack* track = nullptr;
    for (const auto& candidate : tracks) {
        if (candidate.property == property) track = &candidate;
    }
    if (!track) return std::nullopt;
    double progress = 0;
    if (now >= endTime()) {
        // Filled forwards: where the last iteration ended.
        const double fraction = repeatCount - std::floor(repeatCount);
        progress = fraction > 0 ? fraction : 1.0;
    } else if (now > beginTime) {
        const double local = (now - beginTime) / duration;
        progress = local - std::floor(local);
    }
    return track->valueAt(timing.at(progress));
}

void AmbrelAnimationSet::add(const std::string& key, AmbrelAnimationGroup group) {
    remove(key);
    groups_.emplace_back(key, std::move(group));
}

void AmbrelAnimationSet::remove(const std::string& key) {
    std::erase_if(groups_, [&](const auto& entry) { return entry.first == key; });
}

bool AmbrelAnimationSet::has(const std::string& key) const {
    return std::any_of(groups_.begin(), groups_.end(), [&](const auto& entry) { return entry.first == key; });
}

void AmbrelAnimationSet::prune(double now) {
    std::erase_if(groups_, [&](const auto& entry) {
        return entry.second.removedOnCompletion && now >= entry.second.endTime();
    });
}

bool AmbrelAnimationSet::isAnimating(double now) const {
    return std::any_of(groups_.begin(), groups_.end(), [&](const auto& entry) {
        return now < entry.second.endTime();
    });
}

std::optional<AmbrelKeyframeTrack::Value> AmbrelAnimationSet::value(const std::string& property,
                                                                    double now) const {
    for (auto it = groups_.rbegin(); it != groups_.rend(); ++it) {
        if (auto v = it->second.value(property, now)) return v;
    }
    return std::nullopt;
}

double AmbrelAnimationSet::scalar(const std::string& property, double now, double model) const {
    const auto v = value(property, now);
    return v && !v->empty() ? v->front() : model;
}

}  // namespace ambrel
