#include "QuenbyCore/foundation/LocalTimeZone.h"

#include <unicode/ucal.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <system_error>

namespace quenby {
namespace {

std::u16string wide(const std::string& text) { return {text.begin(), text.end()}; }

std::string narrow(const UChar* text, int32_t length) {
    std::string out;
    for (int32_t i = 0; i < length; ++i) out.push_back(static_cast<char>(text[i]));
    return out;
}

struct CanonicalZone {
    std::string identifier;
    bool isSystem = false;  // a zone of ICU's database, not a custom "GMT+3"
};

// ICU's canonical form of `identifier`; nullopt when ICU does not know it.
std::optional<CanonicalZone> canonicalZone(const std::string& identifier) {
    if (identifier.empty()) return std::nullopt;
    const std::u16string zone = wide(identifier);
    std::array<UChar, 128> buffer{};
    UBool isSystem = false;
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length =
        ucal_getCanonicalTimeZoneID(reinterpret_cast<const UChar*>(zone.c_str()), static_cast<int32_t>(zone.size()),
                                    buffer.data(), buffer.size(), &isSystem, &status);
    if (U_FAILURE(status) || length <= 0) return std::nullopt;
    return CanonicalZone{narrow(buffer.data(), length), static_cast<bool>(isSystem)};
}

bool isKnown(const std::string& identifier) {
    const auto zone = canonicalZone(identifier);
    return zone && zone->isSystem;
}

// "…/zoneinfo/Europe/Berlin" -> "Europe/Berlin".
std::string zoneOfPath(const std::string& path) {
    constexpr std::string_view marker = "zoneinfo/";
    const size_t at = path.rfind(marker);
    if (at == std::string::npos) return {};
    std::string zone = path.substr(at + marker.size());
    for (const std::string_view prefix : {"posix/", "right/"})
        if (zone.starts_with(prefix)) zone.erase(0, prefix.size());
    return zone;
}

}  // namespace

std::string LocalTimeZone::systemIdentifier() {
    if (const char* tz = std::getenv("TZ"); tz && *tz) {
        std::string zone = tz[0] == ':' ? std::string(tz + 1) : std::string(tz);
        if (zone.starts_with("/")) zone = zoneOfPath(zone);
        if (isKnown(zone)) return zone;
    }
    std::error_code error;
    const std::filesystem::path link = std::filesystem::read_symlink("/etc/localtime", error);
    if (!error) {
        const std::string zone = zoneOfPath(link.string());
        if (isKnown(zone)) return zone;
    }
    std::ifstream file("/etc/timezone");
    std::string zone;
    if (std::getline(file, zone) && isKnown(zone)) return zone;
    return {};
}

bool LocalTimeZone::follow(const std::string& identifier) {
    if (!isKnown(identifier)) return false;
    const std::u16string zone = wide(identifier);
    UErrorCode status = U_ZERO_ERROR;
    ucal_setDefaultTimeZone(reinterpret_cast<const UChar*>(zone.c_str()), &status);
    return U_SUCCESS(status);
}

std::string LocalTimeZone::current() {
    std::array<UChar, 128> buffer{};
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length = ucal_getDefaultTimeZone(buffer.data(), buffer.size(), &status);
    if (U_FAILURE(status)) return {};
    return narrow(buffer.data(), length);
}

std::string LocalTimeZone::canonical(const std::string& identifier) {
    const auto zone = canonicalZone(identifier);
    return zone ? zone->identifier : identifier;
}

}  // namespace quenby
