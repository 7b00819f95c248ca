#pragma once

#include <string>
#include <string_view>

namespace quenby {

// JSON text for a tagged prompt element: "<" and ">" written as \u003c and
// \u003e, so no value can open or close an element. JSON has neither outside
// its strings, so the text still decodes to the same value.
std::string escapingAngleBrackets(std::string_view json);

}  // namespace quenby
