#include "QuenbyApp/window/views/AmbrelCapturePage.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include "AmbrelKit/panel/AmbrelWrappingLabel.h"
#include "QuenbyApp/shell/AppModel.h"
#include "QuenbyApp/shell/ObservationExclusion.h"
#include "QuenbyApp/window/MemoryPagesModelInput.h"
#include "QuenbyApp/window/kit/AmbrelActionButton.h"
#include "QuenbyApp/window/kit/AmbrelConfirmationDialog.h"
#include "QuenbyApp/window/kit/AmbrelElidedLabel.h"
#include "QuenbyApp/window/kit/AmbrelPaintedWidget.h"
#include "QuenbyApp/window/kit/AmbrelCapsuleLabel.h"
#include "QuenbyApp/window/kit/AmbrelKitStyle.h"
#include "QuenbyApp/window/kit/AmbrelPageHeader.h"
#include "QuenbyApp/window/kit/AmbrelSegmentedControl.h"
#include "QuenbyApp/window/kit/AmbrelSettingsSection.h"
#include "QuenbyApp/window/kit/AmbrelSwitch.h"
#include "QuenbyApp/window/kit/AmbrelSwitchRow.h"
#include "QuenbyApp/window/kit/AmbrelSymbolTile.h"
#include "QuenbyApp/window/kit/LocalApplicationLabelView.h"
#include "QuenbyApp/window/views/AmbrelApplicationChooser.h"

namespace quenby::app {

namespace {

namespace T = CapturePageText;

QString q(const std::string& s) { return QString::fromStdString(s); }

// The run state's dot: a 30-point disc of the tint at 0.13 around an 8-point one.
class StatusDot final : public QWidget {
public:
    explicit StatusDot(QWidget* parent) : QWidget(parent) { setFixedSize(30, 30); }
    void setTint(KitTint tint) {
        tint_ = tint;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(kit::tint(tint_, palette(), 0.13));
        p.drawEllipse(QRectF(0, 0, 30, 30));
        p.setBrush(kit::tint(tint_, palette()));
        p.drawEllipse(QRectF(11, 11, 8, 8));
    }

private:
    KitTint tint_ = KitTint::secondary;
};

QLabel* symbolLabel(const std::string& symbol, const QColor& color, int pixels, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setPixmap(kit::symbolPixmap(symbol, color, pixels, 2.0));
    label->setFixedSize(pixels + 2, pixels + 2);
    return label;
}

QWidget* captionNote(const std::string& symbol, const QString& text, QWidget* parent) {
    auto* line = new QWidget(parent);
    auto* row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(5);
    if (!symbol.empty())
        row->addWidget(symbolLabel(symbol, kit::tint(KitTint::secondary, parent->palette()), 12, line), 0,
                       Qt::AlignTop);
    auto* label = kit::plainLabel(text, kit::font(11), kit::tint(KitTint::secondary, parent->palette()), line);
    label->setWordWrap(true);
    row->addWidget(label, 1);
    return line;
}

kit::AmbrelActionButton* kitButton(const QString& title, const std::string& symbol, QWidget* parent) {
    auto* button = new kit::AmbrelActionButton(title, kit::AmbrelActionButton::Style::kit, parent);
    if (!symbol.empty()) button->setSymbol(symbol);
    return button;
}

}  // namespace

AmbrelCapturePage::AmbrelCapturePage(AppModel& model, MemoryController* memory, QWidget* parent)
    : QWidget(parent), model_(model), memory_(memory) {
    setObjectName("capturePage");
    setMinimumWidth(720);
    const QColor secondary = kit::tint(KitTint::secondary, palette());
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    page->addWidget(new kit::AmbrelPageHeader(T::kTitle, T::kSubtitle, "hand.raised.fill", secondary,
                                              kit::font(12, QFont::Medium), secondary, this));

    auto* scroll = new QScrollArea(this);
    QVBoxLayout* stack = kit::settingsColumn(scroll);
    QWidget* stackHost = stack->parentWidget();
    page->addWidget(scroll, 1);

    // 0. Privacy rules that could not be read: nothing is recorded until mended.
    auto* rulesNotice = new kit::AmbrelSettingsSection(T::kPrivacyRulesTitle, QString(T::kPrivacyRulesSubtitle),
                                                       "exclamationmark.triangle.fill",
                                                       kit::tint(KitTint::warning, palette()), stackHost);
    rulesNotice->setObjectName("privacyRulesNotice");
    auto* rulesNote = new ambrel::AmbrelWrappingLabel(T::kPrivacyRulesNote, kit::font(12.5),
                                                      kit::primary(palette()), rulesNotice);
    rulesNote->setObjectName("privacyRulesNote");
    rulesNotice->contentLayout()->addWidget(rulesNote);
    auto* restoreRow = new QHBoxLayout;
    auto* restore = kitButton(T::kRestoreDefaultRules, "arrow.uturn.backward", rulesNotice);
    restore->setObjectName("restoreDefaultRules");
    connect(restore, &QAbstractButton::clicked, this, [this] { model_.restoreDefaultObservationSettings(); });
    restoreRow->addWidget(restore);
    restoreRow->addStretch(1);
    rulesNotice->contentLayout()->addLayout(restoreRow);
    rulesNotice->hide();
    privacyRulesNotice_ = rulesNotice;
    stack->addWidget(rulesNotice);

    // 1. Run state.
    auto* run = new kit::AmbrelSettingsSection(T::kRunTitle, QString(T::kRunSubtitle), "power",
                                               kit::tint(KitTint::warning, palette()), stackHost);
    run->setObjectName("runSection");
    // The tile has no meta-object of its own: found by its C++ type.
    runSectionTile_ = nullptr;
    for (QWidget* child : run->findChildren<QWidget*>())
        if (dynamic_cast<kit::AmbrelSymbolTile*>(child)) runSectionTile_ = child;
    auto* runRow = new QHBoxLayout;
    runRow->setSpacing(11);
    runDot_ = new StatusDot(run);
    runRow->addWidget(runDot_);
    auto* runTexts = new QVBoxLayout;
    runTexts->setSpacing(2);
    runLabel_ = kit::plainLabel(QString(), kit::font(13, QFont::DemiBold), kit::primary(palette()), run);
    runLabel_->setObjectName("captureLabel");
    runDetail_ = kit::plainLabel(QString(), kit::font(11), secondary, run);
    runDetail_->setObjectName("captureDetail");
    runDetail_->setWordWrap(true);
    runTexts->addWidget(runLabel_);
    runTexts->addWidget(runDetail_);
    runRow->addLayout(runTexts, 1);
    runButton_ = kitButton(QString(), "pause.fill", run);
    runButton_->setObjectName("runtimeButton");
    connect(runButton_, &QAbstractButton::clicked, this, [this] { model_.setRuntimeEnabled(!model_.runtimeEnabled()); });
    runRow->addWidget(runButton_, 0, Qt::AlignVCenter);
    run->contentLayout()->addLayout(runRow);
    stack->addWidget(run);

    // 2. Permissions.
    auto* permissions = new kit::AmbrelSettingsSection(T::kPermissionTitle, QString(T::kPermissionSubtitle),
                                                       "lock.shield.fill", secondary, stackHost);
    permissions->setObjectName("permissionSection");
    installationIssue_ = new ambrel::AmbrelWrappingLabel(QString(), kit::font(12.5, QFont::Medium),
                                                      kit::primary(palette()), permissions);
    installationIssue_->hide();
    permissions->contentLayout()->addWidget(installationIssue_);
    auto* permissionRow = new QHBoxLayout;
    permissionRow->setSpacing(10);
    permissionIcon_ = new QLabel(permissions);
    permissionIcon_->setFixedSize(17, 17);
    permissionRow->addWidget(permissionIcon_);
    permissionRow->addWidget(
        kit::plainLabel(T::kAccessibility, kit::font(12.5, QFont::DemiBold), kit::primary(palette()), permissions));
    permissionRow->addStretch(1);
    grantedBadge_ = new kit::AmbrelCapsuleLabel(T::kGranted, {}, permissions);
    grantedBadge_->setObjectName("grantedBadge");
    permissionRow->addWidget(grantedBadge_);
    grantButton_ = kitButton(T::kGrant, "", permissions);
    grantButton_->setObjectName("grantButton");
    connect(grantButton_, &QAbstractButton::clicked, this, [this] { model_.requestAccessibilityPermission(); });
    permissionRow->addWidget(grantButton_);
    permissions->contentLayout()->addLayout(permissionRow);
    // A grant that this process cannot see until it starts again. The system's
    // permission reset has no counterpart on this desktop: only the relaunch.
    restartRow_ = new QWidget(permissions);
    restartRow_->setObjectName("restartRow");
    auto* restart = new QHBoxLayout(restartRow_);
    restart->setContentsMargins(0, 0, 0, 0);
    restart->setSpacing(10);
    restart->addWidget(symbolLabel("arrow.clockwise.circle", kit::tint(KitTint::warning, palette()), 15, restartRow_));
    auto* restartHint = kit::plainLabel(T::kRestartHint, kit::font(11), kit::tint(KitTint::secondary, palette()),
                                        restartRow_);
    restartHint->setWordWrap(true);
    restart->addWidget(restartHint, 1);
    relaunchButton_ = kitButton(T::kRelaunch, "", restartRow_);
    relaunchButton_->setObjectName("relaunchButton");
    connect(relaunchButton_, &QAbstractButton::clicked, this, [this] { model_.relaunchApplication(); });
    restart->addWidget(relaunchButton_);
    restartRow_->hide();
    permissions->contentLayout()->addWidget(restartRow_);
    QWidget* permissionNote = captionNote("", T::kPermissionNote, permissions);
    permissionNote_ = permissionNote->findChild<QLabel*>();
    permissionNote_->setObjectName("permissionNote");
    permissions->contentLayout()->addWidget(permissionNote);
    stack->addWidget(permissions);

    // 3. Typed text.
    auto* typed = new kit::AmbrelSettingsSection(T::kTypedTitle, QString(T::kTypedSubtitle), "text.cursor", secondary,
                                                 stackHost);
    typed->setObjectName("typedTextSection");
    typedText_ = new kit::AmbrelSwitchRow(T::kTypedSwitchTitle, T::kTypedSwitchDetail, typed);
    typedText_->toggle()->setObjectName("typedTextSwitch");
    connect(typedText_->toggle(), &QAbstractButton::toggled, this, [this](bool on) {
        model_.setCaptureTypedText(on);
        typedText_->setOn(content_.captureTypedText);
    });
    typed->contentLayout()->addWidget(typedText_);
    typed->contentLayout()->addWidget(captionNote("lock.shield", T::kTypedNote, typed));
    stack->addWidget(typed);

    // 4. Exclusions.
    auto* exclusions = new kit::AmbrelSettingsSection(T::kExclusionTitle, QString(T::kExclusionSubtitle),
                                                      "eye.slash.fill", secondary, stackHost);
    exclusions->setObjectName("exclusionSection");
    auto* scopeColumn = new QVBoxLayout;
    scopeColumn->setSpacing(7);
    scopeColumn->addWidget(kit::plainLabel(T::kScopeCaption, kit::font(11, QFont::DemiBold), secondary, exclusions));
    auto* picker = new QWidget(exclusions);
    picker->setObjectName("scopePicker");
    auto* pickerRow = new QHBoxLayout(picker);
    pickerRow->setContentsMargins(0, 0, 0, 0);
    pickerRow->setSpacing(2);
    scopes_ = new kit::AmbrelSegmentedControl({T::kScopeApplication, T::kScopeWebsite}, picker);
    scopes_->setOnSelect([this](int index) {
        setExclusionScope(index == 0 ? ObservationRuleScope::application : ObservationRuleScope::url);
    });
    pickerRow->addWidget(scopes_);
    pickerRow->addStretch(1);
    scopeColumn->addWidget(picker);
    exclusions->contentLayout()->addLayout(scopeColumn);

    applicationAddRow_ = new QWidget(exclusions);
    auto* appRow = new QHBoxLayout(applicationAddRow_);
    appRow->setContentsMargins(0, 0, 0, 0);
    auto* choose = kitButton(T::kChooseApplication, "plus.app", applicationAddRow_);
    choose->setObjectName("chooseApplication");
    connect(choose, &QAbstractButton::clicked, this, [this] { chooseExcludedApplication(); });
    appRow->addWidget(choose);
    appRow->addStretch(1);
    appRow->addWidget(kit::plainLabel(T::kChooseHint, kit::font(11), secondary, applicationAddRow_));
    exclusions->contentLayout()->addWidget(applicationAddRow_);

    websiteAddRow_ = new QWidget(exclusions);
    auto* siteRow = new QHBoxLayout(websiteAddRow_);
    siteRow->setContentsMargins(0, 0, 0, 0);
    siteRow->setSpacing(8);
    domain_ = new QLineEdit(websiteAddRow_);
    domain_->setObjectName("domainField");
    domain_->setPlaceholderText(T::kDomainPlaceholder);
    domain_->setFont(kit::font(13));
    siteRow->addWidget(domain_, 1);
    add_ = new kit::AmbrelActionButton(T::kAdd, kit::AmbrelActionButton::Style::bordered, websiteAddRow_);
    add_->setObjectName("addWebsite");
    add_->setEnabled(false);
    // Why the typed text is no website: under the field, which keeps the text.
    domainProblem_ = kit::plainLabel(QString(), kit::font(11), kit::tint(KitTint::risk, palette()), exclusions);
    domainProblem_->setObjectName("domainProblem");
    domainProblem_->setWordWrap(true);
    domainProblem_->hide();
    connect(domain_, &QLineEdit::textChanged, this, [this](const QString& text) {
        add_->setEnabled(canAddWebsiteExclusion(text.toStdString()));
        domainProblem_->hide();
    });
    connect(add_, &QAbstractButton::clicked, this, [this] { addWebsiteExclusion(); });
    siteRow->addWidget(add_);
    websiteAddRow_->hide();
    exclusions->contentLayout()->addWidget(websiteAddRow_);
    exclusions->contentLayout()->addWidget(domainProblem_);

    auto* rules = new QWidget(exclusions);
    rules->setObjectName("exclusionRules");
    ruleList_ = new QVBoxLayout(rules);
    ruleList_->setContentsMargins(0, 0, 0, 0);
    ruleList_->setSpacing(8);
    exclusions->contentLayout()->addWidget(rules);
    stack->addWidget(exclusions);

    // 5. Local data.
    auto* data = new kit::AmbrelSettingsSection(T::kDataTitle, QString(T::kDataSubtitle), "internaldrive.fill",
                                                secondary, stackHost);
    data->setObjectName("dataSection");
    auto* dataRow = new QHBoxLayout;
    dataRow->setSpacing(10);
    auto* clearHistory = kitButton(T::kClearHistory, "trash", data);
    clearHistory->setObjectName("clearHistory");
    clearHistory->setTint(kit::color(AmbrelTheme::systemRed));
    connect(clearHistory, &QAbstractButton::clicked, this, [this] {
        confirm(T::kClearHistoryTitle, T::kClearHistory, T::kClearHistoryMessage, [this] { model_.clearHistory(); });
    });
    auto* clearMemories = kitButton(T::kClearMemories, "trash", data);
    clearMemories->setObjectName("clearMemories");
    clearMemories->setTint(kit::color(AmbrelTheme::systemRed));
    connect(clearMemories, &QAbstractButton::clicked, this, [this] {
        confirm(T::kClearMemoriesTitle, T::kClearMemories, T::kClearMemoriesMessage, [this] {
            if (memory_) memory_->clearMemories([] {});
        });
    });
    dataRow->addWidget(clearHistory);
    dataRow->addWidget(clearMemories);
    dataRow->addStretch(1);
    data->contentLayout()->addLayout(dataRow);
    stack->addWidget(data);
    stack->addStretch(1);

    // The permission is re-read every second while the page is shown.
    permissionPoll_.setInterval(1000);
    connect(&permissionPoll_, &QTimer::timeout, this, [this] {
        model_.refreshSystemPermissions();
        ++permissionRevision_;
    });

    observer_ = model_.addChangeObserver([this] { refresh(); });
    refresh();
}

AmbrelCapturePage::~AmbrelCapturePage() {
    model_.removeChangeObserver(observer_);
    // A chooser still open ends its bracket.
    if (chooser_) model_.capture().endSystemPanelInteraction();
}

void AmbrelCapturePage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    permissionPoll_.start();
}

void AmbrelCapturePage::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    permissionPoll_.stop();
}

void AmbrelCapturePage::addWebsiteExclusion() {
    const std::string typed = domain_->text().toStdString();
    const ExclusionDomainCheck check = checkExclusionDomain(typed);
    if (check.problem) {
        domainProblem_->setText(q(*check.problem));
        domainProblem_->show();
        return;
    }
    model_.addExclusion(scope_, typed);
    domain_->clear();
}

void AmbrelCapturePage::setExclusionScope(ObservationRuleScope scope) {
    scope_ = scope;
    scopes_->setSelectedIndex(scope == ObservationRuleScope::application ? 0 : 1);
    // The domain field keeps its text across switches.
    applicationAddRow_->setVisible(scope == ObservationRuleScope::application);
    websiteAddRow_->setVisible(scope == ObservationRuleScope::url);
    if (scope != ObservationRuleScope::url) domainProblem_->hide();
}

void AmbrelCapturePage::refresh() {
    CapturePageContent content = capturePageContent(capturePageInput(model_));
    if (hasContent_ && content == content_) return;
    const bool rulesChanged = !hasContent_ || content.exclusionRules != content_.exclusionRules;
    hasContent_ = true;
    content_ = std::move(content);

    if (auto* tile = dynamic_cast<kit::AmbrelSymbolTile*>(runSectionTile_)) {
        QColor tint = kit::tint(content_.runStateTint, palette());
        tint.setAlphaF(tint.alphaF() * 0.76F);
        tile->setSymbol(content_.runStateSymbol);
        tile->setSymbolColor(tint);
    }
    privacyRulesNotice_->setVisible(content_.showsPrivacyRulesNotice);
    static_cast<StatusDot*>(runDot_)->setTint(content_.captureTint);
    runLabel_->setText(q(content_.captureLabel));
    runDetail_->setText(q(content_.captureDetail));
    runButton_->setText(q(content_.captureActionLabel));
    runButton_->setAccessibleName(q(content_.captureActionLabel));
    runButton_->setSymbol(content_.captureActionSymbol);
    runButton_->updateGeometry();

    installationIssue_->setVisible(content_.installationIssue.has_value());
    ambrel::setWrappedText(installationIssue_, q(content_.installationIssue.value_or("")));
    const bool granted = content_.accessibilityGranted;
    permissionIcon_->setPixmap(kit::symbolPixmap(granted ? "checkmark.circle.fill" : "exclamationmark.circle.fill",
                                                 kit::tint(granted ? KitTint::positive : KitTint::warning, palette()),
                                                 15, 2.0));
    permissionNote_->setText(q(content_.permissionNote));
    grantedBadge_->setVisible(granted);
    grantButton_->setVisible(!granted);
    restartRow_->setVisible(content_.showsRestartRow);
    relaunchButton_->setText(q(content_.isRelaunching ? T::kRelaunching : T::kRelaunch));
    relaunchButton_->setEnabled(!content_.isRelaunching);
    relaunchButton_->updateGeometry();

    typedText_->setOn(content_.captureTypedText);
    if (rulesChanged) rebuildRules();
}

void AmbrelCapturePage::rebuildRules() {
    kit::discardWidgets(ruleRows_);
    QWidget* host = ruleList_->parentWidget();
    for (const ObservationRule& rule : content_.exclusionRules) {
        auto* row = kit::AmbrelPaintedWidget::insetRow(host);
        row->setObjectName("exclusionRule");
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(12, 8, 8, 8);
        line->setSpacing(8);
        if (rule.bundleIdentifier) {
            line->addWidget(new kit::LocalApplicationLabelView(*rule.bundleIdentifier, 22, kit::font(13), true, row));
        } else {
            line->addWidget(symbolLabel("globe", kit::tint(KitTint::secondary, palette()), 14, row));
            // A long host is cut with "…", whole in the tooltip: the row's
            // delete button stays on the page.
            auto* host = new kit::AmbrelElidedLabel(q(websiteRuleText(rule)), kit::font(13), kit::primary(palette()),
                                                    row, Qt::ElideMiddle);
            host->setObjectName("websiteRule");
            line->addWidget(host, 1);
        }
        if (rule.bundleIdentifier) line->addStretch(1);
        auto* remove = new QToolButton(row);
        remove->setObjectName("removeRule");
        remove->setAccessibleName("移除");
        remove->setAutoRaise(true);
        remove->setCursor(Qt::PointingHandCursor);
        remove->setIcon(QIcon(kit::symbolPixmap("trash", kit::color(AmbrelTheme::systemRed), 14, 2.0)));
        const Uuid id = rule.id;
        connect(remove, &QToolButton::clicked, this, [this, id] { model_.removeObservationRule(id); });
        line->addWidget(remove);
        ruleList_->addWidget(row);
        ruleRows_.push_back(row);
    }
    ruleList_->parentWidget()->setVisible(!ruleRows_.empty());
}

void AmbrelCapturePage::confirm(const char* title, const char* button, const char* message,
                                std::function<void()> action) {
    if (confirmation_) return;
    confirmation_ = kit::AmbrelConfirmationDialog::open(this, {title, message, button, true}, std::move(action));
}

void AmbrelCapturePage::chooseExcludedApplication() {
    if (chooser_) return;
    auto* dialog = new AmbrelApplicationChooser(this, chooserLoader_);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    chooser_ = dialog;
    // Capture rests while the application's own dialog is in front.
    model_.capture().beginSystemPanelInteraction();
    connect(dialog, &QDialog::finished, this, [this, dialog](int result) {
        finishApplicationChoice(result == QDialog::Accepted ? dialog->chosenID() : std::nullopt);
    });
    dialog->open();
}

void AmbrelCapturePage::finishApplicationChoice(const std::optional<std::string>& applicationID) {
    chooser_ = nullptr;
    if (applicationID) {
        if (platform::DesktopEntryIndex::isDesktopFileId(*applicationID))
            model_.addExclusion(ObservationRuleScope::application, *applicationID);
        else
            model_.showErrorMessage(T::kUnreadableApplication);
    }
    model_.capture().endSystemPanelInteraction();
}

}  // namespace quenby::app
