#include "QuenbyApp/window/kit/AmbrelConfirmationDialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "QuenbyApp/window/kit/AmbrelKitStyle.h"

namespace quenby::app::kit {

AmbrelConfirmationDialog* AmbrelConfirmationDialog::open(QWidget* parent, const Texts& texts,
                                                         std::function<void()> action) {
    auto* dialog = new AmbrelConfirmationDialog(parent, texts, std::move(action));
    dialog->QDialog::open();
    return dialog;
}

AmbrelConfirmationDialog::AmbrelConfirmationDialog(QWidget* parent, const Texts& texts, std::function<void()> action)
    : QDialog(parent), action_(std::move(action)) {
    setObjectName("confirmation");
    setWindowTitle(texts.title);
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowModality(Qt::WindowModal);
    // Room for a sentence per line, never the cramped box of a bare message.
    setMinimumWidth(400);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(22, 20, 22, 18);
    column->setSpacing(8);
    auto* title = plainLabel(texts.title, kit::font(15, QFont::DemiBold), primary(palette()), this);
    title->setObjectName("confirmationTitle");
    title->setWordWrap(true);
    column->addWidget(title);
    if (!texts.message.isEmpty()) {
        auto* message = plainLabel(texts.message, kit::font(12.5), tint(KitTint::secondary, palette()), this);
        message->setObjectName("confirmationMessage");
        message->setWordWrap(true);
        column->addWidget(message);
    }
    column->addSpacing(10);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch(1);
    cancel_ = new QPushButton("取消", this);
    cancel_->setObjectName("confirmCancel");
    confirm_ = new QPushButton(texts.confirm, this);
    confirm_->setObjectName(texts.destructive ? "confirmDestructive" : "confirmAction");
    if (texts.destructive) {
        QPalette pal = confirm_->palette();
        pal.setColor(QPalette::ButtonText, color(AmbrelTheme::systemRed));
        confirm_->setPalette(pal);
    }
    // The safe choice answers Return; Escape rejects, as every dialog does.
    confirm_->setAutoDefault(false);
    cancel_->setAutoDefault(true);
    cancel_->setDefault(true);
    buttons->addWidget(cancel_);
    buttons->addWidget(confirm_);
    column->addLayout(buttons);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    connect(confirm_, &QPushButton::clicked, this, [this] {
        std::function<void()> run = std::move(action_);
        accept();
        if (run) run();
    });
    cancel_->setFocus();
}

}  // namespace quenby::app::kit
