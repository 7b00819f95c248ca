#pragma once

// Percent-encoding of address parts (RFC 3986).

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace quenby {

// Every byte but the unreserved characters (letters, digits, "-", ".", "_",
// "~") as "%" and two upper-case hexadecimal digits; a space is "%20".
std::string percentEncode(std::string_view text);

// Name and value pairs as a query ("a=1&b=2"), each part percent-encoded,
// in the order given; empty for none.
std::string percentEncodedQuery(std::span<const std::pair<std::string_view, std::string_view>> items);

// 0-15 for a hexadecimal digit of either case, -1 for any other character.
int hexDigitValue(char c);

// Percent-decodes `text`; "+" is kept as it is. Absent when a "%" is not
// followed by two hexadecimal digits. The result may be any bytes.
std::optional<std::string> percentDecode(std::string_view text);

}  // namespace quenby
