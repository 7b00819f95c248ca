#include "QuenbyApp/update/UpdateSignature.h"

#include <openssl/err.h>
#include <openssl/evp.h>

#include <array>
#include <memory>
#include <stdexcept>

namespace quenby::app {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int sextet(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

std::string openSslText(const char* fallback) {
    const unsigned long code = ERR_get_error();
    ERR_clear_error();
    if (code == 0) return fallback;
    std::array<char, 256> text{};
    ERR_error_string_n(code, text.data(), text.size());
    return text.data();
}

}  // namespace

std::optional<std::string> decodeUpdateBase64(std::string_view text) {
    if (text.size() % 4 != 0) return std::nullopt;
    std::string out;
    out.reserve(text.size() / 4 * 3);
    for (size_t i = 0; i < text.size(); i += 4) {
        const bool last = i + 4 == text.size();
        int values[4];
        int padding = 0;
        for (int j = 0; j < 4; ++j) {
            const char c = text[i + j];
            if (c == '=' && last && j >= 2) {
                values[j] = 0;
                ++padding;
                continue;
            }
            if (padding > 0) return std::nullopt;  // data after padding
            values[j] = sextet(c);
            if (values[j] < 0) return std::nullopt;
        }
        const unsigned triple = (unsigned(values[0]) << 18) | (unsigned(values[1]) << 12) |
                                (unsigned(values[2]) << 6) | unsigned(values[3]);
        // Bits past the last byte must be zero, so one byte string has one text.
        if ((padding == 2 && (triple & 0xffff) != 0) || (padding == 1 && (triple & 0xff) != 0)) return std::nullopt;
        out.push_back(static_cast<char>((triple >> 16) & 0xff));
        if (padding < 2) out.push_back(static_cast<char>((triple >> 8) & 0xff));
        if (padding < 1) out.push_back(static_cast<char>(triple & 0xff));
    }
    return out;
}

std::string encodeUpdateBase64(std::string_view bytes) {
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    for (size_t i = 0; i < bytes.size(); i += 3) {
        const size_t n = std::min<size_t>(3, bytes.size() - i);
        unsigned triple = unsigned(static_cast<unsigned char>(bytes[i])) << 16;
        if (n > 1) triple |= unsigned(static_cast<unsigned char>(bytes[i + 1])) << 8;
        if (n > 2) triple |= unsigned(static_cast<unsigned char>(bytes[i + 2]));
        out.push_back(kAlphabet[(triple >> 18) & 63]);
        out.push_back(kAlphabet[(triple >> 12) & 63]);
        out.push_back(n > 1 ? kAlphabet[(triple >> 6) & 63] : '=');
        out.push_back(n > 2 ? kAlphabet[triple & 63] : '=');
    }
    return out;
}

bool verifyUpdateSignature(std::string_view publicKey, std::string_view signature, std::string_view message) {
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr,
                                    reinterpret_cast<const unsigned char*>(publicKey.data()), publicKey.size()),
        &EVP_PKEY_free);
    if (!key) throw std::runtime_error(openSslText("the Ed25519 public key was rejected"));
    if (signature.size() != 64) return false;
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    if (!context || EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1) {
        throw std::runtime_error(openSslText("the Ed25519 check could not start"));
    }
    const int result = EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char*>(signature.data()),
                                        signature.size(), reinterpret_cast<const unsigned char*>(message.data()),
                                        message.size());
    ERR_clear_error();
    return result == 1;
}

}  // namespace quenby::app
