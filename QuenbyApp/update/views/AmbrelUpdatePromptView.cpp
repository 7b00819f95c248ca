#include "QuenbyApp/update/views/AmbrelUpdatePromptView.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "QuenbyApp/window/kit/AmbrelKitStyle.h"

namespace quenby::app {

namespace {

constexpr int kSymbolSize = 48;
constexpr int kTextWidth = 300;

}  // namespace

AmbrelUpdatePromptView::AmbrelUpdatePromptView(Actions actions, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint), actions_(std::move(actions)) {
    setWindowModality(Qt::NonModal);
    setObjectName("ambrel-update-prompt");

    symbol_ = new QLabel(this);
    symbol_->setFixedSize(kSymbolSize, kSymbolSize);
    message_ = kit::plainLabel({}, kit::font(14, QFont::Bold), kit::primary(palette()), this);
    informative_ = kit::plainLabel({}, kit::font(12), kit::primary(palette(), 0.85), this);
    for (QLabel* label : {message_, informative_}) {
        label->setWordWrap(true);
        label->setFixedWidth(kTextWidth);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    }
    install_ = new QPushButton(this);
    later_ = new QPushButton(this);
    install_->setDefault(true);
    connect(install_, &QPushButton::clicked, this, [this] {
        if (actions_.installNow) actions_.installNow();
    });
    connect(later_, &QPushButton::clicked, this, [this] {
        if (actions_.later) actions_.later();
    });

    auto* text = new QVBoxLayout;
    text->setSpacing(8);
    text->addWidget(message_);
    text->addWidget(informative_);
    auto* top = new QHBoxLayout;
    top->setSpacing(16);
    top->addWidget(symbol_, 0, Qt::AlignTop);
    top->addLayout(text, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(later_);
    buttons->addWidget(install_);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 16);
    layout->setSpacing(18);
    layout->addLayout(top);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

AmbrelUpdatePrompt::WindowFactory AmbrelUpdatePromptView::factory() {
    return [](Actions actions) -> std::unique_ptr<AmbrelUpdatePromptWindow> {
        return std::make_unique<AmbrelUpdatePromptView>(std::move(actions));
    };
}

void AmbrelUpdatePromptView::setContent(const AmbrelUpdatePromptContent& content) {
    setWindowTitle(QString::fromStdString(content.windowTitle));
    symbolName_ = content.symbolName;
    symbol_->setAccessibleName(QString::fromStdString(content.symbolDescription));
    paintSymbol();
    message_->setText(QString::fromStdString(content.messageText));
    informative_->setText(QString::fromStdString(content.informativeText));
    install_->setText(QString::fromStdString(content.installTitle));
    install_->setEnabled(content.installEnabled);
    install_->setDefault(content.installEnabled);
    later_->setText(QString::fromStdString(content.laterTitle));
    later_->setDefault(!content.installEnabled);
    adjustSize();
}

void AmbrelUpdatePromptView::paintSymbol() {
    symbol_->setPixmap(kit::symbolPixmap(symbolName_, kit::tint(KitTint::accent, palette()), kSymbolSize,
                                         devicePixelRatioF()));
}

void AmbrelUpdatePromptView::present(const AmbrelUpdatePromptContent& content, bool focus) {
    setContent(content);
    // Without focus the window comes to the front but the keyboard stays where it is.
    setAttribute(Qt::WA_ShowWithoutActivating, !focus);
    show();
    raise();
    if (focus) activateWindow();
}

void AmbrelUpdatePromptView::dismiss() { hide(); }

void AmbrelUpdatePromptView::closeEvent(QCloseEvent* event) {
    // The window never closes itself: the second button's action decides.
    event->ignore();
    if (actions_.later) actions_.later();
}

void AmbrelUpdatePromptView::changeEvent(QEvent* event) {
    if (event->type() == QEvent::PaletteChange) paintSymbol();
    QWidget::changeEvent(event);
}

}  // namespace quenby::app
