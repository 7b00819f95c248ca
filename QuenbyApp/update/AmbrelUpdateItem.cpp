#include "QuenbyApp/update/AmbrelUpdateItem.h"

#include <charconv>

namespace quenby::app {

std::uint64_t AmbrelUpdateItem::build() const {
    std::uint64_t value = 0;
    const char* begin = versionString.data();
    const char* end = begin + versionString.size();
    if (begin == end) return 0;
    const auto [rest, error] = std::from_chars(begin, end, value);
    if (error != std::errc() || rest != end) return 0;
    return value;
}

}  // namespace quenby::app
