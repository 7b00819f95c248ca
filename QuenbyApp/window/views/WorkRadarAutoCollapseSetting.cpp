#include "QuenbyApp/window/views/WorkRadarAutoCollapseSetting.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

#include "AmbrelKit/radar/WorkRadarAutoCollapse.h"
#include "QuenbyApp/window/GeneralPagePresentation.h"
#include "QuenbyApp/window/kit/AmbrelKitStyle.h"
#include "QuenbyApp/window/views/WorkRadarDelaySlider.h"

namespace quenby::app {

namespace {

using Delay = ambrel::WorkRadarAutoCollapseDelay;
namespace T = GeneralPageText;

constexpr int kPopoverWidth = 340;
constexpr int kChevronPixels = 9;
constexpr int kLabelGap = 6;
constexpr int kButtonPadding = 10;

int lastPosition() { return static_cast<int>(Delay::options().size()) - 1; }

// The width of the widest option title in `font`.
int widestTitle(const QFont& font) {
    const QFontMetrics metrics(font);
    int widest = 0;
    for (const Delay& option : Delay::options())
        widest = std::max(widest, metrics.horizontalAdvance(QString::fromStdString(option.title())));
    return widest;
}

// The duration in the popover's row: as wide as the widest title, trailing-aligned.
QLabel* durationLabel(QWidget* parent) {
    auto* label = kit::plainLabel(QString(), kit::font(13, QFont::DemiBold), kit::primary(parent->palette()), parent);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label->setFixedWidth(widestTitle(label->font()) + 1);
    return label;
}

// The captions under ticks 0, 3, 12 and 16.
class TickCaptions final : public QWidget {
public:
    explicit TickCaptions(QWidget* parent) : QWidget(parent) {
        setFixedHeight(14);
        std::vector<int> seconds;
        for (const Delay& option : Delay::options()) seconds.push_back(option.rawValue);
        captions_ = workRadarTickCaptions(seconds);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setFont(kit::font(11));
        p.setPen(kit::tint(KitTint::secondary, palette()));
        const QFontMetricsF metrics(p.font());
        for (const auto& caption : captions_) {
            const QString text = QString::fromStdString(caption.text);
            const double x = workRadarTickCaptionX(caption.position, width(), lastPosition());
            const double w = metrics.horizontalAdvance(text);
            // Centred at x, kept inside the row at both ends.
            const double left = std::clamp(x - w / 2, 0.0, std::max(0.0, width() - w));
            p.drawText(QRectF(left, 0, w + 1, height()), Qt::AlignLeft | Qt::AlignVCenter, text);
        }
    }

private:
    std::vector<WorkRadarTickCaption> captions_;
};

// The popover: a window of its own that closes on a click elsewhere. A click
// on the button that opened it only closes it.
class DelayPopover final : public QWidget {
public:
    explicit DelayPopover(QWidget* anchor) : QWidget(anchor, Qt::Popup | Qt::FramelessWindowHint), anchor_(anchor) {
        setObjectName("radarDelayPopover");
        setAttribute(Qt::WA_DeleteOnClose);
        setFixedWidth(kPopoverWidth);
    }

protected:
    void mousePressEvent(QMouseEvent* event) override {
        const QRect anchorFrame(anchor_->mapToGlobal(QPoint(0, 0)), anchor_->size());
        setAttribute(Qt::WA_NoMouseReplay, anchorFrame.contains(event->globalPosition().toPoint()));
        QWidget::mousePressEvent(event);
    }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillRect(rect(), palette().color(QPalette::Window));
        p.setBrush(kit::materialColor(kit::Material::thick, palette()));
        p.setPen(QPen(kit::primary(palette(), 0.16), 1));
        p.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    }

private:
    QWidget* anchor_;
};

}  // namespace

WorkRadarAutoCollapseSetting::WorkRadarAutoCollapseSetting(Preferences& defaults, QWidget* parent)
    : QAbstractButton(parent), defaults_(defaults) {
    setObjectName("radarDelayButton");
    setFont(kit::font(12, QFont::Medium));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(this, &QAbstractButton::clicked, this, [this] { setPresented(!isPresented()); });
    redraw();
}

WorkRadarAutoCollapseSetting::~WorkRadarAutoCollapseSetting() = default;

QString WorkRadarAutoCollapseSetting::title() const {
    return QString::fromStdString(Delay::read(defaults_).title());
}

QSize WorkRadarAutoCollapseSetting::sizeHint() const {
    const QFontMetrics metrics(font());
    return {kButtonPadding * 2 + widestTitle(font()) + kLabelGap + kChevronPixels, metrics.height() + 10};
}

void WorkRadarAutoCollapseSetting::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setBrush(isDown() ? kit::primary(palette(), 0.1) : kit::materialColor(kit::Material::thick, palette()));
    p.setPen(QPen(kit::primary(palette(), 0.16), 0.75));
    p.drawRoundedRect(frame, 6, 6);
    const QColor label = isEnabled() ? kit::primary(palette()) : kit::tint(KitTint::secondary, palette(), 0.6);
    const int widest = widestTitle(font());
    p.setFont(font());
    p.setPen(label);
    p.drawText(QRect(kButtonPadding, 0, widest, height()), Qt::AlignRight | Qt::AlignVCenter, title());
    const QPixmap chevron =
        kit::symbolPixmap("chevron.up.chevron.down", label, kChevronPixels, devicePixelRatioF());
    p.drawPixmap(QPointF(kButtonPadding + widest + kLabelGap, (height() - kChevronPixels) / 2.0), chevron);
}

void WorkRadarAutoCollapseSetting::setPresented(bool presented) {
    if (presented == isPresented()) return;
    if (presented) openPopover();
    else popover_->close();
}

void WorkRadarAutoCollapseSetting::openPopover() {
    auto* popover = new DelayPopover(this);
    popover_ = popover;
    // Over the slider its own tooltip, the chosen delay, takes over.
    popover->setToolTip(T::kRadarSliderHelp);
    auto* column = new QVBoxLayout(popover);
    column->setContentsMargins(18, 18, 18, 18);
    column->setSpacing(14);
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    row->addWidget(kit::plainLabel(T::kRadarPopoverTitle, kit::font(13), kit::tint(KitTint::secondary, palette()),
                                   popover));
    row->addStretch(1);
    popoverTitle_ = durationLabel(popover);
    popoverTitle_->setObjectName("radarDelayTitle");
    row->addWidget(popoverTitle_);
    column->addLayout(row);
    // Each opening starts the scroll count afresh with a new slider.
    slider_ = new WorkRadarDelaySlider(lastPosition(), popover);
    slider_->setObjectName("radarDelaySlider");
    slider_->setOnChanged([this](int position) { choose(position); });
    column->addWidget(slider_);
    column->addWidget(new TickCaptions(popover));
    redraw();
    popover->adjustSize();

    // Above the button, its centre on the button's, kept inside the window
    // and then on the button's screen.
    const QPoint top = mapToGlobal(QPoint(width() / 2, 0));
    QPoint at(top.x() - kPopoverWidth / 2, top.y() - popover->height() - 6);
    const QRect frame(window()->mapToGlobal(QPoint(0, 0)), window()->size());
    at.setX(std::clamp(at.x(), frame.left(), std::max(frame.left(), frame.right() + 1 - kPopoverWidth)));
    if (const QScreen* screen = QGuiApplication::screenAt(top)) {
        const QRect room = screen->availableGeometry();
        at.setX(std::clamp(at.x(), room.left(), std::max(room.left(), room.right() + 1 - kPopoverWidth)));
        at.setY(std::max(at.y(), room.top()));
    }
    popover->move(at);
    popover->show();
}

void WorkRadarAutoCollapseSetting::choose(int position) {
    defaults_.set(Delay::defaultsKey, Delay::fromSliderPosition(position).rawValue);
    redraw();
}

void WorkRadarAutoCollapseSetting::redraw() {
    const Delay delay = Delay::read(defaults_);
    const QString shown = QString::fromStdString(delay.title());
    setText(shown);
    setAccessibleName(QString(T::kRadarAccessibilityPrefix) + shown);
    if (slider_) slider_->display(static_cast<int>(delay.sliderPosition()), shown);
    if (popoverTitle_) popoverTitle_->setText(shown);
    update();
}

}  // namespace quenby::app
