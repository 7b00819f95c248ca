#include "QuenbyApp/shell/AmbrelPreferences.h"

#include <string>
#include <string_view>

#include "QuenbyApp/shell/AppModel.h"

namespace quenby::app {

bool AmbrelPreferences::readSwitch(const std::optional<nlohmann::json>& value) {
    if (!value) return true;
    if (value->is_boolean()) return value->get<bool>();
    if (value->is_number_integer()) return value->get<int64_t>() != 0;
    if (value->is_number_unsigned()) return value->get<uint64_t>() != 0;
    if (value->is_number_float()) return value->get<double>() != 0;
    if (!value->is_string()) return false;
    const std::string& text = value->get_ref<const std::string&>();
    const size_t first = text.find_first_not_of(" \t\n\r\v\f");
    if (first == std::string::npos) return false;
    const char c = text[first];
    return std::string_view("YyTt").find(c) != std::string_view::npos || (c >= '1' && c <= '9');
}

bool AmbrelPreferences::shouldShowAmbrel(const Preferences& defaults) {
    return readSwitch(defaults.value(AppModel::kShowAmbrelKey));
}

bool AmbrelPreferences::shouldEnableRecommendations(const Preferences& defaults) {
    return readSwitch(defaults.value(AppModel::kRecommendationsKey));
}

}  // namespace quenby::app
