#include "AmbrelKit/model/AmbrelPanelState.h"

#include <array>
#include <utility>

namespace ambrel {

namespace {
using Surface = AmbrelPanelState::Surface;
constexpr std::array<std::pair<Surface, std::string_view>, 4> kSurfaceNames{{
    {Surface::capsule, "capsule"},
    {Surface::suggestion, "suggestion"},
    {Surface::returnBriefing, "returnBriefing"},
    {Surface::workRadar, "workRadar"},
}};
}  // namespace

std::string_view surfaceRawValue(Surface surface) {
    for (const auto& [value, name] : kSurfaceNames) {
        if (value == surface) return name;
    }
    return "capsule";
}

std::optional<Surface> surfaceFromRawValue(std::string_view raw) {
    for (const auto& [value, name] : kSurfaceNames) {
        if (name == raw) return value;
    }
    return std::nullopt;
}

}  // namespace ambrel
