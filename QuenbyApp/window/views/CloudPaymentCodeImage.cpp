#include "QuenbyApp/window/views/CloudPaymentCodeImage.h"

#include <QPainter>

namespace quenby::app {

QImage paymentCodeImage(const CloudPaymentCode& code) {
    QImage image(code.size, code.size, QImage::Format_RGB32);
    image.fill(Qt::white);
    for (int y = 0; y < code.size; ++y)
        for (int x = 0; x < code.size; ++x)
            if (code.isDark(x, y)) image.setPixel(x, y, qRgb(0, 0, 0));
    return image;
}

CloudPaymentCodeImage::CloudPaymentCodeImage(const CloudPaymentCode& code, QWidget* parent)
    : QWidget(parent), image_(paymentCodeImage(code)) {
    setObjectName("cloud-payment-code");
    setFixedSize(kSide, kSide);
    setAccessibleName("使用微信扫描支付二维码");
}

void CloudPaymentCodeImage::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // No interpolation: each module stays a sharp square.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.drawImage(QRect(0, 0, kSide, kSide), image_);
}

}  // namespace quenby::app
