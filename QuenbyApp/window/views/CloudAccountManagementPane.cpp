#include "QuenbyApp/window/views/CloudAccountManagementPane.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "QuenbyApp/window/kit/AmbrelActionButton.h"
#include "QuenbyApp/window/kit/AmbrelConfirmationDialog.h"
#include "QuenbyApp/window/kit/AmbrelDivider.h"
#include "QuenbyApp/window/kit/AmbrelKitStyle.h"
#include "QuenbyApp/window/kit/AmbrelSettingsSection.h"
#include "QuenbyApp/window/kit/AmbrelSheetParts.h"
#include "QuenbyApp/window/views/CloudPaneParts.h"

namespace quenby::app {

namespace {

namespace T = CloudAccountManagementText;
using namespace cloud_parts;

// A line for the answer to the actions above it; hidden until there is one.
QLabel* answerLine(const char* name, QWidget* parent) {
    QLabel* line = text(QString(), 12.5, secondary(parent), parent);
    line->setObjectName(name);
    line->setTextInteractionFlags(Qt::TextSelectableByMouse);
    line->hide();
    return line;
}

// `line` shows `message` when it answers `action`.
void showAnswer(QLabel* line, const std::optional<CloudCommerceMessage>& message, CloudCommerceAction action) {
    const bool answers = message && message->action == action;
    setText(line, answers ? q(message->text) : QString());
    line->setVisible(answers);
}

}  // namespace

// ---- The deletion sheet ----

CloudAccountDeletionSheet::CloudAccountDeletionSheet(CloudAccountManagementPaneModel& model, QWidget* parent)
    : QDialog(parent), model_(model) {
    QBoxLayout* l = sheetBody(this, "cloudDeletionSheet", T::kDeletionTitle, kWidth);
    QWidget* body = l->parentWidget();
    l->addWidget(text(T::kDeletionBody, 13, kit::primary(palette()), body));
    l->addWidget(text(T::kDeletionRequirement, 12.5, secondary(this), body));
    confirmation_ = field(T::kConfirmationPlaceholder, "cloudDeletionConfirmation", false, body);
    connect(confirmation_, &QLineEdit::textEdited, this,
            [this](const QString& value) { model_.setConfirmation(value.toStdString()); });
    l->addWidget(confirmation_);
    confirm_ = sheetActions(this, l, T::kCancel, "cloudDeletionCancel", T::kConfirmDeletion, ButtonRole::destructive,
                            "cloudConfirmDeletion");
    connect(confirm_, &QAbstractButton::clicked, this, [this] { model_.confirmDeletion(); });
}

void CloudAccountDeletionSheet::set(const std::string& confirmation, bool confirmEnabled) {
    setFieldText(confirmation_, q(confirmation));
    confirm_->setEnabled(confirmEnabled);
}

void CloudAccountDeletionSheet::done(int result) {
    // Escape and the window's close end the deletion as "取消" does.
    if (model_.fields().deleting) model_.cancelDeletion();
    QDialog::done(result);
}

// ---- The pane ----

CloudAccountManagementPane::CloudAccountManagementPane(CloudCommerceController& controller, QWidget* parent)
    : QWidget(parent), model_(controller), binding_(*this, model_, [this] { refresh(); }) {
    auto* s = paneSection(this, "cloudManagementPane", T::kTitle, QString(T::kSubtitle), T::kSymbol);
    QVBoxLayout* l = s->contentLayout();
    const QColor dim = secondary(this);

    QBoxLayout* rows = nullptr;
    devicesHost_ = column(s, 8, &rows);
    devicesHost_->setObjectName("cloudDevices");
    l->addWidget(devicesHost_);
    devicesMessage_ = answerLine("cloudDevicesMessage", s);
    l->addWidget(devicesMessage_);

    // The security group, folded at first.
    disclosure_ = button(T::kSecurityGroup, ButtonRole::standard, "cloudSecurityToggle", s);
    disclosure_->setSymbol("chevron.right");
    disclosure_->setCheckable(true);
    l->addWidget(disclosure_, 0, Qt::AlignLeft);
    QBoxLayout* group = nullptr;
    security_ = column(s, 10, &group);
    security_->setObjectName("cloudSecurity");
    security_->layout()->setContentsMargins(0, 8, 0, 0);
    group->addWidget(text(T::kSecurityNote, 11.5, dim, security_));
    current_ = buildStep(CloudSecurityPurpose::reauthenticate, security_);
    change_ = buildStep(CloudSecurityPurpose::changePhone, security_);
    security_->hide();
    l->addWidget(security_);
    connect(disclosure_, &QAbstractButton::toggled, this, [this](bool open) {
        security_->setVisible(open);
        disclosure_->setSymbol(open ? "chevron.down" : "chevron.right");
    });

    l->addWidget(new kit::AmbrelDivider(0.55, 0, s));
    delete_ = button(T::kDeleteAccount, ButtonRole::destructive, T::kDeleteAccountID, s);
    connect(delete_, &QAbstractButton::clicked, this, [this] { model_.openDeletion(); });
    l->addWidget(delete_, 0, Qt::AlignLeft);
    deletionMessage_ = answerLine("cloudDeletionMessage", s);
    l->addWidget(deletionMessage_);
    l->addWidget(text(T::kDeletionNote, 11.5, dim, s));

    refresh();
}

CloudAccountManagementPane::~CloudAccountManagementPane() {
    // Their closing would call back into the model being destroyed.
    delete confirmation_.data();
    delete deletion_.data();
}

kit::AmbrelConfirmationDialog* CloudAccountManagementPane::revokeConfirmation() const { return confirmation_; }

CloudAccountManagementPane::StepWidgets CloudAccountManagementPane::buildStep(CloudSecurityPurpose purpose,
                                                                              QWidget* parent) {
    const bool current = purpose == CloudSecurityPurpose::reauthenticate;
    QBoxLayout* l = nullptr;
    QWidget* step = column(parent, 6, &l);
    step->setObjectName(current ? "cloudReauthenticate" : "cloudChangePhone");
    StepWidgets w{};
    w.headline = kit::plainLabel(QString(), kit::font(13, QFont::DemiBold), kit::primary(palette()), step);
    l->addWidget(w.headline);
    w.phone = field(T::kPhonePlaceholder, current ? "cloudCurrentPhone" : "cloudNewPhone", false, step);
    connect(w.phone, &QLineEdit::textEdited, this,
            [this, purpose](const QString& value) { model_.setPhone(purpose, value.toStdString()); });
    l->addWidget(w.phone);
    QBoxLayout* line = nullptr;
    QWidget* codeRow = row(step, 10, &line);
    w.code = field(T::kCodePlaceholder, current ? "cloudCurrentCode" : "cloudNewCode", true, codeRow);
    connect(w.code, &QLineEdit::textEdited, this,
            [this, purpose](const QString& value) { model_.setCode(purpose, value.toStdString()); });
    line->addWidget(w.code, 1);
    w.codeButton = button(QString(), ButtonRole::standard, current ? "cloudCurrentRequestCode" : "cloudNewRequestCode",
                          codeRow);
    connect(w.codeButton, &QAbstractButton::clicked, this, [this, purpose] { model_.requestCode(purpose); });
    line->addWidget(w.codeButton);
    w.verify = button(QString(), ButtonRole::standard, current ? "cloudVerifyCurrent" : "cloudConfirmChange", codeRow);
    connect(w.verify, &QAbstractButton::clicked, this, [this, purpose] { model_.verifyCode(purpose); });
    line->addWidget(w.verify);
    l->addWidget(codeRow);
    w.message = answerLine(current ? "cloudReauthenticateMessage" : "cloudChangePhoneMessage", step);
    l->addWidget(w.message);
    w.note = nullptr;
    if (current) {
        QLabel* note = nullptr;
        w.note = symbolLine("checkmark.shield", CloudCommerceController::kReauthenticatedMessage, 12.5,
                            kit::color(AmbrelTheme::systemGreen), step, &note);
        w.note->setObjectName("cloudSecurityNote");
        note->setTextInteractionFlags(Qt::TextSelectableByMouse);
        w.note->hide();
        l->addWidget(w.note);
    }
    parent->layout()->addWidget(step);
    return w;
}

void CloudAccountManagementPane::showStep(const StepWidgets& w, const CloudVerificationStep& step,
                                          const std::string& phone, const std::string& code,
                                          const std::optional<CloudCommerceMessage>& message) {
    setText(w.headline, q(step.headline));
    setFieldText(w.phone, q(phone));
    setFieldText(w.code, q(code));
    setText(w.codeButton, q(step.codeButtonTitle));
    w.codeButton->setEnabled(step.codeButtonEnabled);
    setText(w.verify, q(step.verifyTitle));
    w.verify->setEnabled(step.verifyEnabled);
    showAnswer(w.message, message,
               step.purpose == CloudSecurityPurpose::changePhone ? CloudCommerceAction::phoneChange
                                                                 : CloudCommerceAction::reauthentication);
}

void CloudAccountManagementPane::showDevices(const std::vector<CloudDeviceRow>& rows) {
    kit::discardWidgets(deviceRows_);
    for (const CloudDeviceRow& device : rows) {
        QBoxLayout* line = nullptr;
        QWidget* r = row(devicesHost_, 12, &line);
        r->setObjectName("cloudDevice");
        QBoxLayout* texts = nullptr;
        QWidget* left = column(r, 2, &texts);
        QLabel* name = text(q(device.device.name), 13, kit::primary(palette()), left, QFont::DemiBold);
        name->setObjectName("cloudDeviceName");
        texts->addWidget(name);
        QLabel* status = kit::plainLabel(q(device.status), kit::font(11.5), secondary(this), left);
        status->setObjectName("cloudDeviceStatus");
        texts->addWidget(status);
        line->addWidget(left, 1);
        if (device.showsRevoke) {
            auto* revoke = button(T::kRevoke, ButtonRole::destructive, "cloudRevokeDevice", r);
            revoke->setEnabled(device.revokeEnabled);
            connect(revoke, &QAbstractButton::clicked, this, [this, d = device.device] { model_.askToRevoke(d); });
            line->addWidget(revoke);
        }
        devicesHost_->layout()->addWidget(r);
        deviceRows_.push_back(r);
    }
}

void CloudAccountManagementPane::refresh() {
    const CloudAccountManagementPresentation p = model_.presentation();
    const CloudAccountManagementFields& f = model_.fields();
    if (!drawn_ || p.devices != shown_.devices) showDevices(p.devices);
    devicesHost_->setVisible(!p.devices.empty());
    showAnswer(devicesMessage_, p.message, CloudCommerceAction::devices);
    showStep(current_, p.current, f.currentPhone, f.currentCode, p.message);
    showStep(change_, p.change, f.newPhone, f.newCode, p.message);
    current_.note->setVisible(p.securityNote.has_value());
    delete_->setEnabled(p.deleteEnabled);
    showAnswer(deletionMessage_, p.message, CloudCommerceAction::deletion);
    // An answer inside the folded group opens it.
    if (p.message && (p.message->action == CloudCommerceAction::reauthentication ||
                      p.message->action == CloudCommerceAction::phoneChange))
        disclosure_->setChecked(true);

    keepSheetOpenWhile<kit::AmbrelConfirmationDialog>(confirmation_, p.showsRevokeConfirmation, [this] {
        kit::AmbrelConfirmationDialog::Texts texts;
        texts.title = T::kRevokeTitle;
        texts.message = T::kRevokeMessage;
        texts.confirm = T::kRevoke;
        texts.destructive = true;
        auto* dialog = kit::AmbrelConfirmationDialog::open(this, texts, [this] { model_.confirmRevoke(); });
        dialog->setObjectName("cloudRevokeConfirmation");
        connect(dialog, &QDialog::finished, this, [this](int result) {
            if (result != QDialog::Accepted && model_.fields().revokingDevice) model_.dismissRevoke();
        });
        return dialog;
    });
    keepSheetOpenWhile<CloudAccountDeletionSheet>(
        deletion_, p.showsDeletionSheet,
        [this] {
            auto* sheet = new CloudAccountDeletionSheet(model_, this);
            sheet->setAttribute(Qt::WA_DeleteOnClose);
            return sheet;
        },
        [&](CloudAccountDeletionSheet& sheet) { sheet.set(f.confirmation, p.confirmDeletionEnabled); });
    shown_ = p;
    drawn_ = true;
}

}  // namespace quenby::app
