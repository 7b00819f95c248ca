#pragma once

// The payment QR code of an order as a module matrix: error correction level
// M, the text's UTF-8 bytes in 8-bit mode, a quiet zone of four modules on
// every side, one entry per module. The view scales it without smoothing.

#include <optional>
#include <string>
#include <vector>

namespace quenby::app {

struct CloudPaymentCode {
    static constexpr int kQuietZone = 4;

    int size = 0;             // modules per side, the quiet zone included
    std::vector<bool> dark;   // size * size entries, row by row

    bool isDark(int x, int y) const {
        return dark[static_cast<size_t>(y) * static_cast<size_t>(size) + static_cast<size_t>(x)];
    }

    // The code of `text`; none when the text is empty or too long for a QR
    // code (the order view then falls back to its link or its waiting text).
    // Thread-safe.
    static std::optional<CloudPaymentCode> encode(const std::string& text);

    friend bool operator==(const CloudPaymentCode&, const CloudPaymentCode&) = default;
};

}  // namespace quenby::app
