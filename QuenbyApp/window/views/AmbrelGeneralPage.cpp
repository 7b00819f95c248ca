#include "QuenbyApp/window/views/AmbrelGeneralPage.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QShowEvent>
#include <QVBoxLayout>

#include <algorithm>

#include "AmbrelKit/panel/AmbrelWrappingLabel.h"
#include "QuenbyApp/shell/AppModel.h"
#include "QuenbyApp/shell/LaunchAtLoginController.h"
#include "QuenbyApp/window/kit/AmbrelActionButton.h"
#include "QuenbyApp/window/kit/AmbrelBusyIndicator.h"
#include "QuenbyApp/window/kit/AmbrelKitStyle.h"
#include "QuenbyApp/window/kit/AmbrelPageHeader.h"
#include "QuenbyApp/window/kit/AmbrelPaintedWidget.h"
#include "QuenbyApp/window/kit/AmbrelSettingsSection.h"
#include "QuenbyApp/window/kit/AmbrelSwitch.h"
#include "QuenbyApp/window/kit/AmbrelSwitchRow.h"
#include "QuenbyApp/window/kit/AmbrelSymbolTile.h"
#include "QuenbyApp/window/views/WorkMarkerSettings.h"
#include "QuenbyApp/window/views/WorkRadarAutoCollapseSetting.h"

namespace quenby::app {

namespace {

namespace T = GeneralPageText;

QString q(const std::string& s) { return QString::fromStdString(s); }

kit::AmbrelSettingsSection* section(size_t index, QWidget* parent) {
    const GeneralPageSection& s = generalPageSections()[index];
    return new kit::AmbrelSettingsSection(q(s.title), q(s.subtitle), s.symbol,
                                          kit::tint(KitTint::secondary, parent->palette()), parent);
}

kit::AmbrelActionButton* kitButton(const QString& title, const std::string& symbol, QWidget* parent) {
    auto* button = new kit::AmbrelActionButton(title, kit::AmbrelActionButton::Style::kit, parent);
    if (!symbol.empty()) button->setSymbol(symbol);
    return button;
}

// A row inside a card with its content laid out horizontally.
QHBoxLayout* insetRow(QWidget* parent, QWidget** row) {
    *row = kit::AmbrelPaintedWidget::insetRow(parent);
    auto* line = new QHBoxLayout(*row);
    line->setContentsMargins(14, 12, 14, 12);
    line->setSpacing(12);
    return line;
}

// A button whose label gives way to a spinner (`label` empty) or follows
// one, 6 apart, the two centred in the button.
void showSpinner(kit::AmbrelActionButton* button, kit::AmbrelBusyIndicator* spinner, bool busy, const QString& label) {
    spinner->setVisible(busy);
    const bool leading = busy && !label.isEmpty();
    button->setLeadingRoom(leading ? spinner->width() + 6 : 0);
    button->setMinimumWidth(busy && !leading ? 44 : 0);
    if (!busy) return;
    const QSize size = button->sizeHint().expandedTo(button->minimumSize());
    const int x = leading ? 10 : (size.width() - spinner->width()) / 2;
    spinner->move(x, (size.height() - spinner->height()) / 2);
    spinner->raise();
}

}  // namespace

AmbrelGeneralPage::AmbrelGeneralPage(AppModel& model, WorkMarkerController* markers,
                                     std::function<void()> showOnboarding, QWidget* parent)
    : QWidget(parent), model_(model) {
    setObjectName("generalPage");
    setMinimumWidth(720);
    const QColor secondary = kit::tint(KitTint::secondary, palette());
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    page->addWidget(new kit::AmbrelPageHeader(T::kTitle, T::kSubtitle, T::kSymbol, secondary,
                                              kit::font(12, QFont::Medium), secondary, this));
    scroll_ = new QScrollArea(this);
    QVBoxLayout* stack = kit::settingsColumn(scroll_);
    QWidget* stackHost = stack->parentWidget();
    page->addWidget(scroll_, 1);

    // 1. Start.
    auto* start = section(0, stackHost);
    start->setObjectName("startSection");
    loginRow_ = addSwitchRow(T::kLaunchAtLogin, T::kLaunchAtLoginDetail, start, "launchAtLoginSwitch", [this](bool on) {
        if (launchAtLogin_) launchAtLogin_->setEnabled(on);
    });
    // The failure's description sits right under the switch it belongs to.
    loginError_ = new ambrel::AmbrelWrappingLabel(QString(), kit::font(11), kit::color(AmbrelTheme::systemRed), start);
    loginError_->setObjectName("launchAtLoginError");
    loginError_->hide();
    start->contentLayout()->addWidget(loginError_);
    runtimeRow_ = addSwitchRow(T::kRuntime, T::kRuntimeDetail, start, "runtimeSwitch",
                               [this](bool on) { model_.setRuntimeEnabled(on); });
    stack->addWidget(start);

    // 2. Floating panel.
    auto* panel = section(1, stackHost);
    panel->setObjectName("assistantSection");
    if (markers) {
        markerSettings_ = new WorkMarkerSettings(*markers, panel);
        panel->contentLayout()->addWidget(markerSettings_);
    }
    capsuleRow_ = addSwitchRow(T::kShowAmbrel, T::kShowAmbrelDetail, panel, "ambrelVisibleSwitch",
                               [this](bool on) { model_.setAmbrelVisible(on); });
    recommendationsRow_ = addSwitchRow(T::kRecommendations, T::kRecommendationsDetail, panel, "recommendationsSwitch",
                                       [this](bool on) { model_.setRecommendationsEnabled(on); });
    QWidget* radarRow = nullptr;
    QHBoxLayout* radar = insetRow(panel, &radarRow);
    radarRow->setObjectName("radarDelayRow");
    radar->setSpacing(0);
    auto* radarTexts = new QVBoxLayout;
    radarTexts->setSpacing(3);
    radarTexts->addWidget(kit::plainLabel(T::kRadar, kit::font(13, QFont::DemiBold), kit::primary(palette()), radarRow));
    auto* radarDetail = kit::plainLabel(T::kRadarDetail, kit::font(10.5, QFont::Medium), secondary, radarRow);
    radarDetail->setWordWrap(true);
    radarTexts->addWidget(radarDetail);
    radar->addLayout(radarTexts, 1);
    radar->addSpacing(18);
    radarDelay_ = new WorkRadarAutoCollapseSetting(model_.defaults(), radarRow);
    radar->addWidget(radarDelay_, 0, Qt::AlignVCenter);
    panel->contentLayout()->addWidget(radarRow);
    stack->addWidget(panel);

    // 3. First-launch wizard.
    auto* wizard = section(2, stackHost);
    wizard->setObjectName("wizardSection");
    auto* rerunRow = new QHBoxLayout;
    auto* rerun = kitButton(T::kRerun, T::kRerunSymbol, wizard);
    rerun->setObjectName("rerunOnboarding");
    connect(rerun, &QAbstractButton::clicked, this, [showOnboarding = std::move(showOnboarding)] {
        if (showOnboarding) showOnboarding();
    });
    rerunRow->addWidget(rerun);
    rerunRow->addStretch(1);
    wizard->contentLayout()->addLayout(rerunRow);
    stack->addWidget(wizard);

    // 4. About: version and update, then diagnostics.
    auto* about = section(3, stackHost);
    about->setObjectName("aboutSection");
    QWidget* versionRow = nullptr;
    QHBoxLayout* version = insetRow(about, &versionRow);
    versionRow->setObjectName("versionRow");
    kit::AmbrelSymbolTile::Look tileLook;
    tileLook.size = 36;
    tileLook.radius = 10;
    tileLook.symbolPixels = 14;
    version->addWidget(new kit::AmbrelSymbolTile(T::kVersionSymbol, secondary, tileLook, versionRow));
    auto* versionTexts = new QVBoxLayout;
    versionTexts->setSpacing(3);
    versionLabel_ = kit::plainLabel(QString(), kit::font(13.5, QFont::DemiBold), kit::primary(palette()), versionRow);
    versionLabel_->setObjectName("versionLabel");
    versionTexts->addWidget(versionLabel_);
    updateNote_ = new ambrel::AmbrelWrappingLabel(QString(), kit::font(11), secondary, versionRow);
    updateNote_->setObjectName("updateNote");
    versionTexts->addWidget(updateNote_);
    version->addLayout(versionTexts, 1);
    version->addSpacing(2);
    auto* copy = kitButton(T::kCopyVersion, T::kCopyVersionSymbol, versionRow);
    copy->setObjectName("copyVersion");
    connect(copy, &QAbstractButton::clicked, this, [this] {
        QClipboard* clipboard = QGuiApplication::clipboard();
        clipboard->clear();
        clipboard->setText(q(model_.versionCopyText()));
    });
    version->addWidget(copy, 0, Qt::AlignVCenter);
    updateButton_ = kitButton(T::kCheckForUpdates, T::kCheckSymbol, versionRow);
    updateButton_->setObjectName("updateButton");
    updateSpinner_ = new kit::AmbrelBusyIndicator(12, updateButton_);
    updateSpinner_->hide();
    // Install: the prepared update, else a check; progress: the update's
    // prompt; check: a main-thread task.
    connect(updateButton_, &QAbstractButton::clicked, this, [this] {
        switch (content_.updateButton.action) {
            case GeneralUpdateAction::install: model_.installOrCheckForUpdates(); return;
            case GeneralUpdateAction::showProgress: model_.showUpdateInFocus(); return;
            case GeneralUpdateAction::check: model_.checkForUpdates(); return;
        }
    });
    version->addWidget(updateButton_, 0, Qt::AlignVCenter);
    about->contentLayout()->addWidget(versionRow);

    QWidget* diagnosticsRow = nullptr;
    QHBoxLayout* diagnostics = insetRow(about, &diagnosticsRow);
    diagnosticsRow->setObjectName("diagnosticsRow");
    auto* diagnosticTexts = new QVBoxLayout;
    diagnosticTexts->setSpacing(4);
    diagnosticTexts->addWidget(
        kit::plainLabel(T::kDiagnosticsTitle, kit::font(13.5, QFont::DemiBold), kit::primary(palette()), diagnosticsRow));
    auto* diagnosticDetail = kit::plainLabel(T::kDiagnosticsDetail, kit::font(11), secondary, diagnosticsRow);
    diagnosticDetail->setWordWrap(true);
    diagnosticTexts->addWidget(diagnosticDetail);
    exportMessage_ = new ambrel::AmbrelWrappingLabel(QString(), kit::font(11), secondary, diagnosticsRow);
    exportMessage_->setObjectName("exportMessage");
    exportMessage_->hide();
    diagnosticTexts->addWidget(exportMessage_);
    diagnostics->addLayout(diagnosticTexts, 1);
    diagnostics->addSpacing(2);
    exportButton_ = kitButton(T::kExport, T::kExportSymbol, diagnosticsRow);
    exportButton_->setObjectName("exportDiagnostics");
    exportSpinner_ = new kit::AmbrelBusyIndicator(12, exportButton_);
    exportSpinner_->hide();
    connect(exportButton_, &QAbstractButton::clicked, this, [this] { model_.exportDiagnostics(); });
    diagnostics->addWidget(exportButton_, 0, Qt::AlignVCenter);
    about->contentLayout()->addWidget(diagnosticsRow);
    stack->addWidget(about);
    stack->addStretch(1);

    observer_ = model_.addChangeObserver([this] {
        if (markerSettings_) markerSettings_->refresh();
        refresh();
    });
    refresh();
}

AmbrelGeneralPage::~AmbrelGeneralPage() {
    model_.removeChangeObserver(observer_);
    if (launchAtLogin_) launchAtLogin_->setOnChange({});
}

kit::AmbrelSwitchRow* AmbrelGeneralPage::addSwitchRow(const char* title, const char* detail,
                                                     kit::AmbrelSettingsSection* section, const char* name,
                                                     std::function<void(bool)> flip) {
    auto* row = new kit::AmbrelSwitchRow(title, detail, section);
    row->toggle()->setObjectName(name);
    // The switch then shows what the model or the controller holds.
    connect(row->toggle(), &QAbstractButton::toggled, this, [this, flip = std::move(flip)](bool on) {
        flip(on);
        refresh();
    });
    section->contentLayout()->addWidget(row);
    return row;
}

void AmbrelGeneralPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (event->spontaneous()) return;
    // Made when the page is first shown (it reads the login item at once),
    // read again each time the page appears; the files are touched on the
    // settings writer, never here.
    if (!launchAtLogin_) {
        launchAtLogin_ = std::make_unique<LaunchAtLoginController>(
            LaunchAtLoginController::applicationLoginItem(model_.runtimeEnvironment()), model_.mainScheduler(),
            model_.settingsWriter());
        launchAtLogin_->setOnChange([this] { refresh(); });
    } else {
        launchAtLogin_->refresh();
    }
}

void AmbrelGeneralPage::refresh() {
    setContent(generalPageContent(generalPageInput(model_, launchAtLogin_.get())));
}

void AmbrelGeneralPage::setContent(GeneralPageContent content) {
    if (hasContent_ && content == content_) return;
    hasContent_ = true;
    content_ = std::move(content);

    loginRow_->setOn(content_.launchAtLogin);
    loginError_->setVisible(content_.launchAtLoginError.has_value());
    ambrel::setWrappedText(loginError_, q(content_.launchAtLoginError.value_or("")));
    runtimeRow_->setOn(content_.runtimeEnabled);
    capsuleRow_->setOn(content_.ambrelVisible);
    recommendationsRow_->setOn(content_.recommendationsEnabled);

    versionLabel_->setText(q(content_.appVersionLabel));
    ambrel::setWrappedText(updateNote_, q(content_.updateNote.text));
    QPalette notePalette = updateNote_->palette();
    notePalette.setColor(QPalette::WindowText, content_.updateNote.isError ? kit::color(AmbrelTheme::systemRed)
                                                                           : kit::tint(KitTint::secondary, palette()));
    updateNote_->setPalette(notePalette);
    const GeneralUpdateButton& update = content_.updateButton;
    updateButton_->setText(q(update.label));
    updateButton_->setAccessibleName(q(update.showsProgress ? T::kCheckForUpdates : update.label));
    updateButton_->setSymbol(update.symbol);
    updateButton_->setEnabled(update.isEnabled);
    updateButton_->setToolTip(q(update.tooltip.value_or("")));
    showSpinner(updateButton_, updateSpinner_, update.showsProgress, q(update.label));
    updateButton_->updateGeometry();

    const GeneralDiagnosticsRow& diagnostics = content_.diagnostics;
    exportMessage_->setVisible(diagnostics.message.has_value());
    ambrel::setWrappedText(exportMessage_, q(diagnostics.message.value_or("")));
    QPalette messagePalette = exportMessage_->palette();
    messagePalette.setColor(QPalette::WindowText, diagnostics.messageIsError ? kit::color(AmbrelTheme::systemRed)
                                                                             : kit::tint(KitTint::secondary, palette()));
    exportMessage_->setPalette(messagePalette);
    exportButton_->setText(q(diagnostics.buttonLabel));
    exportButton_->setAccessibleName(q(diagnostics.buttonLabel));
    exportButton_->setSymbol(diagnostics.buttonSymbol);
    exportButton_->setEnabled(diagnostics.buttonEnabled);
    showSpinner(exportButton_, exportSpinner_, diagnostics.isExporting, q(diagnostics.buttonLabel));
    exportButton_->updateGeometry();
}

}  // namespace quenby::app
