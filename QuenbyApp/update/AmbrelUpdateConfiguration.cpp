#include "QuenbyApp/update/AmbrelUpdateConfiguration.h"

#include <fstream>
#include <sstream>

#include "QuenbyApp/update/AmbrelUpdateError.h"
#include "QuenbyApp/update/UpdateAddress.h"
#include "QuenbyApp/update/UpdateSignature.h"
#include "QuenbyCore/foundation/Json.h"

namespace quenby::app {

namespace {

[[noreturn]] void refuse() { throw AmbrelUpdateError(AmbrelUpdateError::Code::configuration); }

bool isTrue(const nlohmann::json& info, const char* key) {
    const auto it = info.find(key);
    return it != info.end() && it->is_boolean() && it->get<bool>();
}

}  // namespace

bool AmbrelUpdateConfiguration::isKnownEdition(const std::string& edition) {
    return edition == standardEdition || edition == ostraEdition;
}

AmbrelUpdateConfiguration::AmbrelUpdateConfiguration(const nlohmann::json& info, const std::string& expected) {
    if (!isKnownEdition(expected) || !info.is_object()) refuse();
    const auto edition = info.find(editionKey);
    if (edition == info.end() || !edition->is_string() || edition->get<std::string>() != expected) refuse();
    const auto channelValue = info.find(channelKey);
    const std::string chosen =
        channelValue != info.end() && channelValue->is_string() ? channelValue->get<std::string>() : expected;
    if (chosen != expected) refuse();

    const auto feed = info.find(feedURLKey);
    if (feed == info.end() || !feed->is_string()) refuse();
    const auto address = UpdateAddress::parse(feed->get<std::string>());
    if (!address || address->scheme != "https" || address->host.empty() || address->hasUserInformation ||
        address->hasFragment) {
        refuse();
    }
    const auto keyText = info.find(publicKeyKey);
    if (keyText == info.end() || !keyText->is_string()) refuse();
    const auto key = decodeUpdateBase64(keyText->get<std::string>());
    if (!key || key->size() != 32) refuse();
    if (!isTrue(info, requiresSignedFeedKey) || !isTrue(info, verifiesBeforeExtractionKey)) refuse();

    channel = expected;
    feedURL = feed->get<std::string>();
    publicKey = *key;
}

std::filesystem::path AmbrelUpdateConfiguration::infoFileOf(const std::filesystem::path& program) {
    return program.parent_path() / "ambrel-info.json";
}

nlohmann::json AmbrelUpdateConfiguration::readInfo(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return nlohmann::json::object();
    std::ostringstream text;
    text << in.rdbuf();
    auto info = parseJSONIfWellFormed(text.str());
    if (!info || !info->is_object()) return nlohmann::json::object();
    return std::move(*info);
}

}  // namespace quenby::app
