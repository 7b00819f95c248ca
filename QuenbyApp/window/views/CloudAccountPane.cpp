#include "QuenbyApp/window/views/CloudAccountPane.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "QuenbyApp/window/kit/AmbrelActionButton.h"
#include "QuenbyApp/window/kit/AmbrelBusyIndicator.h"
#include "QuenbyApp/window/kit/AmbrelConfirmationDialog.h"
#include "QuenbyApp/window/kit/AmbrelKitStyle.h"
#include "QuenbyApp/window/kit/AmbrelSegmentedControl.h"
#include "QuenbyApp/window/kit/AmbrelSettingsSection.h"
#include "QuenbyApp/window/views/CloudAccountManagementPane.h"
#include "QuenbyApp/window/views/CloudMembershipPane.h"
#include "QuenbyApp/window/views/CloudPaneParts.h"

namespace quenby::app {

namespace {

namespace T = CloudAccountPaneText;
using namespace cloud_parts;

kit::AmbrelSettingsSection* section(const char* title, const char* subtitle, const char* symbol, const char* name,
                                    QWidget* parent) {
    auto* s = new kit::AmbrelSettingsSection(title, QString(subtitle), symbol, secondary(parent), parent);
    s->setObjectName(name);
    return s;
}

}  // namespace

CloudAccountPane::CloudAccountPane(CloudAccountController& controller, OpenLink openLink, QWidget* parent)
    : QWidget(parent), model_(controller), binding_(*this, model_, [this] { refresh(); }), openLink_(std::move(openLink)) {
    setObjectName("cloudAccountPane");
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    // Items 16 apart: a section's shadow room counts toward it.
    stack->setSpacing(16 - kit::AmbrelSettingsSection::kShadowBottom);
    buildModeSection();
    buildAccountSection();
    buildConsentSection();

    commerceHost_ = new QWidget(this);
    commerceHost_->setObjectName("cloudCommercePanes");
    auto* commerce = new QVBoxLayout(commerceHost_);
    commerce->setContentsMargins(0, 0, 0, 0);
    commerce->setSpacing(16 - kit::AmbrelSettingsSection::kShadowBottom);
    stack->addWidget(commerceHost_);

    if (controller.allowsDevelopment()) buildDevelopmentSection();
    stack->addStretch(1);
    refresh();
}

CloudAccountPane::~CloudAccountPane() {
    // The commerce panes use the commerce controller that the pane model owns,
    // and those of a session that ended are only marked for deletion: all of
    // them go before the model does.
    delete commerceHost_;
}

CloudAccountPane::Feedback CloudAccountPane::buildFeedback(CloudAccountPaneArea area, QWidget* parent) {
    static const char* const names[] = {"cloudModeFeedback", "cloudAccountFeedback", "cloudConsentFeedback",
                                        "cloudDevelopmentFeedback"};
    Feedback f;
    QBoxLayout* line = nullptr;
    f.line = row(parent, 8, &line);
    f.line->setObjectName(names[static_cast<int>(area)]);
    f.progress = new kit::AmbrelBusyIndicator(16, f.line);
    f.progress->setObjectName("cloudProgress");
    line->addWidget(f.progress, 0, Qt::AlignTop);
    f.message = symbolLine(T::kMessageSymbol, QString(), 12.5, secondary(this), f.line, &f.text);
    f.message->setObjectName("cloudMessage");
    f.text->setObjectName("cloudMessageText");
    f.text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    line->addWidget(f.message, 1);
    f.line->hide();
    feedback_[static_cast<int>(area)] = f;
    return f;
}

QWidget* CloudAccountPane::feedback(CloudAccountPaneArea area) const { return feedback_[static_cast<int>(area)].line; }

void CloudAccountPane::showFeedback(const CloudAccountPanePresentation& p) {
    for (int i = 0; i < 4; ++i) {
        const Feedback& f = feedback_[i];
        if (!f.line) continue;
        const bool here = static_cast<int>(p.feedbackArea) == i;
        const QString text = here && p.message ? q(*p.message) : QString();
        const bool newText = !text.isEmpty() && (f.text->text() != text || !f.line->isVisibleTo(this));
        setText(f.text, text);
        f.message->setVisible(!text.isEmpty());
        f.progress->setVisible(here && p.showsProgress);
        f.line->setVisible(!text.isEmpty() || (here && p.showsProgress));
        // A new answer is brought into view where the pane scrolls (the page, the setup sheet).
        if (newText) kit::revealInScrollArea(f.line);
    }
}

void CloudAccountPane::buildModeSection() {
    auto* s = section(T::kModeTitle, T::kModeSubtitle, T::kModeSymbol, "cloudModeSection", this);
    mode_ = new kit::AmbrelSegmentedControl({T::kModeLocal, T::kModeCloud}, s);
    mode_->setObjectName("cloud-mode");
    mode_->setAccessibleName(T::kModePickerLabel);
    mode_->setOnSelect([this](int index) {
        model_.selectMode(index == 1 ? ModelExecutionMode::cloud : ModelExecutionMode::local);
        // The picker keeps no choice of its own: it shows the snapshot's mode until that changes.
        refresh();
    });
    QBoxLayout* line = nullptr;
    QWidget* picker = row(s, 12, &line);
    line->addWidget(kit::plainLabel(T::kModePickerLabel, kit::font(13), kit::primary(palette()), picker));
    line->addWidget(mode_);
    line->addStretch(1);
    s->contentLayout()->addWidget(picker);
    cloudUnconfigured_ = symbolLine(T::kNotConfiguredSymbol, T::kCloudChosenUnconfigured, 12.5,
                                    kit::color(AmbrelTheme::systemOrange), s);
    cloudUnconfigured_->setObjectName("cloudChosenUnconfigured");
    s->contentLayout()->addWidget(cloudUnconfigured_);
    s->contentLayout()->addWidget(text(T::kModeNote, 11.5, secondary(this), s));
    s->contentLayout()->addWidget(buildFeedback(CloudAccountPaneArea::mode, s).line);
    layout()->addWidget(s);
}

void CloudAccountPane::buildAccountSection() {
    auto* s = section(T::kAccountTitle, T::kAccountSubtitle, T::kAccountSymbol, "cloudAccountSection", this);
    QBoxLayout* l = nullptr;

    // Signed in.
    signedIn_ = column(s, 10, &l);
    signedIn_->setObjectName("cloudSignedIn");
    QBoxLayout* top = nullptr;
    QWidget* topRow = row(signedIn_, 10, &top);
    // A long label wraps rather than pushing the buttons out of the window.
    accountLabel_ = text(QString(), 14, kit::primary(palette()), topRow, QFont::DemiBold);
    accountLabel_->setObjectName("cloudAccountLabel");
    top->addWidget(accountLabel_, 1);
    refreshStatus_ = button(T::kRefreshStatus, ButtonRole::standard, "cloudRefreshStatus", topRow);
    connect(refreshStatus_, &QAbstractButton::clicked, this, [this] { model_.refresh(); });
    top->addWidget(refreshStatus_);
    auto* logout = button(T::kLogout, ButtonRole::destructive, "cloudLogout", topRow);
    connect(logout, &QAbstractButton::clicked, this, [this] { model_.logout(); });
    top->addWidget(logout);
    l->addWidget(topRow);
    l->addWidget(labelledValue(T::kUnitsLabel, &units_, signedIn_));
    units_->setObjectName("cloudUnits");
    l->addWidget(text(T::kUnitsNote, 11.5, secondary(this), signedIn_));
    s->contentLayout()->addWidget(signedIn_);

    // Signed out, with an address.
    signedOut_ = column(s, 10, &l);
    signedOut_->setObjectName("cloudSignedOut");
    phone_ = field(T::kPhonePlaceholder, T::kPhoneID, false, signedOut_);
    phone_->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    connect(phone_, &QLineEdit::textEdited, this, [this](const QString& value) { model_.setPhone(value.toStdString()); });
    l->addWidget(phone_);
    QBoxLayout* codeLine = nullptr;
    QWidget* codeRow = row(signedOut_, 10, &codeLine);
    code_ = field(T::kCodePlaceholder, T::kCodeID, true, codeRow);
    code_->setInputMethodHints(Qt::ImhDigitsOnly | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
    connect(code_, &QLineEdit::textEdited, this, [this](const QString& value) { model_.setCode(value.toStdString()); });
    codeLine->addWidget(code_, 1);
    codeButton_ = button(QString(), ButtonRole::standard, "cloudRequestCode", codeRow);
    connect(codeButton_, &QAbstractButton::clicked, this, [this] { model_.requestCode(); });
    codeLine->addWidget(codeButton_);
    l->addWidget(codeRow);
    login_ = button(T::kLogin, ButtonRole::prominent, T::kLoginID, signedOut_);
    connect(login_, &QAbstractButton::clicked, this, [this] { model_.login(); });
    l->addWidget(login_, 0, Qt::AlignLeft);
    s->contentLayout()->addWidget(signedOut_);

    // No address.
    notConfigured_ = column(s, 10, &l);
    notConfigured_->setObjectName("cloudNotConfigured");
    QLabel* notice = nullptr;
    l->addWidget(symbolLine(T::kNotConfiguredSymbol, T::kNotConfigured, 13, secondary(this), notConfigured_, &notice));
    notice->setObjectName("cloudNotConfiguredText");
    reload_ = button(T::kReloadConfiguration, ButtonRole::standard, "cloudReloadConfiguration", notConfigured_);
    connect(reload_, &QAbstractButton::clicked, this, [this] { model_.refresh(); });
    l->addWidget(reload_, 0, Qt::AlignLeft);
    s->contentLayout()->addWidget(notConfigured_);
    // Under the code and sign-in buttons, or the refresh and sign-out ones.
    s->contentLayout()->addWidget(buildFeedback(CloudAccountPaneArea::account, s).line);
    layout()->addWidget(s);
}

void CloudAccountPane::buildConsentSection() {
    consent_ = section(T::kConsentTitle, T::kConsentSubtitle, T::kConsentSymbol, "cloudConsentSection", this);
    QBoxLayout* l = nullptr;

    noCapabilities_ = column(consent_, 10, &l);
    noCapabilities_->setObjectName("cloudNoCapabilities");
    l->addWidget(text(T::kNoCapabilities, 13, secondary(this), noCapabilities_));
    refreshService_ = button(T::kRefreshService, ButtonRole::standard, "cloudRefreshService", noCapabilities_);
    connect(refreshService_, &QAbstractButton::clicked, this, [this] { model_.refresh(CloudAccountPaneArea::consent); });
    l->addWidget(refreshService_, 0, Qt::AlignLeft);
    consent_->contentLayout()->addWidget(noCapabilities_);

    capabilities_ = column(consent_, 10, &l);
    capabilities_->setObjectName("cloudCapabilities");
    l->addWidget(labelledValue(T::kRecipientLabel, &recipient_, capabilities_));
    recipient_->setObjectName("cloudRecipient");
    l->addWidget(labelledValue(T::kScopeLabel, &scope_, capabilities_));
    scope_->setObjectName("cloudScope");
    l->addWidget(text(T::kConsentPurpose, 12.5, secondary(this), capabilities_));
    privacyVersion_ = text(QString(), 11.5, secondary(this), capabilities_);
    privacyVersion_->setObjectName("cloudPrivacyVersion");
    l->addWidget(privacyVersion_);
    developmentNote_ = symbolLine(T::kDevelopmentSymbol, T::kDevelopmentServiceNote, 11.5,
                                  kit::color(AmbrelTheme::systemOrange), capabilities_);
    developmentNote_->setObjectName("cloudDevelopmentServiceNote");
    l->addWidget(developmentNote_);

    QBoxLayout* g = nullptr;
    granted_ = column(capabilities_, 10, &g);
    granted_->setObjectName("cloudGranted");
    QBoxLayout* grantedLine = nullptr;
    QWidget* grantedRow = row(granted_, 10, &grantedLine);
    grantedLine->addWidget(symbolLine(T::kAuthorizedSymbol, T::kAuthorized, 13, kit::color(AmbrelTheme::systemGreen),
                                      grantedRow),
                           1);
    auto* revoke = button(T::kRevokeContent, ButtonRole::destructive, T::kRevokeID, grantedRow);
    connect(revoke, &QAbstractButton::clicked, this, [this] { model_.revokeContent(); });
    grantedLine->addWidget(revoke);
    g->addWidget(grantedRow);
    verify_ = button(QString(), ButtonRole::standard, "cloudVerifyConnection", granted_);
    connect(verify_, &QAbstractButton::clicked, this, [this] { model_.verifyOrRefresh(); });
    g->addWidget(verify_, 0, Qt::AlignLeft);
    verifiedLine_ = text(QString(), 11.5, secondary(this), granted_);
    verifiedLine_->setObjectName("cloudVerifiedLine");
    g->addWidget(verifiedLine_);
    l->addWidget(granted_);

    QBoxLayout* a = nullptr;
    awaiting_ = column(capabilities_, 10, &a);
    awaiting_->setObjectName("cloudAwaitingConsent");
    reviewed_ = new QCheckBox(T::kReviewCheckbox, awaiting_);
    reviewed_->setObjectName(T::kConsentReviewID);
    reviewed_->setFont(kit::font(13));
    connect(reviewed_, &QCheckBox::toggled, this, [this](bool on) { model_.setReviewed(on); });
    a->addWidget(reviewed_);
    grant_ = button(T::kGrantConsent, ButtonRole::prominent, T::kConsentID, awaiting_);
    connect(grant_, &QAbstractButton::clicked, this, [this] { model_.authorize(); });
    a->addWidget(grant_, 0, Qt::AlignLeft);
    l->addWidget(awaiting_);
    consent_->contentLayout()->addWidget(capabilities_);
    // Under the grant, revoke and verification buttons.
    consent_->contentLayout()->addWidget(buildFeedback(CloudAccountPaneArea::consent, consent_).line);

    // Whatever the consent's state.
    paused_ = symbolLine(T::kPausedSymbol, T::kPaused, 11.5, secondary(this), consent_);
    paused_->setObjectName("cloudPaused");
    consent_->contentLayout()->addWidget(paused_);
    pending_ = text(QString(), 11.5, secondary(this), consent_);
    pending_->setObjectName("cloudPending");
    consent_->contentLayout()->addWidget(pending_);
    QBoxLayout* r = nullptr;
    journalReset_ = column(consent_, 8, &r);
    journalReset_->setObjectName("cloudJournalReset");
    r->addWidget(symbolLine("exclamationmark.triangle.fill", T::kJournalResetNotice, 12.5,
                            kit::color(AmbrelTheme::systemOrange), journalReset_));
    journalResetButton_ = button(T::kJournalReset, ButtonRole::destructive, "cloudResetJournal", journalReset_);
    connect(journalResetButton_, &QAbstractButton::clicked, this, [this] { confirmJournalReset(); });
    r->addWidget(journalResetButton_, 0, Qt::AlignLeft);
    consent_->contentLayout()->addWidget(journalReset_);
    layout()->addWidget(consent_);
}

void CloudAccountPane::buildDevelopmentSection() {
    development_ =
        section(T::kDevelopmentTitle, T::kDevelopmentSubtitle, "hammer", "cloudDevelopmentSection", this);
    endpoint_ = field(T::kEndpointPlaceholder, "cloudEndpoint", false, development_);
    connect(endpoint_, &QLineEdit::textEdited, this,
            [this](const QString& value) { model_.setEndpoint(value.toStdString()); });
    development_->contentLayout()->addWidget(endpoint_);
    connect_ = button(T::kConnectDevelopment, ButtonRole::standard, "cloudConnectDevelopment", development_);
    QObject::connect(connect_, &QAbstractButton::clicked, this, [this] { model_.configureEndpoint(); });
    development_->contentLayout()->addWidget(connect_, 0, Qt::AlignLeft);
    development_->contentLayout()->addWidget(buildFeedback(CloudAccountPaneArea::development, development_).line);
    development_->contentLayout()->addWidget(text(T::kDevelopmentNote, 11.5, secondary(this), development_));
    layout()->addWidget(development_);
}

void CloudAccountPane::confirmJournalReset() {
    kit::AmbrelConfirmationDialog::Texts texts;
    texts.title = T::kJournalReset;
    texts.message = T::kJournalResetConfirmation;
    texts.confirm = T::kJournalResetConfirm;
    texts.destructive = true;
    auto* dialog = kit::AmbrelConfirmationDialog::open(this, texts, [this] { model_.resetRequestJournal(); });
    dialog->setObjectName("cloudJournalResetConfirmation");
}

void CloudAccountPane::refresh() {
    const CloudAccountPanePresentation p = model_.presentation();
    const CloudAccountPaneFields& f = model_.fields();
    shown_ = p;

    mode_->setSelectedIndex(p.mode == ModelExecutionMode::cloud ? 1 : 0);
    cloudUnconfigured_->setVisible(p.showsCloudUnconfigured);

    // Account.
    const CloudAccountSectionPresentation& a = p.account;
    signedIn_->setVisible(a.state == CloudAccountSectionState::signedIn);
    signedOut_->setVisible(a.state == CloudAccountSectionState::signedOut);
    notConfigured_->setVisible(a.state == CloudAccountSectionState::notConfigured);
    setText(accountLabel_, q(a.accountLabel));
    refreshStatus_->setEnabled(a.refreshEnabled);
    setText(units_, q(a.availableUnits));
    setFieldText(phone_, q(f.phone));
    setFieldText(code_, q(f.code));
    setText(codeButton_, q(a.codeButton.title));
    codeButton_->setEnabled(a.codeButton.enabled);
    login_->setEnabled(a.loginEnabled);
    reload_->setEnabled(a.reloadEnabled);

    // Consent.
    consent_->setVisible(p.consent.has_value());
    if (p.consent) {
        const CloudConsentSectionPresentation& c = *p.consent;
        noCapabilities_->setVisible(c.state == CloudConsentState::noCapabilities);
        refreshService_->setEnabled(c.refreshServiceEnabled);
        capabilities_->setVisible(c.state != CloudConsentState::noCapabilities);
        setText(recipient_, q(c.recipient));
        setText(scope_, q(c.scope));
        setText(privacyVersion_, q(c.privacyVersion));
        developmentNote_->setVisible(c.showsDevelopmentNote);
        granted_->setVisible(c.state == CloudConsentState::granted);
        setText(verify_, q(c.verifyTitle));
        verify_->setEnabled(c.verifyEnabled);
        verifiedLine_->setVisible(c.verifiedLine.has_value());
        setText(verifiedLine_, q(c.verifiedLine.value_or("")));
        awaiting_->setVisible(c.state == CloudConsentState::awaitingConsent);
        if (reviewed_->isChecked() != f.reviewed) {
            const QSignalBlocker quiet(reviewed_);
            reviewed_->setChecked(f.reviewed);
        }
        grant_->setEnabled(c.grantEnabled);
        paused_->setVisible(c.showsPausedNotice);
        pending_->setVisible(c.pendingLine.has_value());
        setText(pending_, q(c.pendingLine.value_or("")));
        journalReset_->setVisible(c.showsJournalReset);
        journalResetButton_->setEnabled(c.journalResetEnabled);
    }

    // The commerce panes are built anew for each signed-in session, so their typed text starts empty.
    if (p.showsCommercePanes && !membership_) {
        CloudCommerceController& commerce = model_.commerce();
        membership_ = new CloudMembershipPane(commerce, openLink_, commerceHost_);
        management_ = new CloudAccountManagementPane(commerce, commerceHost_);
        commerceHost_->layout()->addWidget(membership_);
        commerceHost_->layout()->addWidget(management_);
    } else if (!p.showsCommercePanes && membership_) {
        membership_->hide();
        membership_->deleteLater();
        membership_ = nullptr;
        management_->hide();
        management_->deleteLater();
        management_ = nullptr;
    }
    if (membership_) membership_->setCapabilities(model_.capabilities());
    commerceHost_->setVisible(p.showsCommercePanes);

    showFeedback(p);
    if (development_ && p.development) {
        setFieldText(endpoint_, q(f.endpoint));
        connect_->setEnabled(p.development->connectEnabled);
    }
}

}  // namespace quenby::app
