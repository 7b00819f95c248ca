#include "QuenbyApp/period/views/WorkPeriodCalendar.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

#include "QuenbyApp/period/AmbrelPeriodPresentation.h"
#include "QuenbyApp/period/views/PeriodColors.h"
#include "QuenbyApp/window/kit/AmbrelKitStyle.h"

namespace quenby::app {

namespace {

using Role = WorkPeriodStyle::Role;

constexpr int kHeaderHeight = 24;
constexpr int kGap = 16;
constexpr int kHeadingHeight = 16;
constexpr int kRowGap = 4;
constexpr int kColumnGap = 3;
constexpr int kCellHeight = 33;
constexpr int kFootnoteHeight = 16;
constexpr int kContentWidth = WorkPeriodCalendar::kWidth - 2 * WorkPeriodCalendar::kPadding;
constexpr int kGridTop = WorkPeriodCalendar::kPadding + kHeaderHeight + kGap;
constexpr int kCellsTop = kGridTop + kHeadingHeight + kRowGap;

qreal columnWidth() {
    return (kContentWidth - 6.0 * kColumnGap) / 7.0;
}
qreal columnX(int column) {
    return WorkPeriodCalendar::kPadding + column * (columnWidth() + kColumnGap);
}
int rowCount(const WorkCalendarMonth& month) {
    return static_cast<int>((month.blanks + month.days.size() + 6) / 7);
}

// A borderless button that draws itself through a function.
class WorkCalendarButton final : public QAbstractButton {
public:
    using Paint = std::function<void(QPainter&, const WorkCalendarButton&)>;
    WorkCalendarButton(Paint paint, QWidget* parent) : QAbstractButton(parent), paint_(std::move(paint)) {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
    }
    void setPaint(Paint paint) {
        paint_ = std::move(paint);
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        paint_(painter, *this);
    }

private:
    Paint paint_;
};

WorkCalendarButton::Paint arrowPaint(const char* symbol) {
    return [symbol](QPainter& painter, const WorkCalendarButton& button) {
        const qreal opacity = button.isEnabled() ? (button.underMouse() ? 1.0 : 0.8) : 0.25;
        const QPixmap pixmap = kit::symbolPixmap(symbol, periodColor(Role::ink, button.palette(), opacity), 12,
                                                 button.devicePixelRatioF());
        painter.drawPixmap(QPointF((button.width() - 12) / 2.0, (button.height() - 12) / 2.0), pixmap);
    };
}

WorkCalendarButton::Paint dayPaint(WorkCalendarDay day) {
    return [day = std::move(day)](QPainter& painter, const WorkCalendarButton& button) {
        const QPalette& palette = button.palette();
        const QRectF rect(0, 0, button.width(), button.height());
        if (day.selected) {
            QPainterPath path;
            path.addRoundedRect(rect, 6, 6);
            painter.fillPath(path, periodColor(Role::accent, palette, 0.13));
        }
        const QFont font = kit::font(13);
        const qreal numberHeight = 17;
        const qreal top = (rect.height() - numberHeight - 2 - 3) / 2;
        painter.setFont(font);
        painter.setPen(day.enabled ? periodColor(Role::ink, palette) : periodColor(Role::secondary, palette, 0.45));
        painter.drawText(QRectF(0, top, rect.width(), numberHeight), Qt::AlignCenter, QString::number(day.day));
        if (day.dot) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(periodColor(Role::accent, palette));
            painter.drawEllipse(QRectF(rect.width() / 2 - 1.5, top + numberHeight + 2, 3, 3));
        }
    };
}

}  // namespace

WorkPeriodCalendar::WorkPeriodCalendar(AmbrelPeriodPresentation& period, std::function<void()> onSelect,
                                       QWidget* parent)
    : QWidget(parent), period_(period), onSelect_(std::move(onSelect)) {
    back_ = new WorkCalendarButton(arrowPaint("chevron.left"), this);
    back_->setAccessibleName(QStringLiteral("上个月"));
    forward_ = new WorkCalendarButton(arrowPaint("chevron.right"), this);
    forward_->setAccessibleName(QStringLiteral("下个月"));
    connect(back_, &QAbstractButton::clicked, this, [this] { move(-1); });
    connect(forward_, &QAbstractButton::clicked, this, [this] { move(1); });
    observer_ = period_.addChangeObserver([this] { refresh(); });
    refresh();
}

WorkPeriodCalendar::~WorkPeriodCalendar() {
    period_.removeChangeObserver(observer_);
}

std::string WorkPeriodCalendar::displayedMonth() const {
    return workCalendar::displayedMonth(month_, period_.selectedDate());
}

void WorkPeriodCalendar::move(int months) {
    month_ = workCalendar::move(displayedMonth(), months);
    refresh();
}

QAbstractButton* WorkPeriodCalendar::dayButton(const std::string& key) const {
    for (size_t i = 0; i < shown_.days.size() && i < days_.size(); ++i) {
        if (shown_.days[i].key == key) return days_[i];
    }
    return nullptr;
}

void WorkPeriodCalendar::refresh() {
    shown_ = workCalendar::month(displayedMonth(), workCalendar::input(period_));
    back_->setEnabled(shown_.canGoBack);
    forward_->setEnabled(shown_.canGoForward);
    // Day cells are reused from month to month; only their count changes.
    while (days_.size() > shown_.days.size()) {
        days_.back()->hide();
        days_.back()->deleteLater();  // may be the cell whose click got here
        days_.pop_back();
    }
    while (days_.size() < shown_.days.size()) {
        auto* button = new WorkCalendarButton(dayPaint({}), this);
        const size_t index = days_.size();
        connect(button, &QAbstractButton::clicked, this, [this, index] {
            if (index >= shown_.days.size()) return;
            const std::string key = shown_.days[index].key;
            period_.select(key);
            if (onSelect_) onSelect_();
        });
        button->show();
        days_.push_back(button);
    }
    for (size_t i = 0; i < days_.size(); ++i) {
        auto* button = static_cast<WorkCalendarButton*>(days_[i]);
        const WorkCalendarDay& day = shown_.days[i];
        button->setEnabled(day.enabled);
        button->setAccessibleName(QString::fromStdString(day.accessibleName));
        button->setPaint(dayPaint(day));
    }
    place();
    updateGeometry();
    update();
}

void WorkPeriodCalendar::place() {
    back_->setGeometry(kPadding, kPadding, kHeaderHeight, kHeaderHeight);
    forward_->setGeometry(kWidth - kPadding - kHeaderHeight, kPadding, kHeaderHeight, kHeaderHeight);
    for (size_t i = 0; i < days_.size(); ++i) {
        const int cell = shown_.blanks + static_cast<int>(i);
        const qreal x = columnX(cell % 7);
        const int y = kCellsTop + (cell / 7) * (kCellHeight + kRowGap);
        days_[i]->setGeometry(static_cast<int>(std::round(x)), y, static_cast<int>(std::floor(columnWidth())),
                              kCellHeight);
    }
    setFixedSize(sizeHint());
}

QSize WorkPeriodCalendar::sizeHint() const {
    const int rows = rowCount(shown_);
    const int height =
        kCellsTop + rows * kCellHeight + std::max(rows - 1, 0) * kRowGap + kGap + kFootnoteHeight + kPadding;
    return {kWidth, height};
}

void WorkPeriodCalendar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QPalette& palette = this->palette();
    painter.setFont(kit::font(14, QFont::DemiBold));
    painter.setPen(periodColor(Role::ink, palette));
    painter.drawText(QRectF(kPadding, kPadding, kContentWidth, kHeaderHeight), Qt::AlignCenter,
                     QString::fromStdString(shown_.title));
    painter.setFont(kit::font(12));
    painter.setPen(periodColor(Role::secondary, palette));
    for (int column = 0; column < 7; ++column) {
        painter.drawText(QRectF(columnX(column), kGridTop, columnWidth(), kHeadingHeight), Qt::AlignCenter,
                         QString::fromUtf8(workCalendar::weekdayHeadings[column]));
    }
    const int footnoteTop = height() - kPadding - kFootnoteHeight;
    painter.drawText(QRectF(kPadding, footnoteTop, kContentWidth, kFootnoteHeight), Qt::AlignCenter,
                     QString::fromUtf8(workCalendar::footnote));
}

}  // namespace quenby::app
