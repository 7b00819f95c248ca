#include "QuenbyApp/window/views/ConnectorsView.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

#include "QuenbyApp/window/LocalTimeText.h"
#include "QuenbyApp/window/kit/AmbrelActionButton.h"
#include "QuenbyApp/window/kit/AmbrelAdaptiveGridLayout.h"
#include "QuenbyApp/window/kit/AmbrelBusyIndicator.h"
#include "QuenbyApp/window/kit/AmbrelKitStyle.h"
#include "QuenbyApp/window/kit/AmbrelPageHeader.h"
#include "QuenbyApp/window/kit/AmbrelPaintedWidget.h"
#include "QuenbyApp/window/views/ConnectorIcon.h"
#include "QuenbyApp/window/views/ConnectorPlannedDetail.h"
#include "QuenbyApp/window/views/TidewellConnectorDetail.h"

namespace quenby::app {

namespace {

namespace T = ConnectorsPageText;

QString q(const std::string& s) { return QString::fromStdString(s); }

void setColour(QLabel* label, const QColor& colour) {
    QPalette p = label->palette();
    if (p.color(QPalette::WindowText) == colour) return;
    p.setColor(QPalette::WindowText, colour);
    label->setPalette(p);
}

// A provider card: rounded, on the control background, with a faint outline.
class ConnectorCard final : public QWidget {
public:
    ConnectorCard(const ConnectorCardRow& row, std::function<void()> open, QWidget* parent) : QWidget(parent) {
        setObjectName(q("card-" + row.identifier));
        setAccessibleName(q(row.accessibilityLabel));
        const QColor secondary = kit::tint(KitTint::secondary, palette());
        auto* lines = new QVBoxLayout(this);
        lines->setContentsMargins(20, 20, 20, 20);
        lines->setSpacing(15);
        auto* head = new QHBoxLayout;
        head->setSpacing(12);
        head->addWidget(new ConnectorIcon(row.provider, this));
        auto* titles = new QVBoxLayout;
        titles->setSpacing(4);
        titles->addWidget(kit::plainLabel(q(row.title), kit::font(16, QFont::DemiBold), kit::primary(palette()), this));
        status_ = kit::plainLabel(QString(), kit::font(12), secondary, this);
        status_->setObjectName("cardStatus");
        titles->addWidget(status_);
        head->addLayout(titles);
        head->addStretch(1);
        progress_ = new kit::AmbrelBusyIndicator(14, this);
        progress_->setObjectName("cardProgress");
        progress_->hide();
        head->addWidget(progress_, 0, Qt::AlignVCenter);
        lines->addLayout(head);
        QLabel* summary = kit::plainLabel(q(row.summary), kit::font(13), secondary, this);
        summary->setWordWrap(true);
        summary->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        summary->setMinimumHeight(42);
        lines->addWidget(summary);
        auto* contents = new QHBoxLayout;
        contents->setSpacing(7);
        for (const std::string& item : row.contentTexts) {
            contents->addWidget(kit::plainLabel(q(item), kit::font(11, QFont::Medium), secondary, this));
        }
        contents->addStretch(1);
        lines->addLayout(contents);
        auto* foot = new QHBoxLayout;
        caption_ = kit::plainLabel(QString(), kit::font(11), secondary, this);
        caption_->setObjectName("cardCaption");
        foot->addWidget(caption_);
        foot->addStretch(1);
        button_ = new kit::AmbrelActionButton(QString(), kit::AmbrelActionButton::Style::kit, this);
        button_->setObjectName("cardButton");
        button_->setLabelFont(kit::font(11.5, QFont::DemiBold));
        connect(button_, &QAbstractButton::clicked, this, std::move(open));
        foot->addWidget(button_);
        lines->addLayout(foot);
        present(row);
    }

    void present(const ConnectorCardRow& row) {
        if (status_->text() != q(row.status)) status_->setText(q(row.status));
        setColour(status_, row.statusAccent ? kit::tint(KitTint::accent, palette())
                                            : kit::tint(KitTint::secondary, palette()));
        progress_->setVisible(row.showsProgress);
        caption_->setVisible(row.caption.has_value());
        caption_->setText(q(row.caption.value_or("")));
        button_->setText(q(row.buttonTitle));
        button_->setTint(row.buttonAccent ? kit::tint(KitTint::accent, palette())
                                          : kit::tint(KitTint::secondary, palette()));
        button_->setEnabled(row.buttonEnabled);
        button_->updateGeometry();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        path.addRoundedRect(r, 16, 16);
        painter.fillPath(path, palette().color(QPalette::Base));
        painter.setPen(QPen(kit::primary(palette(), 0.08), 1));
        painter.drawPath(path);
    }

private:
    QLabel* status_;
    kit::AmbrelBusyIndicator* progress_;
    QLabel* caption_;
    kit::AmbrelActionButton* button_;
};

}  // namespace

ConnectorsView::ConnectorsView(ConnectorViewSource& source, QWidget* parent)
    : QWidget(parent), source_(source), time_(std::make_unique<LocalTimeText>()) {
    setObjectName("connectorsPage");
    const QColor secondary = kit::tint(KitTint::secondary, palette());
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    page->addWidget(new kit::AmbrelPageHeader(T::kTitle, T::kSubtitle, T::kSymbol, secondary, kit::font(13), secondary,
                                              this));
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName("connectorsScroll");
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    auto* canvas = new QWidget;
    auto* centring = new QHBoxLayout(canvas);
    centring->setContentsMargins(0, 0, 0, 0);
    auto* columnHost = new QWidget(canvas);
    // At most 1,100 wide, padding included, centred in the page.
    columnHost->setMaximumWidth(1100);
    auto* column = new QVBoxLayout(columnHost);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(22);
    centring->addWidget(columnHost, 1);

    // The banner of the controller's message.
    const QColor warning = kit::tint(KitTint::warning, palette());
    banner_ = new kit::AmbrelPaintedWidget(
        [](QPainter& painter, const QRectF& r, const QPalette&) {
            painter.setRenderHint(QPainter::Antialiasing);
            QPainterPath path;
            path.addRoundedRect(r, 12, 12);
            QColor ground = kit::color(AmbrelTheme::warning);
            ground.setAlphaF(0.08F);
            painter.fillPath(path, ground);
        },
        columnHost);
    banner_->setObjectName("connectorBanner");
    auto* bannerRow = new QHBoxLayout(banner_);
    bannerRow->setContentsMargins(14, 14, 14, 14);
    bannerRow->setSpacing(8);
    auto* bannerIcon = new QLabel(banner_);
    bannerIcon->setPixmap(kit::symbolPixmap(T::kBannerSymbol, warning, 13, 2.0));
    bannerRow->addWidget(bannerIcon, 0, Qt::AlignTop);
    bannerText_ = kit::plainLabel(QString(), kit::font(13), warning, banner_);
    bannerText_->setObjectName("connectorBannerText");
    bannerText_->setWordWrap(true);
    bannerText_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    bannerRow->addWidget(bannerText_, 1);
    column->addWidget(banner_);

    auto* appsRow = new QHBoxLayout;
    appsRow->addWidget(kit::plainLabel(T::kCommonApps, kit::font(17, QFont::DemiBold), kit::primary(palette()),
                                       columnHost));
    appsRow->addStretch(1);
    connectedCount_ = kit::plainLabel(T::kConnectedCount, kit::font(12), secondary, columnHost);
    connectedCount_->setObjectName("connectedCount");
    appsRow->addWidget(connectedCount_);
    column->addLayout(appsRow);

    auto* grid = new QWidget(columnHost);
    grid->setObjectName("connectorGrid");
    auto* gridLayout = new kit::AmbrelAdaptiveGridLayout(kConnectorCardMinimumWidth, kConnectorGridSpacing, grid);
    const ConnectorPublished published = source_.published();
    content_ = connectorsPageContent(published, *time_);
    for (const ConnectorCardRow& row : content_.cards) {
        auto* card = new ConnectorCard(row, [this, p = row.provider] { open(p); }, grid);
        gridLayout->addWidget(card);
        cards_[row.provider] = card;
    }
    column->addWidget(grid);

    auto* note = new QHBoxLayout;
    note->setSpacing(6);
    auto* noteIcon = new QLabel(columnHost);
    noteIcon->setPixmap(kit::symbolPixmap(T::kNoteSymbol, secondary, 12, 2.0));
    note->addWidget(noteIcon);
    note->addWidget(kit::plainLabel(T::kNote, kit::font(12), secondary, columnHost), 1);
    column->addLayout(note);

    reload_ = new kit::AmbrelActionButton(T::kReload, kit::AmbrelActionButton::Style::bordered, columnHost);
    reload_->setObjectName("reloadConnectors");
    connect(reload_, &QAbstractButton::clicked, this, [this] { source_.reload(); });
    column->addWidget(reload_, 0, Qt::AlignLeft);
    column->addStretch(1);

    scroll->setWidget(canvas);
    canvas->setAutoFillBackground(false);
    page->addWidget(scroll, 1);

    observer_ = source_.addChangeObserver([this] { refresh(); });
    refresh();
}

ConnectorsView::ConnectorsView(std::unique_ptr<ConnectorViewSource> source, QWidget* parent)
    : ConnectorsView(*source, parent) {
    owned_ = std::move(source);
}

ConnectorsView::~ConnectorsView() {
    // The sheets observe the source too (a closed one may await its deletion):
    // they go before an owned source does.
    qDeleteAll(findChildren<QDialog*>(Qt::FindDirectChildrenOnly));
    source_.removeChangeObserver(observer_);
}

QWidget* ConnectorsView::card(ConnectorProvider provider) const {
    const auto it = cards_.find(provider);
    return it == cards_.end() ? nullptr : it->second;
}

TidewellConnectorDetail* ConnectorsView::tidewellSheet() const { return dynamic_cast<TidewellConnectorDetail*>(sheet_); }

ConnectorPlannedDetail* ConnectorsView::plannedSheet() const { return dynamic_cast<ConnectorPlannedDetail*>(sheet_); }

void ConnectorsView::open(ConnectorProvider provider) {
    if (sheet_) return;
    selected_ = provider;
    if (provider == ConnectorProvider::tidewell) {
        sheet_ = new TidewellConnectorDetail(source_, this);
    } else {
        sheet_ = new ConnectorPlannedDetail(provider, this);
    }
    QDialog* sheet = sheet_;
    connect(sheet, &QDialog::finished, this, [this, sheet] {
        if (sheet_ != sheet) return;
        selected_.reset();
        sheet_ = nullptr;
        sheet->deleteLater();
    });
    sheet_->open();
}

void ConnectorsView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    kit::paintPageCanvas(painter, this);
}

void ConnectorsView::refresh() {
    content_ = connectorsPageContent(source_.published(), *time_);
    banner_->setVisible(content_.banner.has_value());
    if (bannerText_->text() != q(content_.banner.value_or(""))) bannerText_->setText(q(content_.banner.value_or("")));
    connectedCount_->setVisible(content_.showsConnectedCount);
    for (const ConnectorCardRow& row : content_.cards) static_cast<ConnectorCard*>(cards_.at(row.provider))->present(row);
    reload_->setVisible(content_.showsReload);
}

}  // namespace quenby::app
