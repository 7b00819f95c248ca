#include "QuenbyCore/capture/AccessibilityValuePolicy.h"

#include <array>
#include <string_view>
#include <vector>

#include "QuenbyCore/foundation/UnicodeText.h"

namespace quenby {

namespace {

std::vector<std::string> loweredPresent(const std::optional<std::string>& role,
                                        const std::optional<std::string>& subrole) {
    std::vector<std::string> out;
    if (role) out.push_back(AccessibilityValuePolicy::lowercasedName(*role));
    if (subrole) out.push_back(AccessibilityValuePolicy::lowercasedName(*subrole));
    return out;
}

template <size_t N>
bool anyContains(const std::vector<std::string>& texts, const std::array<std::string_view, N>& needles) {
    for (const auto& t : texts)
        for (auto n : needles)
            if (t.find(n) != std::string::npos) return true;
    return false;
}

}  // namespace

std::string AccessibilityValuePolicy::lowercasedName(std::string_view name) {
    std::string out(name);
    for (char& c : out) {
        auto u = static_cast<unsigned char>(c);
        if (u >= 0x80) return text::lowercased(name);
        if (u >= 'A' && u <= 'Z') c = static_cast<char>(u - 'A' + 'a');
    }
    return out;
}

bool AccessibilityValuePolicy::isSecure(const std::optional<std::string>& role,
                                        const std::optional<std::string>& subrole) {
    static constexpr std::array<std::string_view, 2> kSecure{"secure", "password"};
    return anyContains(loweredPresent(role, subrole), kSecure);
}

bool AccessibilityValuePolicy::mayCaptureValue(const std::optional<std::string>& role,
                                               const std::optional<std::string>& subrole,
                                               bool includeEditableValues) {
    if (isSecure(role, subrole)) return false;
    if (includeEditableValues) return true;
    if (!role && !subrole) return true;
    static constexpr std::array<std::string_view, 5> kEditable{"textfield", "textarea", "textview", "searchfield",
                                                               "combobox"};
    return !anyContains(loweredPresent(role, subrole), kEditable);
}

}  // namespace quenby
