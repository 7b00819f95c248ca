#pragma once

// An announced archive the application accepted, and the check that a file is
// exactly that archive (its announced length and its Ed25519 signature under
// the configured key). Bytes (keys, signatures, contents) are held in
// std::string.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "QuenbyApp/update/AmbrelUpdateItem.h"

namespace quenby::app {

class AmbrelUpdateArchive {
public:
    // The largest archive accepted: 256 MiB.
    static constexpr std::uint64_t maximumLength = 268435456;

    // Applies the acceptance rules to an announced item, given the configured
    // 32-byte public key and channel. Throws AmbrelUpdateError code 2 at the
    // first rule that fails.
    AmbrelUpdateArchive(const AmbrelUpdateItem& item, const std::string& publicKey, const std::string& channel);

    // The announced address: https, with a host and no user information.
    const std::string& sourceURL() const { return sourceURL_; }
    // The exact size the file must have.
    std::uint64_t length() const { return length_; }
    // The decoded 64-byte signature and the raw 32-byte key.
    const std::string& signature() const { return signature_; }
    const std::string& publicKey() const { return publicKey_; }
    // 64 lower-case hexadecimal digits naming this exact archive: the SHA-256 of
    // address, version, length, signature text and key joined by "|".
    const std::string& identifier() const { return identifier_; }
    // The source address's path extension as announced ("zip", "DMG"), without the dot.
    const std::string& sourceExtension() const { return extension_; }

    // Checks that the regular file (not a link) at `file` is exactly this
    // archive and answers its whole contents. Throws AmbrelUpdateError code 3
    // on a size or signature mismatch and std::system_error when the file
    // cannot be inspected or read. Thread-safe; holds no state.
    std::string verifiedData(const std::filesystem::path& file) const;
    // The same check over bytes already in memory: throws code 3 unless
    // `contents` has this archive's length and signature.
    void verify(std::string_view contents) const;

    friend bool operator==(const AmbrelUpdateArchive&, const AmbrelUpdateArchive&) = default;

private:
    std::string sourceURL_;
    std::uint64_t length_ = 0;
    std::string signature_;
    std::string publicKey_;
    std::string identifier_;
    std::string extension_;
};

}  // namespace quenby::app
