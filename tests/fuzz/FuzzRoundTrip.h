#pragma once

// What every fuzz target checks of a reader of outside input: whatever it
// accepts, its writer writes and the reader reads back the same. A failed
// check aborts, which libFuzzer reports as a finding with the input.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "QuenbyCore/foundation/Json.h"
#include "QuenbyCore/foundation/UnicodeText.h"

namespace quenby::fuzz {

inline void check(bool condition) {
    if (!condition) std::abort();
}

// The input after its first byte, which targets use to pick what they read.
struct Input {
    uint8_t mode = 0;
    std::string_view text;
};

inline Input split(const uint8_t* data, size_t size) {
    if (size == 0) return {};
    return {data[0], std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1)};
}

// A file of T with its own reader and writer: when `text` decodes, what the
// writer writes is UTF-8 and decodes to a value `same` as the first, and
// writing that again gives the same text.
template <class T, class Decode, class Encode, class Same = std::equal_to<>>
void fileRoundTrip(std::string_view text, Decode decode, Encode encode, Same same = {}) {
    T value;
    try {
        value = decode(text);
    } catch (const DecodingError&) {
        return;
    }
    const std::string written = encode(value);
    check(text::isValidUTF8(written));
    const T back = decode(written);
    check(same(back, value));
    check(encode(back) == written);
}

// A stored file of T in its pretty JSON form.
template <class T>
void storedFileRoundTrip(std::string_view text) {
    const auto decode = [](std::string_view in) { return decodeJSON<T>(in); };
    const auto encode = [](const T& value) { return encodeJSON(value, {.pretty = true}); };
    if constexpr (std::equality_comparable<T>) {
        fileRoundTrip<T>(text, decode, encode);
    } else {
        fileRoundTrip<T>(text, decode, encode, [](const T&, const T&) { return true; });
    }
}

// One seed of a target's corpus: the byte that picks the reader, then its text.
struct Seed {
    uint8_t mode = 0;
    std::string text;
    bool withMode = true;  // false for targets that take the text alone
};

// Called from LLVMFuzzerInitialize: with QUENBY_FUZZ_SEEDS naming a folder,
// writes the seeds there (made by the writers themselves where there is one,
// so they follow the current file forms) and ends the program.
inline void writeSeedsIfAsked(const std::vector<Seed>& seeds) {
    const char* folder = std::getenv("QUENBY_FUZZ_SEEDS");
    if (folder == nullptr) return;
    for (size_t i = 0; i < seeds.size(); ++i) {
        std::ofstream out(std::string(folder) + "/seed-" + std::to_string(i), std::ios::binary);
        if (seeds[i].withMode) out.put(static_cast<char>(seeds[i].mode));
        out << seeds[i].text;
    }
    std::exit(0);
}

}  // namespace quenby::fuzz
