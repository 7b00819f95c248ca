#include "QuenbyApp/window/views/OnboardingSheet.h"

#include <QCloseEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "QuenbyApp/window/kit/AmbrelActionButton.h"
#include "QuenbyApp/window/kit/AmbrelPaintedWidget.h"
#include "QuenbyApp/window/kit/AmbrelBrandOrb.h"
#include "QuenbyApp/window/kit/AmbrelBusyIndicator.h"
#include "QuenbyApp/window/kit/AmbrelConfirmationDialog.h"
#include "QuenbyApp/window/kit/AmbrelDivider.h"
#include "QuenbyApp/window/kit/AmbrelKitStyle.h"
#include "QuenbyApp/window/kit/AmbrelSettingsSection.h"
#include "QuenbyApp/window/kit/AmbrelSchemePalette.h"
#include "QuenbyApp/window/kit/AmbrelFilledPanel.h"
#include "QuenbyApp/window/kit/AmbrelSheetFit.h"
#include "QuenbyApp/window/kit/AmbrelSwitch.h"
#include "QuenbyApp/window/kit/AmbrelSwitchRow.h"
#include "QuenbyApp/window/views/AgentConnectionRowView.h"

namespace quenby::app {

namespace {

namespace T = OnboardingText;
using kit::AmbrelActionButton;

QString q(const std::string& s) { return QString::fromStdString(s); }

QLabel* label(const QString& text, const QFont& font, const QColor& color, QWidget* parent, bool wrap = true) {
    QLabel* l = kit::plainLabel(text, font, color, parent);
    l->setWordWrap(wrap);
    return l;
}

QColor secondary(const QWidget* w) { return kit::tint(KitTint::secondary, w->palette()); }

// A symbol beside a caption.
QWidget* symbolLine(const std::string& symbol, const QString& text, const QFont& font, const QColor& color,
                    QWidget* parent) {
    auto* line = new QWidget(parent);
    auto* row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    auto* icon = new QLabel(line);
    icon->setPixmap(kit::symbolPixmap(symbol, color, 13, parent->devicePixelRatioF()));
    icon->setFixedSize(15, 17);
    row->addWidget(icon, 0, Qt::AlignTop);
    row->addWidget(label(text, font, color, line), 1);
    return line;
}

AmbrelActionButton* kitButton(const QString& title, QWidget* parent) {
    auto* b = new AmbrelActionButton(title, AmbrelActionButton::Style::kit, parent);
    b->setTint(kit::tint(KitTint::primary, parent->palette()));
    b->setLabelFont(kit::font(11.5, QFont::DemiBold));
    return b;
}

AmbrelActionButton* prominentButton(const QString& title, QWidget* parent) {
    auto* b = new AmbrelActionButton(title, AmbrelActionButton::Style::prominent, parent);
    b->setLabelFont(kit::font(12, QFont::DemiBold));
    return b;
}

// The capsules of the step indicator.
class StepIndicator final : public QWidget {
public:
    explicit StepIndicator(QWidget* parent) : QWidget(parent) { setFixedHeight(5); }
    void set(const std::vector<OnboardingCapsule>& capsules) {
        capsules_ = capsules;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        if (capsules_.empty()) return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        const qreal gap = 7;
        const qreal w = (width() - gap * (capsules_.size() - 1)) / capsules_.size();
        for (size_t i = 0; i < capsules_.size(); ++i) {
            QColor c;
            switch (capsules_[i]) {
                case OnboardingCapsule::upcoming: c = kit::tint(KitTint::secondary, palette(), 0.14); break;
                case OnboardingCapsule::current: c = kit::tint(KitTint::accent, palette(), 0.9); break;
                case OnboardingCapsule::passed: c = kit::tint(KitTint::accent, palette(), 0.48); break;
            }
            p.setBrush(c);
            p.drawRoundedRect(QRectF(i * (w + gap), 0, w, 5), 2.5, 2.5);
        }
    }

private:
    std::vector<OnboardingCapsule> capsules_;
};

// `page`, at most its maximum width, centred in a new widget of `parent`.
QWidget* centred(QWidget* page, QWidget* parent) {
    auto* host = new QWidget(parent);
    auto* centring = new QHBoxLayout(host);
    centring->setContentsMargins(0, 0, 0, 0);
    centring->addStretch(1);
    page->setParent(host);
    centring->addWidget(page, 100);
    centring->addStretch(1);
    return host;
}

QWidget* headingBlock(const QString& title, const QString& subtitle, QWidget* parent) {
    auto* block = new QWidget(parent);
    auto* column = new QVBoxLayout(block);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    column->addWidget(label(title, kit::font(23, QFont::Bold), kit::primary(parent->palette()), block));
    column->addWidget(label(subtitle, kit::font(13), secondary(parent), block));
    return block;
}

}  // namespace

OnboardingSheet::OnboardingSheet(OnboardingFlow& flow, Handlers handlers, QWidget* parent)
    : QDialog(parent), flow_(flow), handlers_(std::move(handlers)) {
    setObjectName("onboardingSheet");
    setWindowTitle(T::kSheetTitle);
    setWindowModality(Qt::WindowModal);
    // A sheet of the main window: it moves with the window.
    if (parent) parent->window()->installEventFilter(this);
    setFixedSize(kWidth, kHeight);
    setFont(kit::font(13));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // Header.
    auto* header = kit::AmbrelPaintedWidget::materialBand(kit::Material::thin, this);
    auto* headerColumn = new QVBoxLayout(header);
    headerColumn->setContentsMargins(24, 18, 24, 15);
    headerColumn->setSpacing(14);
    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(11);
    titleRow->addWidget(new kit::AmbrelBrandOrb(30, header));
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    titles->addWidget(label(T::kSheetTitle, kit::font(14, QFont::Bold), kit::primary(palette()), header, false));
    caption_ = label(QString(), kit::font(11), secondary(this), header, false);
    caption_->setObjectName("onboardingCaption");
    titles->addWidget(caption_);
    titleRow->addLayout(titles);
    titleRow->addStretch(1);
    counter_ = label(QString(), kit::font(11, QFont::DemiBold), secondary(this), header, false);
    counter_->setObjectName("onboardingCounter");
    titleRow->addWidget(counter_);
    headerColumn->addLayout(titleRow);
    indicator_ = new StepIndicator(header);
    headerColumn->addWidget(indicator_);
    column->addWidget(header);

    // Content: a step taller than the sheet (the cloud pane, a long agent
    // list, large text) scrolls rather than being cut off.
    contentScroll_ = new QScrollArea(this);
    contentScroll_->setObjectName("onboardingContentScroll");
    kit::makeVerticalScroll(contentScroll_);
    contentHost_ = new QWidget;
    contentLayout_ = new QVBoxLayout(contentHost_);
    contentLayout_->setContentsMargins(34, 24, 34, 24);
    contentScroll_->setWidget(contentHost_);
    contentHost_->setAutoFillBackground(false);  // setWidget turns it on; the backdrop shows through
    column->addWidget(contentScroll_, 1);

    column->addWidget(new kit::AmbrelDivider(0.55, 0, this));

    // Footer.
    auto* footer = kit::AmbrelPaintedWidget::materialBand(kit::Material::thin, this);
    auto* footerRow = new QHBoxLayout(footer);
    footerRow->setContentsMargins(22, 17, 22, 17);
    footerRow->setSpacing(10);
    quit_ = kitButton(T::kQuitTitle, footer);
    quit_->setObjectName("onboardingQuit");
    quit_->setSymbol("power");
    quit_->setToolTip(T::kQuitHelp);
    connect(quit_, &QAbstractButton::clicked, this, [this] { flow_.exitOnboarding(); });
    footerRow->addWidget(quit_);
    auto* back = new AmbrelActionButton(T::kBackTitle, AmbrelActionButton::Style::bordered, footer);
    back->setObjectName("onboardingBack");
    back->setLabelFont(kit::font(12));
    connect(back, &QAbstractButton::clicked, this, [this] { flow_.back(); });
    back_ = back;
    footerRow->addWidget(back_);
    footerRow->addStretch(1);
    hint_ = label(QString(), kit::font(11), kit::tint(KitTint::warning, palette()), footer, false);
    hint_->setObjectName("onboardingHint");
    footerRow->addWidget(hint_);
    auto* primary = prominentButton(QString(), footer);
    primary->setObjectName("onboardingPrimary");
    connect(primary, &QAbstractButton::clicked, this, [this] { flow_.primary(); });
    primary_ = primary;
    footerRow->addWidget(primary_);
    column->addWidget(footer);

    refresh();
}

OnboardingSheet::~OnboardingSheet() = default;

void OnboardingSheet::paintEvent(QPaintEvent*) {
    QPainter p(this);
    kit::paintWindowBackdrop(p, QRectF(rect()), palette());
}

void OnboardingSheet::showEvent(QShowEvent* event) {
    followWindow();
    QDialog::showEvent(event);
    flow_.appeared();
}

void OnboardingSheet::followWindow() {
    QWidget* host = parentWidget() ? parentWidget()->window() : nullptr;
    if (!host) return;
    // Centred under the window's top edge, as a sheet hangs from it, and on
    // the screen however the window lies. A sheet larger than its screen
    // (before it is fitted to it) hangs centred all the same.
    const QRect frame = host->geometry();
    const QPoint hanging(frame.center().x() - width() / 2, frame.top() + qMax(0, (frame.height() - height()) / 4));
    const QScreen* screen = kit::AmbrelSheetFit::screenOf(this);
    const QSize outer = frameGeometry().size();
    const QSize room = screen ? screen->availableGeometry().size() : QSize();
    const bool fits = outer.width() <= room.width() && outer.height() <= room.height();
    move(fits ? kit::AmbrelSheetFit::onScreen(this, hanging, screen) : hanging);
}

bool OnboardingSheet::eventFilter(QObject* watched, QEvent* event) {
    if (isVisible() && (event->type() == QEvent::Move || event->type() == QEvent::Resize)) followWindow();
    return QDialog::eventFilter(watched, event);
}

void OnboardingSheet::hideEvent(QHideEvent* event) {
    QDialog::hideEvent(event);
    flow_.disappeared();
}

void OnboardingSheet::closeEvent(QCloseEvent* event) {
    // Only the user's close button: a quit closes the sheet too, and a rerun
    // interrupted by a quit comes back at the next launch.
    if (event->spontaneous()) flow_.putAway();
    QDialog::closeEvent(event);
}

// Escape does not skip setup.
void OnboardingSheet::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void OnboardingSheet::refresh() {
    frame_ = flow_.frame();
    if (handlers_.messages) results_.observe(handlers_.messages());
    caption_->setText(q(frame_.caption));
    counter_->setText(q(frame_.counter));
    static_cast<StepIndicator*>(indicator_)->set(frame_.capsules);
    quit_->setVisible(frame_.showsQuit);
    back_->setVisible(!frame_.showsQuit);
    hint_->setVisible(frame_.blockingHint.has_value());
    hint_->setText(q(frame_.blockingHint.value_or("")));
    auto* primary = static_cast<AmbrelActionButton*>(primary_);
    primary->setText(q(frame_.primaryTitle));
    primary->setEnabled(frame_.primaryEnabled);
    primary->updateGeometry();

    const OnboardingModelState state = handlers_.state ? handlers_.state() : OnboardingModelState{};
    const OnboardingAgentContent agents =
        frame_.step == 2 && handlers_.agents ? onboardingAgentContent(handlers_.agents()) : OnboardingAgentContent{};
    const bool stepChanged = builtStep_ != frame_.step;
    // The agent step draws only its agents (or the cloud pane, whose typed text a rebuild would lose).
    const bool stateShown = frame_.step != 2;
    if (stepChanged || builtRevision_ != flow_.permissionRevision() || (stateShown && !(builtState_ == state)) ||
        !(builtAgents_ == agents)) {
        QWidget* next = buildContent(frame_.step, state, agents);
        if (content_) {
            contentLayout_->removeWidget(content_);
            content_->hide();
            content_->deleteLater();
        }
        content_ = next;
        contentLayout_->addWidget(content_);
        // A new step starts at its top, not where the last one was scrolled to.
        if (stepChanged) contentScroll_->verticalScrollBar()->setValue(0);
        builtStep_ = frame_.step;
        builtRevision_ = flow_.permissionRevision();
        builtState_ = state;
        builtAgents_ = agents;
        if (stepChanged && isVisible()) {
            // A new step fades in.
            auto* fade = new QGraphicsOpacityEffect(content_);
            content_->setGraphicsEffect(fade);
            auto* animation = new QPropertyAnimation(fade, "opacity", fade);
            animation->setDuration(160);
            animation->setStartValue(0.0);
            animation->setEndValue(1.0);
            animation->setEasingCurve(QEasingCurve::OutCubic);
            QWidget* faded = content_;
            connect(animation, &QPropertyAnimation::finished, faded, [faded] { faded->setGraphicsEffect(nullptr); });
            animation->start();
        }
    }
    showResult();
    if (flow_.pendingDeviceLogin() && !deviceDialog_) showDeviceLoginDialog();
}

void OnboardingSheet::acted() {
    if (handlers_.messages) results_.observe(handlers_.messages());
    results_.actionTaken(frame_.step);
}

QLabel* OnboardingSheet::resultLine(QWidget* parent) {
    QLabel* line = label(QString(), kit::font(11, QFont::Medium), secondary(this), parent);
    line->setObjectName("onboardingActionResult");
    line->setTextInteractionFlags(Qt::TextSelectableByMouse);
    line->hide();
    resultLine_ = line;
    return line;
}

void OnboardingSheet::showResult() {
    if (!resultLine_) return;
    const std::optional<OnboardingActionResult> result = results_.resultOn(frame_.step);
    resultLine_->setVisible(result.has_value());
    if (!result) return;
    resultLine_->setText(q(result->text));
    QPalette p = resultLine_->palette();
    p.setColor(QPalette::WindowText, result->isError ? kit::tint(KitTint::warning, palette()) : secondary(this));
    resultLine_->setPalette(p);
}

QWidget* OnboardingSheet::buildContent(int step, const OnboardingModelState& state,
                                       const OnboardingAgentContent& agents) {
    switch (step) {
        case 0: return welcomeStep();
        case 1: return permissionStep(state);
        case 2: return agentStep(agents);
        default: return readyStep(state);
    }
}

QWidget* OnboardingSheet::welcomeStep() {
    auto* page = new QWidget(contentHost_);
    page->setObjectName("onboardingWelcome");
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(18);
    column->addStretch(1);
    column->addWidget(new kit::AmbrelBrandOrb(82, page), 0, Qt::AlignHCenter);
    auto* title = label(T::kWelcomeTitle, kit::font(28, QFont::Bold), kit::primary(palette()), page);
    title->setAlignment(Qt::AlignHCenter);
    column->addWidget(title);
    auto* detail = label(T::kWelcomeDetail, kit::font(15), secondary(this), page);
    detail->setAlignment(Qt::AlignHCenter);
    detail->setFixedWidth(520);
    // A centred item gets its size hint's height: give it the wrapped one.
    detail->setFixedHeight(detail->heightForWidth(520));
    column->addWidget(detail, 0, Qt::AlignHCenter);
    column->addSpacing(10);
    auto* tiles = new QHBoxLayout;
    tiles->setSpacing(12);
    for (const auto& promise : onboardingPromises()) {
        auto* tile = new kit::AmbrelFilledPanel(kit::primary(palette(), 0.045), 15, page);
        tile->setMinimumHeight(105);
        auto* inner = new QVBoxLayout(tile);
        inner->setContentsMargins(12, 14, 12, 14);
        inner->setSpacing(8);
        auto* icon = new QLabel(tile);
        icon->setPixmap(kit::symbolPixmap(promise.symbol, kit::tint(KitTint::accent, palette()), 19,
                                          devicePixelRatioF()));
        inner->addWidget(icon, 0, Qt::AlignHCenter);
        auto* name = label(q(promise.title), kit::font(12.5, QFont::DemiBold), kit::primary(palette()), tile);
        name->setAlignment(Qt::AlignHCenter);
        inner->addWidget(name);
        auto* text = label(q(promise.detail), kit::font(11), secondary(this), tile);
        text->setObjectName("onboardingPromiseDetail");
        // At most two lines, from the top; a narrow sheet cuts the rest, which the tooltip keeps.
        text->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        text->setMaximumHeight(QFontMetrics(text->font()).lineSpacing() * 2);
        text->setToolTip(q(promise.detail).toHtmlEscaped());
        inner->addWidget(text);
        tiles->addWidget(tile, 1);
    }
    column->addLayout(tiles);
    column->addStretch(1);
    return page;
}

QWidget* OnboardingSheet::permissionStep(const OnboardingModelState& state) {
    const OnboardingPermissionContent c = onboardingPermissionContent(state);
    auto* page = new QWidget(contentHost_);
    page->setObjectName("onboardingPermission");
    page->setMaximumWidth(640);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);

    auto* lead = new QHBoxLayout;
    lead->setSpacing(14);
    lead->addWidget(new kit::AmbrelBrandOrb(54, page));
    auto* leadText = new QVBoxLayout;
    leadText->setSpacing(4);
    leadText->addWidget(label(T::kWelcomeTitle, kit::font(22, QFont::Bold), kit::primary(palette()), page));
    leadText->addWidget(label(T::kPermissionLead, kit::font(13.5), secondary(this), page));
    lead->addLayout(leadText, 1);
    column->addLayout(lead);
    column->addWidget(headingBlock(T::kPermissionTitle, T::kPermissionSubtitle, page));

    if (c.installationIssue) {
        auto* row = new kit::AmbrelFilledPanel(kit::tint(KitTint::warning, palette(), 0.07), 14, page);
        row->setObjectName("onboardingInstallRow");
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(14, 14, 14, 14);
        line->addWidget(symbolLine("externaldrive.badge.exclamationmark", q(*c.installationIssue),
                                   kit::font(11, QFont::Medium), kit::tint(KitTint::warning, palette()), row),
                        1);
        if (c.relaunching) line->addWidget(new kit::AmbrelBusyIndicator(14, row));
        auto* install = kitButton(q(c.installTitle), row);
        install->setObjectName("onboardingInstall");
        install->setEnabled(!c.relaunching);
        connect(install, &QAbstractButton::clicked, this, [this] {
            acted();
            if (handlers_.installAndRelaunch) handlers_.installAndRelaunch();
        });
        line->addWidget(install);
        column->addWidget(row);
    } else {
        auto* card = new kit::AmbrelFilledPanel(kit::primary(palette(), 0.042), 15, page);
        card->setObjectName("onboardingPermissionCard");
        auto* line = new QHBoxLayout(card);
        line->setContentsMargins(15, 15, 15, 15);
        line->setSpacing(13);
        auto* icon = new QLabel(card);
        icon->setPixmap(kit::symbolPixmap(c.granted ? "checkmark.circle.fill" : "lock.circle",
                                          kit::tint(c.granted ? KitTint::green : KitTint::orange, palette()), 23,
                                          devicePixelRatioF()));
        line->addWidget(icon, 0, Qt::AlignVCenter);
        auto* text = new QVBoxLayout;
        text->setSpacing(3);
        text->addWidget(label(T::kPermissionCardTitle, kit::font(13, QFont::DemiBold), kit::primary(palette()), card));
        text->addWidget(label(T::kPermissionCardDetail, kit::font(11), secondary(this), card));
        line->addLayout(text, 1);
        if (c.granted) {
            line->addWidget(label(T::kPermissionGranted, kit::font(11, QFont::DemiBold),
                                  kit::tint(KitTint::green, palette()), card, false));
        } else {
            auto* grant = prominentButton(T::kPermissionAction, card);
            grant->setObjectName("onboardingGrant");
            connect(grant, &QAbstractButton::clicked, this, [this] {
                acted();
                if (handlers_.requestAccessibilityPermission) handlers_.requestAccessibilityPermission();
            });
            line->addWidget(grant);
        }
        column->addWidget(card);
        if (c.granted) {
            column->addWidget(symbolLine("checkmark.circle.fill", T::kPermissionReady, kit::font(11, QFont::DemiBold),
                                         kit::tint(KitTint::positive, palette()), page));
        } else if (c.showsRelaunchRow) {
            auto* row = new QWidget(page);
            row->setObjectName("onboardingRelaunchRow");
            auto* line2 = new QHBoxLayout(row);
            line2->setContentsMargins(0, 0, 0, 0);
            line2->addWidget(symbolLine("arrow.clockwise.circle", T::kRelaunchNote, kit::font(11), secondary(this), row),
                             1);
            if (c.relaunching) line2->addWidget(new kit::AmbrelBusyIndicator(14, row));
            auto* relaunch = kitButton(q(c.relaunchTitle), row);
            relaunch->setObjectName("onboardingRelaunch");
            relaunch->setEnabled(!c.relaunching);
            connect(relaunch, &QAbstractButton::clicked, this, [this] { flow_.relaunchAndContinue(); });
            line2->addWidget(relaunch);
            column->addWidget(row);
        }
    }
    column->addWidget(resultLine(page));
    column->addWidget(symbolLine("lock.shield", T::kPrivacyNote, kit::font(11), secondary(this), page));
    column->addStretch(1);
    return centred(page, contentHost_);
}

QWidget* OnboardingSheet::agentStep(const OnboardingAgentContent& agents) {
    if (agents.cloudFace) return cloudStep();
    auto* page = new QWidget(contentHost_);
    page->setObjectName("onboardingAgents");
    page->setMaximumWidth(680);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);
    column->addWidget(headingBlock(T::kAgentTitle, T::kAgentSubtitle, page));

    auto* scroll = new QScrollArea(page);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->viewport()->setAutoFillBackground(false);
    auto* list = new QWidget;
    list->setAutoFillBackground(false);
    auto* rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(10);
    int listHeight = 0;
    for (const auto& row : agents.rows) {
        auto* view = new AgentConnectionRowView([this](const AgentRowCommand& c) { onRowCommand(c); }, list);
        view->set(row.row);
        view->setToolTip(q(row.detailHelp));
        if (row.menuAccessibleName) view->setAccessibleDescription(q(*row.menuAccessibleName));
        rows->addWidget(view);
        listHeight += view->sizeHint().height() + 10;
    }
    rows->addStretch(1);
    scroll->setWidget(list);
    scroll->setFixedHeight(std::min(300, std::max(0, listHeight - 10)));
    column->addWidget(scroll);
    // What the rows' actions came to, under the rows that asked.
    column->addWidget(resultLine(page));

    if (agents.lockHint)
        column->addWidget(symbolLine("hourglass", q(*agents.lockHint), kit::font(11), secondary(this), page));
    auto* sharing = new kit::AmbrelSwitchRow(T::kSharingTitle, T::kSharingDetail, page);
    sharing->setObjectName("onboardingSharing");
    sharing->setOn(agents.sharingOn);
    sharing->setEnabled(agents.sharingEnabled);
    connect(sharing->toggle(), &kit::AmbrelSwitch::toggled, this, [this](bool on) {
        acted();
        if (handlers_.setAllowObservedContent) handlers_.setAllowObservedContent(on);
    });
    column->addWidget(sharing);
    auto* useCloud = new AmbrelActionButton(T::kUseCloud, AmbrelActionButton::Style::bordered, page);
    useCloud->setObjectName("onboardingUseCloud");
    connect(useCloud, &QAbstractButton::clicked, this, [this] {
        acted();
        if (handlers_.useCloud) handlers_.useCloud();
    });
    column->addWidget(useCloud, 0, Qt::AlignLeft);
    column->addStretch(1);
    return centred(page, contentHost_);
}

QWidget* OnboardingSheet::cloudStep() {
    auto* page = new QWidget(contentHost_);
    page->setObjectName("onboardingCloud");
    page->setMaximumWidth(680);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);
    column->addWidget(headingBlock(T::kCloudTitle, T::kCloudSubtitle, page));
    // The pane scrolls with the step, so its messages beside its buttons stay reachable.
    if (handlers_.cloudPane) column->addWidget(handlers_.cloudPane(page));
    column->addStretch(1);
    return centred(page, contentHost_);
}

QWidget* OnboardingSheet::readyStep(const OnboardingModelState& state) {
    auto* page = new QWidget(contentHost_);
    page->setObjectName("onboardingReady");
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(18);
    column->addStretch(1);
    column->addWidget(new kit::AmbrelBrandOrb(72, page), 0, Qt::AlignHCenter);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(6);
    auto* title = label(T::kReadyTitle, kit::font(27, QFont::Bold), kit::primary(palette()), page);
    title->setAlignment(Qt::AlignHCenter);
    titles->addWidget(title);
    auto* detail = label(T::kReadyDetail, kit::font(14), secondary(this), page);
    detail->setAlignment(Qt::AlignHCenter);
    titles->addWidget(detail);
    column->addLayout(titles);

    auto* rowsHost = new QWidget(page);
    rowsHost->setMaximumWidth(590);
    auto* rows = new QVBoxLayout(rowsHost);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(9);
    for (const auto& r : onboardingReadinessRows(state)) {
        auto* row = new kit::AmbrelFilledPanel(kit::primary(palette(), 0.035), 11, rowsHost);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(12, 9, 12, 9);
        line->setSpacing(12);
        auto* badge = new kit::AmbrelFilledPanel(kit::tint(KitTint::positive, palette(), 0.09), 16, row);
        badge->setFixedSize(32, 32);
        auto* badgeLayout = new QHBoxLayout(badge);
        badgeLayout->setContentsMargins(0, 0, 0, 0);
        auto* icon = new QLabel(badge);
        icon->setPixmap(kit::symbolPixmap(r.symbol, kit::tint(KitTint::positive, palette()), 16, devicePixelRatioF()));
        badgeLayout->addWidget(icon, 0, Qt::AlignCenter);
        line->addWidget(badge);
        auto* text = new QVBoxLayout;
        text->setSpacing(2);
        text->addWidget(label(q(r.title), kit::font(13, QFont::DemiBold), kit::primary(palette()), row));
        text->addWidget(label(q(r.detail), kit::font(11), secondary(this), row));
        line->addLayout(text, 1);
        rows->addWidget(row);
    }
    column->addWidget(rowsHost, 0, Qt::AlignHCenter);
    rowsHost->setMinimumWidth(590);
    auto* caption = label(T::kReadyCaption, kit::font(11), secondary(this), page);
    caption->setAlignment(Qt::AlignHCenter);
    column->addWidget(caption);
    column->addStretch(1);
    return page;
}

void OnboardingSheet::onRowCommand(const AgentRowCommand& command) {
    acted();
    if (command.kind == AgentRowCommandKind::login && command.loginOption) {
        if (loginNeedsDeviceCodeDialog(*command.loginOption))
            flow_.requestDeviceLogin(command.agentID, command.loginOption->id);
        else if (handlers_.startLogin)
            handlers_.startLogin(command.agentID, command.loginOption->id);
        return;
    }
    if (handlers_.rowCommand) handlers_.rowCommand(command);
}

void OnboardingSheet::showDeviceLoginDialog() {
    // The same confirmation as the agent page's: Return and Escape cancel.
    deviceDialog_ = kit::AmbrelConfirmationDialog::open(
        this, {T::kDeviceLoginTitle, T::kDeviceLoginMessage, "打开终端", false}, [this] {
            deviceDialog_ = nullptr;
            acted();
            flow_.confirmDeviceLogin();
        });
    deviceDialog_->setObjectName("onboardingDeviceLogin");
    connect(deviceDialog_, &QDialog::rejected, this, [this] {
        deviceDialog_ = nullptr;
        flow_.cancelDeviceLogin();
    });
}

}  // namespace quenby::app
