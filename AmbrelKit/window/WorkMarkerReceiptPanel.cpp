#include "AmbrelKit/window/WorkMarkerReceiptPanel.h"

#include <QCursor>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>

#include "AmbrelKit/panel/AmbrelPalette.h"
#include "AmbrelKit/panel/AmbrelPanelAppearance.h"
#include "AmbrelKit/panel/AmbrelSymbols.h"
#include "AmbrelKit/window/AmbrelX11Desktop.h"

namespace ambrel {

namespace {

// The symbol, drawn at the label's text size.
class ReceiptSymbol final : public QWidget {
public:
    using QWidget::QWidget;
    std::string name;
    QColor colour;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        AmbrelSymbols::paint(painter, name, QRectF(rect()), colour);
    }
};

}  // namespace

WorkMarkerReceiptPanel::WorkMarkerReceiptPanel(quenby::Scheduler& main, AmbrelX11Desktop* desktop)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus |
                           Qt::WindowTransparentForInput),
      main_(main),
      desktop_(desktop),
      dismissal_(main) {
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedSize(width, height);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(18, 0, 18, 0);
    layout->setSpacing(10);
    auto* symbol = new ReceiptSymbol(this);
    symbol->setObjectName("receiptSymbol");
    symbol->setFixedSize(16, 16);
    label_ = new QLabel(this);
    label_->setFont(AmbrelPanelAppearance::font(13, QFont::Medium));
    label_->setWordWrap(true);
    label_->setTextFormat(Qt::PlainText);
    label_->setAlignment(Qt::AlignVCenter | Qt::AlignLeft);
    // At most two lines.
    label_->setMaximumHeight(QFontMetrics(label_->font()).lineSpacing() * 2);
    layout->addStretch(1);
    layout->addWidget(symbol);
    layout->addWidget(label_, 0);
    layout->addStretch(1);
}

WorkMarkerReceiptPanel::~WorkMarkerReceiptPanel() = default;

QString WorkMarkerReceiptPanel::text() const { return label_->text(); }

std::optional<QPointF> WorkMarkerReceiptPanel::placement(const std::vector<AmbrelScreen>& screens,
                                                         const QPointF& pointer) {
    if (screens.empty()) return std::nullopt;
    const auto index = AmbrelPanelGeometry::displayContaining(screens, pointer).value_or(0);
    const QRectF& visible = screens[index].available;
    return QPointF(visible.center().x() - width / 2.0, visible.top() + 20);
}

void WorkMarkerReceiptPanel::show(const std::string& text, bool isError) {
    dismissal_.cancel();
    isError_ = isError;
    auto* symbol = findChild<ReceiptSymbol*>("receiptSymbol");
    symbol->name = isError ? "exclamationmark.circle" : "bookmark.fill";
    symbol->colour = isError ? QColor(255, 149, 0) : AmbrelPalette::accent();
    symbol->update();
    const AmbrelPanelAppearance appearance;
    QPalette palette = label_->palette();
    palette.setColor(QPalette::WindowText, appearance.primary());
    label_->setPalette(palette);
    // Long text wraps once and is then cut off.
    const QFontMetrics metrics(label_->font());
    const int textWidth = width - 2 * 18 - 16 - 10;
    const QString full = QString::fromStdString(text);
    QString shown = full;
    if (metrics.boundingRect(QRect(0, 0, textWidth, 10000), Qt::TextWordWrap, full).height() >
        metrics.lineSpacing() * 2) {
        shown = metrics.elidedText(full, Qt::ElideRight, textWidth * 2 - metrics.averageCharWidth() * 2);
    }
    label_->setText(shown);
    label_->setMaximumWidth(textWidth);
    if (const auto origin = placement(ambrelScreens(), QCursor::pos())) move(origin->toPoint());
    if (desktop_ && !isVisible()) desktop_->prepare(this);
    // Without a compositor the translucent corners would show black: cut them off.
    if (desktop_ && desktop_->isComposited() == false) {
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), cornerRadius, cornerRadius);
        setMask(QRegion(path.toFillPolygon().toPolygon()));
    } else {
        clearMask();
    }
    QWidget::show();
    raise();
    QPointer<WorkMarkerReceiptPanel> self(this);
    dismissal_.arm(isError ? errorDisplayDuration : displayDuration, [self] {
        if (self) self->hide();
    });
}

void WorkMarkerReceiptPanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), cornerRadius, cornerRadius);
    painter.fillPath(path, AmbrelPanelAppearance().surfaceFill());
}

}  // namespace ambrel
