// The order's payment QR code: the module matrix (level M, a four-module quiet
// zone, texts that cannot be encoded) and the drawn code, read back to its
// text by an independent decoder (zbarimg).

#include <QImage>

#include <gtest/gtest.h>

#include <string>

#include "QuenbyApp/cloud/CloudPaymentCode.h"
#include "QuenbyApp/ui/OffscreenApplication.h"
#include "QuenbyApp/window/views/CloudPaymentCodeImage.h"
#include "support/Subprocess.h"
#include "support/TempDir.h"

using namespace quenby::app;

namespace {

constexpr const char* kWeChatCode = "weixin://wxpay/bizpayurl?pr=AbC12xYz9";

TEST(CloudPaymentCodeTest, TheMatrixHasAFourModuleQuietZoneAroundTheFinderPatterns) {
    const auto code = CloudPaymentCode::encode(kWeChatCode);
    ASSERT_TRUE(code.has_value());
    // Version 3 at level M holds up to 42 bytes: 29 modules and the zone on each side.
    EXPECT_EQ(code->size, 29 + 2 * CloudPaymentCode::kQuietZone);
    ASSERT_EQ(code->dark.size(), static_cast<size_t>(code->size * code->size));
    for (int i = 0; i < code->size; ++i)
        for (int edge = 0; edge < CloudPaymentCode::kQuietZone; ++edge) {
            const int far = code->size - 1 - edge;
            EXPECT_FALSE(code->isDark(i, edge) || code->isDark(i, far) || code->isDark(edge, i) || code->isDark(far, i))
                << "quiet zone at " << i << "," << edge;
        }
    // The three finder patterns begin right inside the zone: a dark ring, a light ring, a dark centre.
    const int q = CloudPaymentCode::kQuietZone;
    const int far = code->size - q - 7;
    for (const auto& [x, y] : {std::pair{q, q}, std::pair{far, q}, std::pair{q, far}}) {
        EXPECT_TRUE(code->isDark(x, y)) << x << "," << y;
        EXPECT_FALSE(code->isDark(x + 1, y + 1)) << x << "," << y;
        EXPECT_TRUE(code->isDark(x + 3, y + 3)) << x << "," << y;
        EXPECT_TRUE(code->isDark(x + 6, y + 6)) << x << "," << y;
    }
}

TEST(CloudPaymentCodeTest, ATextThatCannotBeEncodedGivesNoCode) {
    EXPECT_EQ(CloudPaymentCode::encode(""), std::nullopt);
    // Version 40 at level M holds at most 2,331 bytes in 8-bit mode.
    EXPECT_NE(CloudPaymentCode::encode(std::string(2331, 'a')), std::nullopt);
    EXPECT_EQ(CloudPaymentCode::encode(std::string(2332, 'a')), std::nullopt);
}

TEST(CloudPaymentCodeTest, TheDrawnCodeDecodesBackToItsText) {
    quenby::testing::offscreenApplication();
    quenby::testing::TempDir dir;
    for (const std::string& text : {std::string(kWeChatCode),
                                   "weixin://wxpay/bizpayurl?pr=" + std::string(120, 'Q') + "&sign=0f9e8d7c6b5a"}) {
        SCOPED_TRACE(text);
        const auto code = CloudPaymentCode::encode(text);
        ASSERT_TRUE(code.has_value());
        CloudPaymentCodeImage view(*code);
        EXPECT_EQ(view.size(), QSize(220, 220));
        const QImage drawn = view.grab().toImage();
        EXPECT_EQ(drawn.size(), QSize(220, 220));
        // Not smoothed: only black and white pixels.
        for (int y = 0; y < drawn.height(); ++y)
            for (int x = 0; x < drawn.width(); ++x) {
                const QRgb pixel = drawn.pixel(x, y);
                ASSERT_TRUE(pixel == qRgb(0, 0, 0) || pixel == qRgb(255, 255, 255)) << x << "," << y;
            }
        quenby::testing::saveRender(drawn, "cloud-payment-code.png", dir);
        std::string out;
        ASSERT_EQ(quenby::testing::runProgram({"zbarimg", "--quiet", "--raw", "-Sdisable", "-Sqrcode.enable",
                                               (dir / "cloud-payment-code.png").string()},
                                              &out),
                  0);
        while (!out.empty() && out.back() == '\n') out.pop_back();
        EXPECT_EQ(out, text);
    }
}

}  // namespace
