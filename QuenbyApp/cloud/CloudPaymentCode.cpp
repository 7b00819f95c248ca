#include "QuenbyApp/cloud/CloudPaymentCode.h"

#include <qrencode.h>

#include <memory>

namespace quenby::app {

std::optional<CloudPaymentCode> CloudPaymentCode::encode(const std::string& text) {
    if (text.empty()) return std::nullopt;
    // Version 0 lets the library choose the smallest version that holds the text.
    std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
        QRcode_encodeData(static_cast<int>(text.size()), reinterpret_cast<const unsigned char*>(text.data()), 0,
                          QR_ECLEVEL_M),
        &QRcode_free);
    if (!code || code->width <= 0) return std::nullopt;
    CloudPaymentCode out;
    const int width = code->width;
    out.size = width + 2 * kQuietZone;
    out.dark.assign(static_cast<size_t>(out.size) * static_cast<size_t>(out.size), false);
    for (int y = 0; y < width; ++y)
        for (int x = 0; x < width; ++x)
            // Bit 0 of each byte is the module's colour; the other bits describe its role.
            if (code->data[y * width + x] & 1)
                out.dark[static_cast<size_t>(y + kQuietZone) * static_cast<size_t>(out.size) +
                         static_cast<size_t>(x + kQuietZone)] = true;
    return out;
}

}  // namespace quenby::app
