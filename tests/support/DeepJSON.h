#pragma once

// JSON text nested far past what a recursive copy, comparison or write of its
// value survives on a thread's stack, for the readers' tests.

#include <cstddef>
#include <string>
#include <string_view>

namespace quenby::testing {

// Deep enough to overflow any thread's stack once a value of it is copied or written.
inline constexpr std::size_t kCrashingJSONDepth = 200'000;

// `depth` arrays around `innermost`: "[[[" innermost "]]]".
inline std::string nestedArrays(std::size_t depth = kCrashingJSONDepth, std::string_view innermost = {}) {
    std::string text(depth, '[');
    text += innermost;
    text.append(depth, ']');
    return text;
}

// `depth` objects, each the member `key` of the one around it, around `innermost`.
inline std::string nestedObjects(std::size_t depth, std::string_view key, std::string_view innermost) {
    const std::string open = "{\"" + std::string(key) + "\":";
    std::string text;
    text.reserve(depth * (open.size() + 1) + innermost.size());
    for (std::size_t i = 0; i < depth; ++i) text += open;
    text += innermost;
    text.append(depth, '}');
    return text;
}

}  // namespace quenby::testing
