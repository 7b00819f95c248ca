#pragma once

// The update configuration an installed copy carries in "bin/ambrel-info.json"
// beside its program (written at configure time, laid out with the copy), and
// its validation. A copy without a readable file (a build tree) has the empty
// dictionary and so no configuration.

#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

namespace quenby::app {

struct AmbrelUpdateConfiguration {
    // The editions a build can have, and this build's.
    static constexpr const char* standardEdition = "standard";
    static constexpr const char* ostraEdition = "ostra";
    static constexpr const char* expectedEdition = ostraEdition;
    static bool isKnownEdition(const std::string& edition);

    // The keys of the information file.
    static constexpr const char* identifierKey = "identifier";
    static constexpr const char* displayVersionKey = "displayVersion";
    static constexpr const char* buildKey = "build";
    static constexpr const char* editionKey = "AmbrelEdition";
    static constexpr const char* channelKey = "AmbrelUpdateChannel";
    static constexpr const char* feedURLKey = "updateFeedURL";
    static constexpr const char* publicKeyKey = "updatePublicEDKey";
    static constexpr const char* requiresSignedFeedKey = "updateRequiresSignedFeed";
    static constexpr const char* verifiesBeforeExtractionKey = "updateVerifiesBeforeExtraction";

    // Always the build's edition.
    std::string channel;
    // https, with a host, no user information and no fragment.
    std::string feedURL;
    // The raw 32-byte Ed25519 public key.
    std::string publicKey;

    // Validates the information dictionary against `expectedEdition`. Throws
    // AmbrelUpdateError code 5 at the first rule that fails.
    AmbrelUpdateConfiguration(const nlohmann::json& info, const std::string& expectedEdition);

    // "<folder of program>/ambrel-info.json".
    static std::filesystem::path infoFileOf(const std::filesystem::path& program);
    // The dictionary in `file`; the empty dictionary when the file is missing,
    // unreadable, not JSON or not an object.
    static nlohmann::json readInfo(const std::filesystem::path& file);

    friend bool operator==(const AmbrelUpdateConfiguration&, const AmbrelUpdateConfiguration&) = default;
};

}  // namespace quenby::app
