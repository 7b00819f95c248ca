#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace quenby {

// A UUID; its text is the canonical 36-character form in upper case.
class Uuid {
public:
    Uuid() = default;  // all zero
    explicit Uuid(const std::array<uint8_t, 16>& bytes) : bytes_(bytes) {}

    // A random (version 4) UUID from OpenSSL's generator.
    static Uuid random();
    // Accepts upper or lower case hex in the 8-4-4-4-12 form.
    static std::optional<Uuid> parse(std::string_view text);

    std::string string() const;
    const std::array<uint8_t, 16>& bytes() const { return bytes_; }
    friend auto operator<=>(const Uuid&, const Uuid&) = default;

private:
    std::array<uint8_t, 16> bytes_{};
};

// Lower-case hexadecimal SHA-256 of the bytes.
std::string sha256Hex(std::string_view bytes);
// `count` random bytes from OpenSSL's generator.
std::string randomBytes(size_t count);

}  // namespace quenby

template <>
struct std::hash<quenby::Uuid> {
    size_t operator()(const quenby::Uuid& u) const noexcept {
        size_t h = 0;
        for (auto b : u.bytes()) h = h * 131 + b;
        return h;
    }
};
