#pragma once

// The byte codings and the Ed25519 check shared by the update's feed, archive
// and configuration. Bytes are held in std::string.

#include <optional>
#include <string>
#include <string_view>

namespace quenby::app {

// Strict standard Base64 (the "+/" alphabet, "=" padding to a multiple of
// four, zero bits after the last byte, nothing else, no line breaks): the one
// text encodeUpdateBase64 writes for the bytes; none for any other text.
std::optional<std::string> decodeUpdateBase64(std::string_view text);
// Standard Base64 with padding and no line breaks.
std::string encodeUpdateBase64(std::string_view bytes);

// True when the 64-byte `signature` verifies over `message` with the raw
// 32-byte Ed25519 `publicKey`. Throws std::runtime_error with the library's
// text when the library rejects the key.
bool verifyUpdateSignature(std::string_view publicKey, std::string_view signature, std::string_view message);

}  // namespace quenby::app
