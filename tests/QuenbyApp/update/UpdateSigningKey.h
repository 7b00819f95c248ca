#pragma once

// An Ed25519 key pair made at test time, signing feeds and archives as the
// release process would.

#include <openssl/evp.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "QuenbyApp/update/UpdateSignature.h"

namespace quenby::testing {

class UpdateSigningKey {
public:
    UpdateSigningKey() : key_(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"), &EVP_PKEY_free) {
        if (!key_) throw std::runtime_error("no Ed25519 key");
    }

    // The raw 32-byte public key, and its Base64 text.
    std::string publicKey() const {
        std::string raw(32, '\0');
        size_t length = raw.size();
        EVP_PKEY_get_raw_public_key(key_.get(), reinterpret_cast<unsigned char*>(raw.data()), &length);
        return raw;
    }
    std::string publicKeyBase64() const { return app::encodeUpdateBase64(publicKey()); }

    // The raw 64-byte signature of `message`, and its Base64 text.
    std::string sign(std::string_view message) const {
        std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
        std::string signature(64, '\0');
        size_t length = signature.size();
        if (EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key_.get()) != 1 ||
            EVP_DigestSign(context.get(), reinterpret_cast<unsigned char*>(signature.data()), &length,
                           reinterpret_cast<const unsigned char*>(message.data()), message.size()) != 1) {
            throw std::runtime_error("signing failed");
        }
        return signature;
    }
    std::string signBase64(std::string_view message) const { return app::encodeUpdateBase64(sign(message)); }

private:
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key_;
};

}  // namespace quenby::testing
