#include "QuenbyCore/capture/WorkActivityContext.h"

#include "QuenbyCore/foundation/Json.h"
#include "QuenbyCore/foundation/UnicodeText.h"
#include "QuenbyCore/foundation/Uuid.h"

namespace quenby {

std::optional<std::string> WorkActivityContext::identifier(const std::optional<ApplicationContext>& application,
                                                           const std::optional<WindowContext>& window) {
    if (!application || !application->bundleIdentifier || application->bundleIdentifier->empty() || !window)
        return std::nullopt;
    // Text from outside may hold invalid UTF-8; hash what the rest of the system would store.
    std::string title = text::trimmed(text::sanitizeUTF8(window->title.value_or("")));
    std::string address = text::trimmed(text::sanitizeUTF8(window->url.value_or("")));
    if (title.empty() && address.empty()) return std::nullopt;
    std::string windowID = window->windowIdentifier ? std::to_string(*window->windowIdentifier) : std::string();
    try {
        Json parts = Json::array({text::sanitizeUTF8(*application->bundleIdentifier), title, address, windowID});
        return sha256Hex(writeJSON(parts, {.pretty = false, .escapeSlashes = true}));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace quenby
