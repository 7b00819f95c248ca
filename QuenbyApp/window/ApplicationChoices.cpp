#include "QuenbyApp/window/ApplicationChoices.h"

#include <algorithm>
#include <cstdlib>
#include <sstream>

#include "QuenbyCore/foundation/UnicodeText.h"

namespace quenby::app {

std::vector<std::string> currentDesktopNames() {
    std::vector<std::string> out;
    const char* value = std::getenv("XDG_CURRENT_DESKTOP");
    std::stringstream parts(value ? value : "");
    std::string part;
    while (std::getline(parts, part, ':'))
        if (!part.empty()) out.push_back(part);
    return out;
}

std::vector<ApplicationChoice> applicationChoices(const platform::DesktopEntryIndex& index,
                                                  const std::vector<std::string>& currentDesktops,
                                                  const std::string& ownID) {
    std::vector<ApplicationChoice> out;
    // The index holds one entry per id already: the folder that wins.
    for (const auto& entry : index.entries()) {
        if (entry.id == ownID || !entry.isListed(currentDesktops)) continue;
        const std::string& name = entry.chineseName.empty() ? entry.name : entry.chineseName;
        out.push_back({entry.id, name.empty() ? entry.id : name, entry.icon});
    }
    std::sort(out.begin(), out.end(), [](const ApplicationChoice& a, const ApplicationChoice& b) {
        const std::string left = text::lowercased(a.name), right = text::lowercased(b.name);
        return left != right ? left < right : a.id < b.id;
    });
    return out;
}

std::vector<ApplicationChoice> matchingApplicationChoices(const std::vector<ApplicationChoice>& choices,
                                                          const std::string& search) {
    const std::string needle = text::lowercased(text::trimmed(search));
    if (needle.empty()) return choices;
    std::vector<ApplicationChoice> out;
    for (const auto& choice : choices)
        if (text::lowercased(choice.name).find(needle) != std::string::npos ||
            text::lowercased(choice.id).find(needle) != std::string::npos)
            out.push_back(choice);
    return out;
}

}  // namespace quenby::app
