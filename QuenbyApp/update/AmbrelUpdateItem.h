#pragma once

// One entry of the signed update feed as the update framework announces it.
// Only these attributes are read by the application; the archive's acceptance
// (AmbrelUpdateArchive) decides what is downloaded.

#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace quenby::app {

struct AmbrelUpdateItem {
    // The enclosure attribute holding the Base64 text of the archive's 64-byte
    // Ed25519 signature.
    static constexpr const char* edSignatureAttribute = "edSignature";

    // True only when the feed's detached signature verified with the
    // configured key before the feed was read.
    bool feedSignatureValidated = false;
    std::optional<std::string> channel;
    // The archive's address, as the feed gave it.
    std::optional<std::string> fileURL;
    // The announced length in bytes.
    std::uint64_t length = 0;
    // The enclosure's attributes; edSignatureAttribute among them.
    std::map<std::string, std::string> enclosureAttributes;
    // The machine-readable build ("version" of the feed), decimal text.
    std::string versionString;
    // The version shown to the user.
    std::string displayVersion;
    // Release notes, HTML or plain text.
    std::optional<std::string> itemDescription;
    // Our feed has none; kept so that the driver's rule stays whole.
    bool informationOnly = false;

    // The build of `versionString` read as a decimal integer; 0 when it is not one.
    std::uint64_t build() const;

    friend bool operator==(const AmbrelUpdateItem&, const AmbrelUpdateItem&) = default;
};

}  // namespace quenby::app
