#pragma once

// The order's payment code as drawn: one pixel per module, black on white,
// stretched to 220 × 220 without smoothing so the modules stay sharp.

#include <QImage>
#include <QWidget>

#include "QuenbyApp/cloud/CloudPaymentCode.h"

namespace quenby::app {

// The module matrix as an image of `code.size` square pixels.
QImage paymentCodeImage(const CloudPaymentCode& code);

class CloudPaymentCodeImage final : public QWidget {
public:
    static constexpr int kSide = 220;

    CloudPaymentCodeImage(const CloudPaymentCode& code, QWidget* parent = nullptr);
    const QImage& image() const { return image_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage image_;
};

}  // namespace quenby::app
