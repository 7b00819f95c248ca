#include "QuenbyApp/window/views/AgentSettingsPage.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include "QuenbyApp/window/LocalTimeText.h"
#include "QuenbyApp/window/ManualSummaryPresentation.h"
#include "QuenbyApp/window/kit/AmbrelActionButton.h"
#include "QuenbyApp/window/kit/AmbrelDivider.h"
#include "QuenbyApp/window/kit/AmbrelConfirmationDialog.h"
#include "QuenbyApp/window/kit/AmbrelKitStyle.h"
#include "QuenbyApp/window/kit/AmbrelPageHeader.h"
#include "QuenbyApp/window/kit/AmbrelSettingsSection.h"
#include "QuenbyApp/window/kit/AmbrelSwitch.h"
#include "QuenbyApp/window/kit/AmbrelSwitchRow.h"
#include "QuenbyApp/window/views/AgentConnectionRowView.h"

namespace quenby::app {

namespace {

namespace T = AgentPageText;

QString q(const std::string& s) { return QString::fromStdString(s); }

QLabel* captionLabel(QWidget* parent) {
    auto* label = kit::plainLabel(QString(), kit::font(11), kit::tint(KitTint::secondary, parent->palette()), parent);
    label->setWordWrap(true);
    return label;
}

QLabel* symbolLabel(const std::string& symbol, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setFixedSize(14, 16);
    label->setPixmap(kit::symbolPixmap(symbol, kit::tint(KitTint::secondary, parent->palette()), 12,
                                       parent->devicePixelRatioF()));
    return label;
}

// A symbol and a caption on one line.
QWidget* symbolCaption(const std::string& symbol, QLabel** text, QLabel** icon, QWidget* parent) {
    auto* line = new QWidget(parent);
    auto* row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(5);
    *icon = symbolLabel(symbol, line);
    *text = captionLabel(line);
    row->addWidget(*icon, 0, Qt::AlignTop);
    row->addWidget(*text, 1);
    return line;
}

}  // namespace

AgentSettingsPage::AgentSettingsPage(Handlers handlers, QWidget* parent)
    : QWidget(parent), handlers_(std::move(handlers)) {
    setObjectName("agentPage");
    setMinimumWidth(720);
    const QColor secondary = kit::tint(KitTint::secondary, palette());
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    page->addWidget(new kit::AmbrelPageHeader(T::kTitle, T::kSubtitle, "cpu", secondary, kit::font(12, QFont::Medium),
                                              secondary, this));

    scroll_ = new QScrollArea(this);
    QVBoxLayout* stack = kit::settingsColumn(scroll_);
    QWidget* stackHost = stack->parentWidget();
    page->addWidget(scroll_, 1);

    // 1. The cloud notice.
    cloudSection_ = new kit::AmbrelSettingsSection(T::kCloudTitle, QString(T::kCloudSubtitle), "cloud", secondary,
                                                   stackHost);
    cloudSection_->setObjectName("cloudSection");
    auto* useLocal = new kit::AmbrelActionButton(T::kCloudButton, kit::AmbrelActionButton::Style::bordered,
                                                 cloudSection_);
    useLocal->setObjectName("useLocalAgent");
    connect(useLocal, &QAbstractButton::clicked, this, [this] {
        if (handlers_.useLocalAgent) handlers_.useLocalAgent();
    });
    cloudSection_->contentLayout()->addWidget(useLocal, 0, Qt::AlignLeft);
    cloudSection_->hide();
    stack->addWidget(cloudSection_);

    // 2. The connections.
    auto* connections = new kit::AmbrelSettingsSection(T::kConnectionsTitle, QString(T::kConnectionsSubtitle), "link",
                                                       secondary, stackHost);
    connections->setObjectName("connectionsSection");
    auto* listHost = new QWidget(connections);
    rowList_ = new QVBoxLayout(listHost);
    rowList_->setContentsMargins(0, 0, 0, 0);
    rowList_->setSpacing(0);
    connections->contentLayout()->addWidget(listHost);
    QWidget* footerLine = symbolCaption("hourglass", &footer_, &footerIcon_, connections);
    footer_->setObjectName("agentFooter");
    footerLine->hide();
    connections->contentLayout()->addWidget(footerLine);
    stack->addWidget(connections);

    // 3. Content sharing and the run switch.
    auto* sharing = new kit::AmbrelSettingsSection(T::kSharingTitle, QString(T::kSharingSubtitle), "hand.raised.fill",
                                                   secondary, stackHost);
    sharing->setObjectName("sharingSection");
    sharing_ = new kit::AmbrelSwitchRow(T::kSharingSwitchTitle, T::kSharingSwitchDetail, sharing);
    sharing_->setObjectName("sharingSwitchRow");
    sharing_->toggle()->setObjectName("sharingSwitch");
    // Toggled, not clicked: assistive technology flips a switch without a click.
    connect(sharing_->toggle(), &QAbstractButton::toggled, this, [this](bool on) {
        if (handlers_.setAllowObservedContent) handlers_.setAllowObservedContent(on);
        sharing_->setOn(content_.sharingOn);  // what the model made of it
    });
    sharing->contentLayout()->addWidget(sharing_);
    QLabel* noteText = nullptr;
    QLabel* noteIcon = nullptr;
    sharing->contentLayout()->addWidget(symbolCaption("lock.shield", &noteText, &noteIcon, sharing));
    noteText->setText(T::kSharingNote);
    sharing->contentLayout()->addWidget(new kit::AmbrelDivider(0.55, 0, sharing));
    runtime_ = new kit::AmbrelSwitchRow(T::kRuntimeSwitchTitle, QString(), sharing);
    runtime_->setObjectName("runtimeSwitchRow");
    runtime_->toggle()->setObjectName("runtimeSwitch");
    connect(runtime_->toggle(), &QAbstractButton::toggled, this, [this](bool on) {
        if (handlers_.setRuntimeEnabled) handlers_.setRuntimeEnabled(on);
        runtime_->setOn(content_.runtimeOn);
    });
    sharing->contentLayout()->addWidget(runtime_);
    auto* summarizeLine = new QWidget(sharing);
    auto* summarizeRow = new QHBoxLayout(summarizeLine);
    summarizeRow->setContentsMargins(0, 0, 0, 0);
    summarizeRow->setSpacing(10);
    summarize_ = new kit::AmbrelActionButton(T::kSummarizeButton, kit::AmbrelActionButton::Style::kit, summarizeLine);
    summarize_->setObjectName("summarizeButton");
    summarize_->setSymbol("sparkles");
    summarizeRow->addWidget(summarize_, 0, Qt::AlignVCenter);
    // What the press came to, beside the button that asked.
    summarizeResult_ = captionLabel(summarizeLine);
    summarizeResult_->setObjectName("summarizeResult");
    summarizeResult_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    summarizeResult_->hide();
    summarizeRow->addWidget(summarizeResult_, 1, Qt::AlignVCenter);
    connect(summarize_, &QAbstractButton::clicked, this, [this] {
        if (!handlers_.summarize) return;
        summarizeResult_->hide();
        handlers_.summarize([page = QPointer<AgentSettingsPage>(this)](const ManualSummaryOutcome& outcome) {
            if (page) page->showSummaryResult(outcome);
        });
    });
    sharing->contentLayout()->addWidget(summarizeLine);
    stack->addWidget(sharing);
    stack->addStretch(1);
}

void AgentSettingsPage::setContent(const AgentPageContent& content) {
    if (hasContent_ && content == content_) return;
    hasContent_ = true;
    content_ = content;
    cloudSection_->setVisible(content.showsCloudNotice);

    // Rows are kept while the list keeps its agents in the same order.
    bool sameAgents = rows_.size() == content.rows.size();
    for (size_t i = 0; sameAgents && i < rows_.size(); ++i)
        sameAgents = rows_[i]->row().agentID == content.rows[i].agentID;
    if (!sameAgents) {
        for (QWidget* old : rows_) {
            old->hide();
            old->setParent(nullptr);
            old->deleteLater();
        }
        for (QWidget* old : dividers_) {
            old->hide();
            old->setParent(nullptr);
            old->deleteLater();
        }
        rows_.clear();
        dividers_.clear();
        while (QLayoutItem* item = rowList_->takeAt(0)) delete item;
        for (size_t i = 0; i < content.rows.size(); ++i) {
            auto* row = new AgentConnectionRowView([this](const AgentRowCommand& c) { onRowCommand(c); },
                                                   rowList_->parentWidget());
            rows_.push_back(row);
            rowList_->addWidget(row);
            // Dividers stand only between rows.
            if (i + 1 < content.rows.size()) {
                auto* divider = new kit::AmbrelDivider(0.55, 0, rowList_->parentWidget());
                dividers_.push_back(divider);
                rowList_->addSpacing(4);
                rowList_->addWidget(divider);
                rowList_->addSpacing(4);
            }
        }
    }
    for (size_t i = 0; i < rows_.size(); ++i) rows_[i]->set(content.rows[i]);

    QWidget* footerLine = footer_->parentWidget();
    footerLine->setVisible(content.footer.has_value());
    if (content.footer) {
        footer_->setText(q(content.footer->text));
        footerIcon_->setVisible(content.footer->symbol.has_value());
        footer_->setTextInteractionFlags(content.footer->selectable ? Qt::TextSelectableByMouse : Qt::NoTextInteraction);
    }

    sharing_->setOn(content.sharingOn);
    sharing_->setEnabled(content.sharingEnabled);
    runtime_->setOn(content.runtimeOn);
    runtime_->setDetail(q(content.runtimeDetail));
    summarize_->setEnabled(content.summarizeEnabled);
}

void AgentSettingsPage::showSummaryResult(const ManualSummaryOutcome& outcome) {
    static const LocalTimeText time;
    const std::optional<std::string> text = manualSummaryResultText(outcome, time);
    summarizeResult_->setText(q(text.value_or("")));
    summarizeResult_->setVisible(text.has_value());
}

void AgentSettingsPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The page always opens at its beginning.
    QTimer::singleShot(0, this, [this] { scroll_->verticalScrollBar()->setValue(0); });
    if (handlers_.appeared) handlers_.appeared();
}

void AgentSettingsPage::paintEvent(QPaintEvent*) {
    QPainter p(this);
    kit::paintPageCanvas(p, this);
}

void AgentSettingsPage::onRowCommand(const AgentRowCommand& command) {
    if (command.kind == AgentRowCommandKind::login && command.loginOption) {
        beginLogin(command.agentID, *command.loginOption);
        return;
    }
    if (command.kind == AgentRowCommandKind::requestLogout) {
        confirmLogout(command.agentID);
        return;
    }
    if (handlers_.rowCommand) handlers_.rowCommand(command);
}

void AgentSettingsPage::beginLogin(const std::string& agentID, const AgentLoginOption& option) {
    if (!loginNeedsDeviceCodeDialog(option)) {
        if (handlers_.startLogin) handlers_.startLogin(agentID, option.id);
        return;
    }
    kit::AmbrelConfirmationDialog::open(this, {T::kDeviceLoginTitle, T::kDeviceLoginMessage, "打开终端", false},
                                        [this, agentID, optionID = option.id] {
                                            if (handlers_.startLogin) handlers_.startLogin(agentID, optionID);
                                        });
}

void AgentSettingsPage::confirmLogout(const std::string& agentID) {
    const SignOutConfirmation texts =
        signOutConfirmation(handlers_.settings ? handlers_.settings() : AgentBindingSettings{}, agentID);
    if (logoutConfirmation_) return;
    logoutConfirmation_ = kit::AmbrelConfirmationDialog::open(this, {q(texts.title), q(texts.message), "退出登录", true},
                                                              [this, agentID] {
                                                                  if (handlers_.logout) handlers_.logout(agentID);
                                                              });
}

}  // namespace quenby::app
