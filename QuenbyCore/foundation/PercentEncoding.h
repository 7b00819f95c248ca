#pragma once

// Percent-encoding of address parts (RFC 3986).

#include <optional>
#include <string>
#include <string_view>

namespace quenby {

// Every byte but the unreserved characters (letters, digits, "-", ".", "_",
// "~") as "%" and two upper-case hexadecimal digits; a space is "%20".
std::string percentEncode(std::string_view text);

// Percent-decodes `text`; "+" is kept as it is. Absent when a "%" is not
// followed by two hexadecimal digits. The result may be any bytes.
std::optional<std::string> percentDecode(std::string_view text);

}  // namespace quenby
