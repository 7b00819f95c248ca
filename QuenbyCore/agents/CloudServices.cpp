#include "QuenbyCore/agents/CloudServices.h"

namespace quenby {

namespace {

void appendUpper(std::string& out, std::string_view text) {
    for (char c : text) out.push_back(c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c);
}

}  // namespace

std::string cloudDestinationID(std::string_view userId, std::string_view deviceId) {
    std::string id = "ambrel-cloud:";
    appendUpper(id, userId);
    id.push_back(':');
    appendUpper(id, deviceId);
    return id;
}

}  // namespace quenby
