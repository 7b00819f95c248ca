#pragma once

// Values shared by the update's tests: a valid information dictionary, a
// feed entry, and the code of the update error an action throws.

#include <functional>
#include <string>

#include <nlohmann/json.hpp>

#include "QuenbyApp/update/AmbrelUpdateError.h"

namespace quenby::testing {

inline nlohmann::json configuredUpdateInfo(const std::string& publicKeyBase64,
                                           const std::string& feedURL = "https://updates.example.com/feed.json",
                                           const std::string& build = "1") {
    return nlohmann::json{{"identifier", "com.quenby.app"},
                          {"displayVersion", "0.1.0"},
                          {"build", build},
                          {"AmbrelEdition", "ostra"},
                          {"updateFeedURL", feedURL},
                          {"updatePublicEDKey", publicKeyBase64},
                          {"updateRequiresSignedFeed", true},
                          {"updateVerifiesBeforeExtraction", true}};
}

inline nlohmann::json updateFeedItem(const std::string& channel, const std::string& version) {
    return nlohmann::json{{"channel", channel},
                          {"version", version},
                          {"displayVersion", "0." + version + ".0"},
                          {"url", "https://downloads.example.com/Ambrel-" + version + ".zip"},
                          {"length", 1000},
                          {"edSignature", std::string(86, 'A') + "=="}};
}

// The update error's code that `action` throws; 0 when it throws none.
inline int updateErrorCode(const std::function<void()>& action) {
    try {
        action();
    } catch (const app::AmbrelUpdateError& error) {
        return error.number();
    }
    return 0;
}

}  // namespace quenby::testing
