#include "QuenbyApp/window/views/AmbrelRecommendationPage.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <unordered_set>

#include "QuenbyApp/shell/AppModel.h"
#include "QuenbyApp/window/kit/AmbrelKitStyle.h"
#include "QuenbyApp/window/kit/AmbrelPageHeader.h"
#include "QuenbyApp/window/kit/AmbrelPaintedWidget.h"
#include "QuenbyApp/window/kit/AmbrelSettingsSection.h"
#include "QuenbyApp/window/kit/AmbrelSwitch.h"
#include "QuenbyApp/window/kit/AmbrelSwitchRow.h"
#include "QuenbyApp/window/views/RecommendationHistoryCard.h"

namespace quenby::app {

namespace {

namespace T = RecommendationPageText;

constexpr int kColumnWidth = 920;

QString q(const std::string& s) { return QString::fromStdString(s); }

// `content` (at most as wide as it allows) centred in the full width, `sides` in from the edges.
QWidget* centredColumn(QWidget* content, QMargins sides, QWidget* parent) {
    auto* host = new QWidget(parent);
    auto* row = new QHBoxLayout(host);
    row->setContentsMargins(sides);
    row->setSpacing(0);
    content->setParent(host);
    row->addWidget(content, 1);
    return host;
}

}  // namespace

AmbrelRecommendationPage::AmbrelRecommendationPage(AppModel& model, WorkContextRestoration restoreContext,
                                                   QWidget* parent)
    : QWidget(parent), model_(model), restoreContext_(std::move(restoreContext)) {
    setObjectName("recommendationPage");
    const QColor secondary = kit::tint(KitTint::secondary, palette());
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(8);
    page->addWidget(new kit::AmbrelPageHeader(T::kTitle, T::kSubtitle, T::kSymbol, secondary,
                                              kit::font(12, QFont::Medium), secondary, this));

    // The search row.
    auto* searchRow = kit::AmbrelPaintedWidget::surface(10, nullptr);
    searchRow->setObjectName("searchRow");
    searchRow->setFixedHeight(34);
    searchRow->setMaximumWidth(kColumnWidth);
    auto* searchLine = new QHBoxLayout(searchRow);
    searchLine->setContentsMargins(12, 0, 12, 0);
    searchLine->setSpacing(9);
    auto* glass = new QLabel(searchRow);
    glass->setPixmap(kit::symbolPixmap(T::kSearchSymbol, secondary, 13, 2.0));
    searchLine->addWidget(glass);
    search_ = new QLineEdit(searchRow);
    search_->setObjectName("searchField");
    search_->setFrame(false);
    search_->setPlaceholderText(T::kSearchPlaceholder);
    search_->setAccessibleName(T::kSearchPlaceholder);
    search_->setFont(kit::font(13));
    search_->setStyleSheet("QLineEdit { background: transparent; }");
    connect(search_, &QLineEdit::textChanged, this, [this] { refresh(); });
    searchLine->addWidget(search_, 1);
    auto* clear = new QToolButton(searchRow);
    clear->setObjectName("clearSearch");
    clear->setAccessibleName("清除搜索");
    clear->setAutoRaise(true);
    clear->setCursor(Qt::PointingHandCursor);
    clear->setIcon(QIcon(kit::symbolPixmap(T::kClearSymbol, kit::tint(KitTint::tertiary, palette()), 14, 2.0)));
    connect(clear, &QToolButton::clicked, this, [this] { search_->clear(); });
    clear_ = clear;
    searchLine->addWidget(clear);
    page->addWidget(centredColumn(searchRow, {24, 0, 24, 14}, this));

    // The scrolling column: the switch section, then the cards or the empty state.
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName("recommendationScroll");
    QVBoxLayout* stack = kit::settingsColumn(scroll);
    QWidget* stackHost = stack->parentWidget();
    // The section leaves room for its shadow beside and under it; the search
    // row's own padding is the gap above.
    constexpr int side = kit::AmbrelSettingsSection::kShadowSide;
    stackHost->parentWidget()->layout()->setContentsMargins(24 - side, 0, 24 - side, 24);
    stack->setSpacing(14 - kit::AmbrelSettingsSection::kShadowBottom);

    auto* section = new kit::AmbrelSettingsSection(T::kSectionTitle, QString(T::kSectionSubtitle), T::kSectionSymbol,
                                                   secondary, stackHost);
    section->setObjectName("recommendationSection");
    switch_ = new kit::AmbrelSwitchRow(T::kSwitchTitle, q(recommendationSwitchDetail(true)), section);
    switch_->toggle()->setObjectName("recommendationSwitch");
    connect(switch_->toggle(), &QAbstractButton::toggled, this, [this](bool on) {
        model_.setRecommendationsEnabled(on);
        // The model's value, whatever the switch was flipped to.
        switch_->setOn(model_.isRecommendationsEnabled());
    });
    section->contentLayout()->addWidget(switch_);
    stack->addWidget(section);

    auto* list = new QWidget(stackHost);
    list->setObjectName("recommendationList");
    cardList_ = new QVBoxLayout(list);
    cardList_->setContentsMargins(side, 0, side, 0);
    cardList_->setSpacing(14);
    stack->addWidget(list);

    empty_ = new QWidget(stackHost);
    empty_->setObjectName("recommendationEmptyState");
    auto* emptyColumn = new QVBoxLayout(empty_);
    emptyColumn->setContentsMargins(side, 54, side, 54);
    emptyColumn->setSpacing(10);
    emptySymbol_ = new QLabel(empty_);
    emptyColumn->addWidget(emptySymbol_, 0, Qt::AlignHCenter);
    emptyTitle_ = kit::plainLabel(QString(), kit::font(15, QFont::DemiBold), kit::primary(palette()), empty_);
    emptyTitle_->setObjectName("emptyTitle");
    emptyColumn->addWidget(emptyTitle_, 0, Qt::AlignHCenter);
    emptyDetail_ = kit::plainLabel(QString(), kit::font(11), secondary, empty_);
    emptyDetail_->setObjectName("emptyDetail");
    emptyColumn->addWidget(emptyDetail_, 0, Qt::AlignHCenter);
    stack->addWidget(empty_);
    stack->addStretch(1);
    page->addWidget(scroll, 1);

    observer_ = model_.addChangeObserver([this] { refresh(); });
    refresh();
}

AmbrelRecommendationPage::~AmbrelRecommendationPage() { model_.removeChangeObserver(observer_); }

void AmbrelRecommendationPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The list follows the model, which publishes the reloaded history.
    model_.refreshRecommendations();
}

void AmbrelRecommendationPage::refresh() {
    const std::string searchText = search_->text().toStdString();
    RecommendationPageContent content =
        recommendationPageContent(model_.recommendations(), model_.isRecommendationsEnabled(), searchText, times_);
    if (hasContent_ && content == content_) return;
    const bool cardsChanged = !hasContent_ || content.cards != content_.cards;
    hasContent_ = true;
    content_ = std::move(content);

    switch_->setOn(content_.recommendationsEnabled);
    switch_->setDetail(q(content_.switchDetail));
    clear_->setVisible(content_.showsClearButton);
    if (cardsChanged) showCards();
    if (content_.emptyState) showEmptyState(*content_.emptyState);
    empty_->setVisible(content_.emptyState.has_value());
    cardList_->parentWidget()->setVisible(!content_.cards.empty());
}

void AmbrelRecommendationPage::showCards() {
    for (RecommendationHistoryCard* card : shown_) {
        cardList_->removeWidget(card);
        card->hide();
    }
    shown_.clear();
    std::unordered_set<Uuid> placed;
    for (const RecommendationCardContent& content : content_.cards) {
        auto found = std::ranges::find_if(built_, [&](auto* card) { return card->content() == content; });
        RecommendationHistoryCard* card = found != built_.end() ? *found : nullptr;
        if (!card) {
            card = new RecommendationHistoryCard(content, restoreContext_, cardList_->parentWidget());
            built_.push_back(card);
        }
        cardList_->addWidget(card);
        card->show();
        shown_.push_back(card);
        placed.insert(content.id);
    }
    // Hidden cards stay for a search's clearing while their record is stored
    // as they show it; an older look of a placed record, or a record gone, goes.
    std::unordered_set<Uuid> stored;
    for (const AmbrelRecommendationRecord& record : model_.recommendations()) stored.insert(record.id);
    std::erase_if(built_, [&](RecommendationHistoryCard* card) {
        if (std::ranges::find(shown_, card) != shown_.end()) return false;
        if (stored.contains(card->content().id) && !placed.contains(card->content().id)) return false;
        card->setParent(nullptr);
        card->deleteLater();
        return true;
    });
}

void AmbrelRecommendationPage::showEmptyState(const RecommendationEmptyState& state) {
    emptySymbol_->setPixmap(kit::symbolPixmap(state.symbol, kit::tint(KitTint::secondary, palette()), 24, 2.0));
    emptyTitle_->setText(q(state.title));
    emptyDetail_->setText(q(state.detail));
}

}  // namespace quenby::app
