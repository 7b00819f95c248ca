#include "QuenbyApp/window/views/TidewellConnectorDetail.h"

#include <QClipboard>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>

#include "AmbrelKit/panel/AmbrelWrappingLabel.h"
#include "QuenbyApp/window/LocalTimeText.h"
#include "QuenbyApp/window/kit/AmbrelActionButton.h"
#include "QuenbyApp/window/kit/AmbrelBusyIndicator.h"
#include "QuenbyApp/window/kit/AmbrelConfirmationDialog.h"
#include "QuenbyApp/window/kit/AmbrelDivider.h"
#include "QuenbyApp/window/kit/AmbrelKitStyle.h"
#include "QuenbyApp/window/kit/AmbrelPaintedWidget.h"
#include "QuenbyApp/window/kit/AmbrelSettingsSection.h"
#include "QuenbyApp/window/kit/AmbrelSheetParts.h"
#include "QuenbyApp/window/kit/AmbrelSwitch.h"
#include "QuenbyApp/window/views/ConnectorIcon.h"
#include "QuenbyCore/connectors/TidewellConnectorClient.h"

namespace quenby::app {

namespace {

namespace T = TidewellDetailText;
namespace S = TidewellScopeText;

QString q(const std::string& s) { return QString::fromStdString(s); }

QVBoxLayout* column(QWidget* host, int spacing) {
    auto* layout = new QVBoxLayout(host);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

// A wrapping label of plain text.
QLabel* text(const QString& value, qreal size, const QColor& colour, QWidget* parent, QFont::Weight weight = QFont::Normal) {
    // Names without spaces (a long calendar or account name) break too, within the sheet.
    QLabel* label = new ambrel::AmbrelWrappingLabel(QString(), kit::font(size, weight), colour, parent);
    ambrel::setWrappedText(label, value);
    return label;
}

void setText(QLabel* label, const QString& value) {
    if (label->text() != value) label->setText(value);
}

void showOn(kit::AmbrelSwitch* toggle, bool on) {
    if (toggle->isChecked() == on) return;
    const QSignalBlocker quiet(toggle);
    toggle->setChecked(on);
    toggle->update();
}

// A switch with its label on the leading side.
QWidget* switchLine(QLabel* label, kit::AmbrelSwitch* toggle, QWidget* parent) {
    auto* line = new QWidget(parent);
    auto* row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    label->setParent(line);
    row->addWidget(label, 1);
    toggle->setParent(line);
    toggle->setAccessibleName(label->text());
    row->addWidget(toggle, 0, Qt::AlignVCenter);
    return line;
}

kit::AmbrelActionButton* button(const QString& title, kit::AmbrelActionButton::Style style, const char* name,
                                QWidget* parent) {
    auto* b = new kit::AmbrelActionButton(title, style, parent);
    b->setObjectName(name);
    b->setLabelFont(kit::font(13, style == kit::AmbrelActionButton::Style::prominent ? QFont::DemiBold : QFont::Normal));
    return b;
}

QLabel* monospaced(QWidget* parent, const char* name, const QColor& colour) {
    QFont mono("Noto Sans Mono");
    mono.setStyleHint(QFont::Monospace);
    mono.setPixelSize(11);
    auto* label = kit::plainLabel(QString(), mono, colour, parent);
    label->setObjectName(name);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    return label;
}

// One synced record on a faint rounded ground.
class RecordCard final : public QWidget {
public:
    RecordCard(const RecordRow& row, const std::function<void(const std::string&)>& open, QWidget* parent)
        : QWidget(parent) {
        setObjectName("recordCard");
        const QColor secondary = kit::tint(KitTint::secondary, palette());
        auto* lines = new QVBoxLayout(this);
        lines->setContentsMargins(12, 12, 12, 12);
        lines->setSpacing(6);
        auto* top = new QHBoxLayout;
        top->setSpacing(8);
        auto* icon = new QLabel(this);
        icon->setObjectName(q(row.symbol));
        icon->setPixmap(kit::symbolPixmap(row.symbol, secondary, 13, 2.0));
        top->addWidget(icon, 0, Qt::AlignTop);
        QLabel* title = text(q(row.title), 13, kit::primary(palette()), this, QFont::DemiBold);
        title->setObjectName("recordTitle");
        top->addWidget(title, 1, Qt::AlignTop);
        if (row.link) {
            auto* link = new QToolButton(this);
            link->setObjectName("recordLink");
            link->setAutoRaise(true);
            link->setCursor(Qt::PointingHandCursor);
            link->setIcon(QIcon(kit::symbolPixmap(S::kLinkSymbol, kit::tint(KitTint::accent, palette()), 13, 2.0)));
            link->setAccessibleName(S::kOpenLinkLabel);
            link->setToolTip(S::kOpenLinkLabel);
            connect(link, &QToolButton::clicked, this, [open, url = *row.link] { open(url); });
            top->addSpacing(8);
            top->addWidget(link, 0, Qt::AlignTop);
        }
        lines->addLayout(top);
        if (!row.detail.empty()) {
            QLabel* detail = text(q(row.detail), 12, secondary, this);
            detail->setObjectName("recordDetail");
            // At most three lines of the detail.
            detail->setMaximumHeight(QFontMetrics(detail->font()).lineSpacing() * 3);
            lines->addWidget(detail);
        }
        auto* bottom = new QHBoxLayout;
        bottom->setSpacing(8);
        for (const std::string& item : row.footer) {
            QLabel* part = kit::plainLabel(q(item), kit::font(11), secondary, this);
            part->setObjectName("recordFooter");
            bottom->addWidget(part);
        }
        bottom->addStretch(1);
        lines->addLayout(bottom);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 10, 10);
        painter.fillPath(path, kit::primary(palette(), 0.035));
    }
};

}  // namespace

TidewellConnectorDetail::TidewellConnectorDetail(ConnectorViewSource& source, QWidget* parent)
    : QDialog(parent), source_(source), time_(std::make_unique<LocalTimeText>()) {
    setObjectName("tidewellDetail");
    setWindowTitle(T::kTitle);
    setFixedSize(kWidth, kHeight);
    setFont(kit::font(13));
    const QColor secondary = kit::tint(KitTint::secondary, palette());
    const QColor primary = kit::primary(palette());
    QVBoxLayout* sheet = kit::sheetColumn(this);
    QWidget* ground = sheet->parentWidget();

    // Header.
    auto* header = new QHBoxLayout;
    header->setContentsMargins(24, 24, 24, 24);
    header->setSpacing(14);
    header->addWidget(new ConnectorIcon(ConnectorProvider::tidewell, ground));
    auto* titles = new QVBoxLayout;
    titles->setSpacing(4);
    titles->addWidget(kit::plainLabel(T::kTitle, kit::font(21, QFont::Bold), primary, ground));
    statusTitle_ = kit::plainLabel(QString(), kit::font(13), secondary, ground);
    statusTitle_->setObjectName("detailStatusTitle");
    titles->addWidget(statusTitle_);
    header->addLayout(titles);
    header->addStretch(1);
    auto* close = button(T::kClose, kit::AmbrelActionButton::Style::bordered, "closeButton", ground);
    // Escape rejects the dialog too; both end in done(), which empties the secret.
    connect(close, &QAbstractButton::clicked, this, &QDialog::reject);
    header->addWidget(close, 0, Qt::AlignVCenter);
    sheet->addLayout(header);
    sheet->addWidget(new kit::AmbrelDivider(0.55, 0, ground));

    auto* scroll = new QScrollArea(ground);
    scroll->setObjectName("detailScroll");
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll->viewport()->setAutoFillBackground(false);
    auto* canvas = new QWidget;
    auto* body = new QVBoxLayout(canvas);
    body->setContentsMargins(24, 24, 24, 24);
    body->setSpacing(22);

    // The status message.
    statusMessage_ = new QWidget(canvas);
    statusMessage_->setObjectName("statusMessage");
    auto* messageRow = new QHBoxLayout(statusMessage_);
    messageRow->setContentsMargins(0, 0, 0, 0);
    messageRow->setSpacing(6);
    const QColor warning = kit::tint(KitTint::warning, palette());
    auto* messageIcon = new QLabel(statusMessage_);
    messageIcon->setPixmap(kit::symbolPixmap(T::kStatusSymbol, warning, 13, 2.0));
    messageRow->addWidget(messageIcon, 0, Qt::AlignTop);
    statusMessageText_ = text(QString(), 13, warning, statusMessage_);
    statusMessageText_->setObjectName("statusMessageText");
    messageRow->addWidget(statusMessageText_, 1);
    body->addWidget(statusMessage_);

    // ---- Setup ----
    setup_ = new QWidget(canvas);
    setup_->setObjectName("setup");
    QVBoxLayout* setup = column(setup_, 18);
    setup->addWidget(text(T::kSetupTitle, 17, primary, setup_, QFont::DemiBold));
    setup->addWidget(text(T::kSetupIntro, 13, secondary, setup_));
    fields_ = new QWidget(setup_);
    fields_->setObjectName("setupFields");
    QVBoxLayout* fields = column(fields_, 12);
    appID_ = new QLineEdit(fields_);
    appID_->setObjectName("appIDField");
    appID_->setPlaceholderText(T::kAppIDPlaceholder);
    appID_->setAccessibleName(T::kAppIDLabel);
    connect(appID_, &QLineEdit::textEdited, this, [this](const QString& value) {
        model_.setAppID(value.toStdString());
        refresh();
    });
    fields->addWidget(appID_);
    secret_ = new QLineEdit(fields_);
    secret_->setObjectName("secretField");
    secret_->setEchoMode(QLineEdit::Password);
    secret_->setPlaceholderText(T::kSecretPlaceholder);
    secret_->setAccessibleName(T::kSecretLabel);
    connect(secret_, &QLineEdit::textChanged, this, [this] { refresh(); });
    fields->addWidget(secret_);
    readCalendars_ = new kit::AmbrelSwitch;
    readCalendars_->setObjectName("readCalendarsSwitch");
    fields->addWidget(switchLine(text(T::kReadCalendars, 13, primary, nullptr), readCalendars_, fields_));
    connect(readCalendars_, &QAbstractButton::toggled, this, [this](bool on) {
        model_.setAuthorizeCalendars(on);
        refresh();
    });
    readTasks_ = new kit::AmbrelSwitch;
    readTasks_->setObjectName("readTasksSwitch");
    fields->addWidget(switchLine(text(T::kReadTasks, 13, primary, nullptr), readTasks_, fields_));
    connect(readTasks_, &QAbstractButton::toggled, this, [this](bool on) {
        model_.setAuthorizeTasks(on);
        refresh();
    });
    setup->addWidget(fields_);

    // The configuration the enterprise application needs, folded at first.
    auto* disclosureHost = new QWidget(setup_);
    QVBoxLayout* disclosure = column(disclosureHost, 10);
    disclosure_ = button(T::kRequirements, kit::AmbrelActionButton::Style::kit, "requirementsToggle", disclosureHost);
    disclosure_->setSymbol("chevron.right");
    disclosure_->setTint(primary);
    disclosure_->setCheckable(true);
    disclosure->addWidget(disclosure_, 0, Qt::AlignLeft);
    requirements_ = new QWidget(disclosureHost);
    requirements_->setObjectName("requirements");
    QVBoxLayout* needs = column(requirements_, 10);
    needs->addWidget(text(T::kRequirementsIntro, 12, secondary, requirements_));
    QLabel* redirect = monospaced(requirements_, "redirectURI", secondary);
    redirect->setText(q(std::string(TidewellConnectorClient::redirectURI)));
    needs->addWidget(redirect);
    scopeLines_ = monospaced(requirements_, "requiredScopes", secondary);
    needs->addWidget(scopeLines_);
    auto* needsRow = new QHBoxLayout;
    needsRow->setSpacing(12);
    auto* copy = button(T::kCopyRequirements, kit::AmbrelActionButton::Style::bordered, "copyRequirements",
                        requirements_);
    connect(copy, &QAbstractButton::clicked, this, [this] {
        QClipboard* clipboard = QGuiApplication::clipboard();
        clipboard->clear();
        clipboard->setText(q(content_.setup.requirementsText));
    });
    needsRow->addWidget(copy);
    auto* console = button(T::kOpenConsole, kit::AmbrelActionButton::Style::kit, "openConsole", requirements_);
    console->setTint(kit::tint(KitTint::accent, palette()));
    console->setCursor(Qt::PointingHandCursor);
    connect(console, &QAbstractButton::clicked, this, [this] { source_.openLink(tidewellConsoleURL()); });
    needsRow->addWidget(console);
    needsRow->addStretch(1);
    needs->addLayout(needsRow);
    requirements_->hide();
    disclosure->addWidget(requirements_);
    connect(disclosure_, &QAbstractButton::toggled, this, [this](bool open) {
        requirements_->setVisible(open);
        disclosure_->setSymbol(open ? "chevron.down" : "chevron.right");
    });
    setup->addWidget(disclosureHost);
    setup->addWidget(text(T::kScopeNote, 12, secondary, setup_));

    // The action row: progress and cancel while a job runs, else back and authorise.
    progressRow_ = new QWidget(setup_);
    progressRow_->setObjectName("progressRow");
    auto* progress = new QHBoxLayout(progressRow_);
    progress->setContentsMargins(0, 0, 0, 0);
    progress->setSpacing(8);
    progress->addWidget(new kit::AmbrelBusyIndicator(16, progressRow_));
    operationText_ = kit::plainLabel(QString(), kit::font(13), primary, progressRow_);
    operationText_->setObjectName("operationText");
    progress->addWidget(operationText_);
    progress->addStretch(1);
    auto* cancel = button(T::kCancelConnect, kit::AmbrelActionButton::Style::bordered, "cancelConnect", progressRow_);
    connect(cancel, &QAbstractButton::clicked, this, [this] { source_.cancel(); });
    progress->addWidget(cancel);
    setup->addWidget(progressRow_);
    actionRow_ = new QWidget(setup_);
    auto* actions = new QHBoxLayout(actionRow_);
    actions->setContentsMargins(0, 0, 0, 0);
    backToManagement_ =
        button(T::kBackToManagement, kit::AmbrelActionButton::Style::bordered, "backToManagement", actionRow_);
    connect(backToManagement_, &QAbstractButton::clicked, this, [this] {
        model_.backToManagement();
        secret_->clear();
        refresh();
    });
    actions->addWidget(backToManagement_);
    actions->addStretch(1);
    authorize_ = button(T::kAuthorize, kit::AmbrelActionButton::Style::prominent, "authorizeButton", actionRow_);
    connect(authorize_, &QAbstractButton::clicked, this, [this] { authorize(); });
    actions->addWidget(authorize_);
    setup->addWidget(actionRow_);
    retryCleanup_ = button(T::kRetryCleanup, kit::AmbrelActionButton::Style::bordered, "retryCleanup", setup_);
    connect(retryCleanup_, &QAbstractButton::clicked, this, [this] { source_.disconnect(); });
    setup->addWidget(retryCleanup_, 0, Qt::AlignLeft);
    body->addWidget(setup_);

    // ---- Management ----
    management_ = new QWidget(canvas);
    management_->setObjectName("management");
    QVBoxLayout* manage = column(management_, 22);
    auto* accountRow = new QHBoxLayout;
    auto* accountTexts = new QVBoxLayout;
    accountTexts->setSpacing(5);
    accountName_ = text(QString(), 16, primary, management_, QFont::DemiBold);
    accountName_->setObjectName("accountName");
    accountTexts->addWidget(accountName_);
    accountTexts->addWidget(kit::plainLabel(T::kAccountDetail, kit::font(12), secondary, management_));
    accountRow->addLayout(accountTexts, 1);
    reauthorize_ = button(T::kReauthorize, kit::AmbrelActionButton::Style::bordered, "reauthorize", management_);
    connect(reauthorize_, &QAbstractButton::clicked, this, [this] {
        model_.reauthorize(source_.published());
        refresh();
    });
    accountRow->addWidget(reauthorize_, 0, Qt::AlignVCenter);
    manage->addLayout(accountRow);
    manage->addWidget(new kit::AmbrelDivider(0.55, 0, management_));

    // The sync scope editor.
    editor_ = new QWidget(management_);
    editor_->setObjectName("scopeEditor");
    QVBoxLayout* editor = column(editor_, 12);
    editor->addWidget(text(S::kEditorTitle, 16, primary, editor_, QFont::DemiBold));
    calendarAccess_ = new QWidget(editor_);
    QVBoxLayout* calendars = column(calendarAccess_, 12);
    calendars->addWidget(text(S::kCalendarHint, 12, secondary, calendarAccess_));
    noCalendars_ = text(S::kNoCalendars, 13, secondary, calendarAccess_);
    noCalendars_->setObjectName("noCalendars");
    calendars->addWidget(noCalendars_);
    calendarsHost_ = new QWidget(calendarAccess_);
    column(calendarsHost_, 12);
    calendars->addWidget(calendarsHost_);
    editor->addWidget(calendarAccess_);
    noCalendarAccess_ = text(S::kNoCalendarAccess, 12, secondary, editor_);
    noCalendarAccess_->setObjectName("noCalendarAccess");
    editor->addWidget(noCalendarAccess_);
    tasks_ = new kit::AmbrelSwitch;
    tasks_->setObjectName("tasksSwitch");
    editor->addWidget(switchLine(text(S::kTasks, 13, primary, nullptr), tasks_, editor_));
    connect(tasks_, &QAbstractButton::toggled, this, [this](bool on) {
        model_.setIncludeTasks(on);
        refresh();
    });
    agentLabel_ = text(QString(), 13, primary, nullptr);
    agentLabel_->setObjectName("agentSwitchLabel");
    agent_ = new kit::AmbrelSwitch;
    agent_->setObjectName("agentSwitch");
    editor->addWidget(switchLine(agentLabel_, agent_, editor_));
    connect(agent_, &QAbstractButton::toggled, this, [this](bool on) {
        model_.setAllowAgent(on);
        refresh();
    });
    explanation_ = text(QString(), 12, secondary, editor_);
    explanation_->setObjectName("agentExplanation");
    editor->addWidget(explanation_);
    auto* saveRow = new QHBoxLayout;
    saveRow->addWidget(kit::plainLabel(S::kCalendarLimit, kit::font(11), secondary, editor_));
    saveRow->addStretch(1);
    save_ = button(S::kSave, kit::AmbrelActionButton::Style::prominent, "saveScope", editor_);
    connect(save_, &QAbstractButton::clicked, this, [this] {
        if (!content_.management.editor.saveEnabled) return;
        source_.saveSelection(model_.draft().selection, model_.desiredAgent(source_.receiver()));
    });
    saveRow->addWidget(save_);
    editor->addLayout(saveRow);
    manage->addWidget(editor_);
    manage->addWidget(new kit::AmbrelDivider(0.55, 0, management_));

    // The synced-content preview.
    auto* preview = new QWidget(management_);
    preview->setObjectName("preview");
    QVBoxLayout* previewColumn = column(preview, 12);
    auto* previewHeader = new QHBoxLayout;
    previewHeader->setSpacing(8);
    // The title takes the room beside the buttons; a stretch beside it would leave it none.
    previewHeader->addWidget(text(S::kPreviewTitle, 16, primary, preview, QFont::DemiBold), 1);
    previewSpinner_ = new kit::AmbrelBusyIndicator(14, preview);
    previewSpinner_->setObjectName("previewProgress");
    previewHeader->addWidget(previewSpinner_);
    refresh_ = button(S::kRefresh, kit::AmbrelActionButton::Style::bordered, "refreshButton", preview);
    connect(refresh_, &QAbstractButton::clicked, this, [this] {
        if (content_.management.preview.refreshEnabled) source_.refresh(false);
    });
    previewHeader->addWidget(refresh_);
    previewColumn->addLayout(previewHeader);
    previewEmpty_ = text(QString(), 13, secondary, preview);
    previewEmpty_->setObjectName("previewEmpty");
    previewColumn->addWidget(previewEmpty_);
    fetchedLine_ = kit::plainLabel(QString(), kit::font(12), secondary, preview);
    fetchedLine_->setObjectName("fetchedLine");
    previewColumn->addWidget(fetchedLine_);
    summary_ = kit::plainLabel(QString(), kit::font(12), secondary, preview);
    summary_->setObjectName("previewSummary");
    previewColumn->addWidget(summary_);
    recordsHost_ = new QWidget(preview);
    recordsHost_->setObjectName("records");
    column(recordsHost_, 8);
    previewColumn->addWidget(recordsHost_);
    manage->addWidget(preview);
    manage->addWidget(new kit::AmbrelDivider(0.55, 0, management_));

    auto* disconnectRow = new QHBoxLayout;
    disconnectRow->addWidget(text(T::kPauseNote, 12, secondary, management_), 1);
    auto* disconnectButton =
        button(T::kDisconnect, kit::AmbrelActionButton::Style::kit, "disconnectButton", management_);
    disconnectButton->setTint(kit::tint(KitTint::red, palette()));
    connect(disconnectButton, &QAbstractButton::clicked, this, [this] { confirmDisconnect(); });
    disconnectRow->addWidget(disconnectButton, 0, Qt::AlignVCenter);
    manage->addLayout(disconnectRow);
    body->addWidget(management_);
    body->addStretch(1);

    scroll->setWidget(canvas);
    canvas->setAutoFillBackground(false);
    sheet->addWidget(scroll, 1);

    model_.appear(source_.published(), source_.receiver());
    observer_ = source_.addChangeObserver([this] { sourceChanged(); });
    appID_->setText(q(model_.draft().appID));
    refresh();
}

TidewellConnectorDetail::~TidewellConnectorDetail() {
    source_.removeChangeObserver(observer_);
    secret_->clear();
}

void TidewellConnectorDetail::done(int result) {
    secret_->clear();
    QDialog::done(result);
}

void TidewellConnectorDetail::hideEvent(QHideEvent* event) {
    secret_->clear();
    QDialog::hideEvent(event);
}

void TidewellConnectorDetail::sourceChanged() {
    if (model_.observe(source_.published(), source_.receiver())) secret_->clear();
    refresh();
}

void TidewellConnectorDetail::authorize() {
    if (!content_.setup.authorizeEnabled) return;
    const TidewellDetailDraft& draft = model_.draft();
    {
        // The one copy of the secret outside the field lives only for this call.
        // The field is emptied after every press, also when the controller
        // refused the connect: the secret is handed over once and never kept
        // on screen. The App ID stays as typed, beside the message.
        std::string secret = secret_->text().toStdString();
        source_.connect(draft.appID, secret, draft.authorizeCalendars, draft.authorizeTasks);
        secret_->clear();
        std::fill(secret.begin(), secret.end(), '\0');
    }
    refresh();
}

void TidewellConnectorDetail::confirmDisconnect() {
    model_.setShowDisconnect(true);
    auto* dialog = kit::AmbrelConfirmationDialog::open(
        this, {T::kConfirmTitle, T::kConfirmMessage, T::kConfirmAction, true}, [this] { source_.disconnect(); });
    dialog->setObjectName("disconnectConfirmation");
    connect(dialog, &QDialog::finished, this, [this] { model_.setShowDisconnect(false); });
}

void TidewellConnectorDetail::showCalendars(const std::vector<CalendarSwitchRow>& rows) {
    const bool sameList = rows.size() == shownCalendars_.size() &&
                          std::equal(rows.begin(), rows.end(), shownCalendars_.begin(),
                                     [](const CalendarSwitchRow& a, const CalendarSwitchRow& b) {
                                         return a.id == b.id && a.label == b.label;
                                     });
    if (!sameList) {
        kit::discardWidgets(calendarRows_);
        const QColor primary = kit::primary(palette());
        for (const CalendarSwitchRow& row : rows) {
            auto* toggle = new kit::AmbrelSwitch;
            toggle->setObjectName("calendarSwitch");
            toggle->setProperty("calendarID", q(row.id));
            QWidget* line = switchLine(text(q(row.label), 13, primary, nullptr), toggle, calendarsHost_);
            connect(toggle, &QAbstractButton::toggled, this, [this, id = row.id](bool on) {
                model_.setCalendar(id, on);
                refresh();
            });
            calendarsHost_->layout()->addWidget(line);
            calendarRows_.push_back(line);
        }
    }
    for (size_t i = 0; i < rows.size(); ++i) {
        showOn(calendarRows_[i]->findChild<kit::AmbrelSwitch*>(), rows[i].on);
    }
    shownCalendars_ = rows;
}

void TidewellConnectorDetail::showRecords(const std::vector<RecordRow>& rows) {
    if (rows == shownRecords_) return;
    kit::discardWidgets(recordCards_);
    const auto open = [this](const std::string& url) { source_.openLink(url); };
    for (const RecordRow& row : rows) {
        auto* card = new RecordCard(row, open, recordsHost_);
        recordsHost_->layout()->addWidget(card);
        recordCards_.push_back(card);
    }
    shownRecords_ = rows;
}

void TidewellConnectorDetail::refresh() {
    const ConnectorPublished published = source_.published();
    const ConnectorReceiver receiver = source_.receiver();
    content_ = model_.content(published, receiver, secret_->text().isEmpty(), *time_);
    const TidewellDetailDraft& draft = model_.draft();

    setText(statusTitle_, q(content_.statusTitle));
    statusMessage_->setVisible(content_.statusMessage.has_value());
    setText(statusMessageText_, q(content_.statusMessage.value_or("")));

    setup_->setVisible(content_.showsSetup);
    management_->setVisible(!content_.showsSetup);
    if (content_.showsSetup) {
        const TidewellSetupContent& s = content_.setup;
        fields_->setEnabled(s.fieldsEnabled);
        if (appID_->text().toStdString() != draft.appID) appID_->setText(q(draft.appID));
        showOn(readCalendars_, draft.authorizeCalendars);
        showOn(readTasks_, draft.authorizeTasks);
        QStringList scopes;
        for (const std::string& scope : s.requiredScopes) scopes << q(scope);
        setText(scopeLines_, scopes.join('\n'));
        progressRow_->setVisible(s.showsProgress);
        setText(operationText_, q(s.operationText));
        actionRow_->setVisible(!s.showsProgress);
        backToManagement_->setVisible(s.showsBackToManagement);
        authorize_->setEnabled(s.authorizeEnabled);
        retryCleanup_->setVisible(s.showsRetryCleanup);
        return;
    }
    const TidewellManagementContent& m = content_.management;
    setText(accountName_, q(m.accountName));
    reauthorize_->setEnabled(m.reauthorizeEnabled);
    editor_->setEnabled(m.editor.enabled);
    calendarAccess_->setVisible(m.editor.calendarAccess);
    noCalendarAccess_->setVisible(!m.editor.calendarAccess);
    noCalendars_->setVisible(m.editor.showsNoCalendars);
    showCalendars(m.editor.calendars);
    showOn(tasks_, m.editor.tasksOn);
    tasks_->setEnabled(m.editor.tasksEnabled);
    setText(agentLabel_, q(m.editor.agentSwitchLabel));
    agent_->setAccessibleName(q(m.editor.agentSwitchLabel));
    showOn(agent_, m.editor.agentSwitchOn);
    agent_->setEnabled(m.editor.agentSwitchEnabled);
    setText(explanation_, q(m.editor.explanation));
    save_->setEnabled(m.editor.saveEnabled);

    const PreviewContent& p = m.preview;
    previewSpinner_->setVisible(p.showsProgress);
    refresh_->setEnabled(p.refreshEnabled);
    previewEmpty_->setVisible(p.emptyText.has_value());
    setText(previewEmpty_, q(p.emptyText.value_or("")));
    fetchedLine_->setVisible(p.fetchedLine.has_value());
    setText(fetchedLine_, q(p.fetchedLine.value_or("")));
    summary_->setVisible(p.summary.has_value());
    setText(summary_, q(p.summary.value_or("")));
    showRecords(p.records);
}

}  // namespace quenby::app
