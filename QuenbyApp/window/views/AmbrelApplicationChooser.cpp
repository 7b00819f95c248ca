#include "QuenbyApp/window/views/AmbrelApplicationChooser.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <exception>

#include "QuenbyApp/window/CapturePagePresentation.h"
#include "QuenbyApp/window/kit/AmbrelKitStyle.h"
#include "QuenbyApp/window/kit/LocalApplicationIconView.h"

namespace quenby::app {

namespace {

namespace T = CapturePageText;

QString q(const std::string& s) { return QString::fromStdString(s); }

constexpr const char* kSearchPrompt = "搜索应用";
constexpr const char* kLoading = "正在读取已安装的应用…";
constexpr const char* kNothingFound = "没有找到匹配的应用。";

}  // namespace

AmbrelApplicationChooser::AmbrelApplicationChooser(QWidget* parent, Loader load, std::string ownID)
    : QDialog(parent) {
    setObjectName("applicationChooser");
    setWindowTitle(T::kChooserTitle);
    setWindowModality(Qt::WindowModal);
    resize(480, 540);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 18, 20, 16);
    column->setSpacing(10);
    auto* title = kit::plainLabel(T::kChooserTitle, kit::font(15, QFont::DemiBold), kit::primary(palette()), this);
    column->addWidget(title);
    auto* message = kit::plainLabel(T::kChooserMessage, kit::font(12), kit::tint(KitTint::secondary, palette()), this);
    message->setObjectName("chooserMessage");
    message->setWordWrap(true);
    column->addWidget(message);
    search_ = new QLineEdit(this);
    search_->setObjectName("applicationSearch");
    search_->setPlaceholderText(kSearchPrompt);
    search_->setClearButtonEnabled(true);
    column->addWidget(search_);
    list_ = new QListWidget(this);
    list_->setObjectName("applicationList");
    list_->setIconSize(QSize(24, 24));
    list_->setUniformItemSizes(true);
    // A long name ends in "…" at the list's edge (whole in its tooltip): the
    // rows never scroll sideways.
    list_->setTextElideMode(Qt::ElideRight);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    column->addWidget(list_, 1);
    status_ = kit::plainLabel(kLoading, kit::font(12), kit::tint(KitTint::secondary, palette()), this);
    status_->setObjectName("chooserStatus");
    column->addWidget(status_);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = new QPushButton("取消", this);
    cancel->setObjectName("chooserCancel");
    confirm_ = new QPushButton(T::kChooserConfirm, this);
    confirm_->setObjectName("chooserConfirm");
    confirm_->setEnabled(false);
    confirm_->setDefault(true);
    buttons->addWidget(cancel);
    buttons->addWidget(confirm_);
    column->addLayout(buttons);

    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(confirm_, &QPushButton::clicked, this, [this] {
        if (chosenID()) accept();
    });
    connect(search_, &QLineEdit::textChanged, this, [this] { showMatches(); });
    connect(list_, &QListWidget::currentRowChanged, this,
            [this](int row) { confirm_->setEnabled(row >= 0 && row < static_cast<int>(shown_.size())); });
    connect(list_, &QListWidget::itemActivated, this, [this] {
        if (chosenID()) accept();
    });

    if (!load) load = [] { return platform::DesktopEntryIndex::loadFromSystem(); };
    // The destructor joins this thread, so the chooser outlives it; a result
    // posted to a chooser that then goes is dropped with it.
    loader_ = std::jthread([this, load = std::move(load), ownID = std::move(ownID), desktops = currentDesktopNames()] {
        std::vector<ApplicationChoice> choices;
        try {
            choices = applicationChoices(load(), desktops, ownID);
        } catch (const std::exception&) {
            // An unreadable tree lists nothing.
        }
        QMetaObject::invokeMethod(
            this, [this, choices = std::move(choices)]() mutable { setChoices(std::move(choices)); },
            Qt::QueuedConnection);
    });
}

AmbrelApplicationChooser::~AmbrelApplicationChooser() {
    if (loader_.joinable()) loader_.join();
}

std::optional<std::string> AmbrelApplicationChooser::chosenID() const {
    const int row = list_->currentRow();
    if (row < 0 || row >= static_cast<int>(shown_.size())) return std::nullopt;
    return shown_[static_cast<size_t>(row)].id;
}

void AmbrelApplicationChooser::setChoices(std::vector<ApplicationChoice> choices) {
    all_ = std::move(choices);
    loaded_ = true;
    showMatches();
}

void AmbrelApplicationChooser::showMatches() {
    if (!loaded_) return;
    shown_ = matchingApplicationChoices(all_, search_->text().toStdString());
    list_->clear();
    // A row as wide as the list, not as its text: the list then elides a long
    // name instead of laying the row out past its edge.
    int rowHeight = 0;
    for (const auto& choice : shown_) {
        auto* item = new QListWidgetItem(q(choice.name), list_);
        QIcon icon = kit::LocalApplicationIconView::iconOf(choice.icon);
        if (icon.isNull()) icon = QIcon(kit::symbolPixmap("app", kit::tint(KitTint::secondary, palette()), 24, 2.0));
        item->setIcon(icon);
        item->setToolTip("<p>" + q(choice.name).toHtmlEscaped() + "</p><p>" + q(choice.id).toHtmlEscaped() + "</p>");
        if (rowHeight == 0) rowHeight = list_->sizeHintForRow(0);
        item->setSizeHint(QSize(1, rowHeight));
    }
    status_->setText(shown_.empty() ? kNothingFound : QString());
    status_->setVisible(shown_.empty());
    confirm_->setEnabled(false);
}

}  // namespace quenby::app
