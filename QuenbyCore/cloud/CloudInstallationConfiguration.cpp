#include "QuenbyCore/cloud/CloudInstallationConfiguration.h"

#include <exception>

#include "QuenbyCore/foundation/FileIO.h"
#include "QuenbyCore/foundation/Json.h"
#include "QuenbyCore/foundation/Log.h"

namespace quenby {

std::filesystem::path CloudInstallationConfiguration::fileOf(const std::filesystem::path& program) {
    return program.parent_path().parent_path() / "share" / "ambrel" / "installation.json";
}

CloudInstallationConfiguration CloudInstallationConfiguration::read(const std::filesystem::path& file) {
    static const Logger log("cloud");
    CloudInstallationConfiguration configuration;
    try {
        const auto text = readSuppliedFile(file, kMaxFileBytes);
        if (!text) return configuration;
        const Json object = parseJSON(*text);
        if (!object.is_object()) throw DecodingError("not an object");
        const auto value = object.find("AmbrelCloudBaseURL");
        if (value != object.end() && value->is_string() && !value->get_ref<const std::string&>().empty())
            configuration.cloudBaseURL = value->get<std::string>();
    } catch (const std::exception& error) {
        log.error("installation configuration not read: " + privateValue(error.what()));
    }
    return configuration;
}

}  // namespace quenby
