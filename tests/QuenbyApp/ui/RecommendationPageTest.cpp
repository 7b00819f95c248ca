// The recommendation page in the main window on Qt's offscreen platform,
// reached by its sidebar row and driven through its real controls over the
// model: the switch, the search and its clear button, the reload on each
// appearance and the context button. Renders of every kind and state, the
// empty history and a search without a match, at the window's size and at its
// minimum, in light and dark, are written out as PNG files (also to
// $AMBREL_RENDER_DIR when set, for people to look at).

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include "QuenbyApp/AppModelTestSupport.h"
#include "QuenbyApp/ui/MainWindowFixture.h"
#include "QuenbyApp/window/kit/AmbrelSwitch.h"
#include "QuenbyApp/window/kit/AmbrelSwitchRow.h"
#include "QuenbyApp/window/views/AmbrelRecommendationPage.h"
#include "QuenbyApp/window/views/AmbrelSidebar.h"
#include "QuenbyApp/window/views/RecommendationHistoryCard.h"

using namespace quenby;
using namespace quenby::app;
using namespace quenby::app::model_testing;

namespace {

constexpr int64_t kStart = 1714521600;  // 2024-05-01 00:00:00 UTC

AmbrelRecommendationRecord stored(const std::string& title, int64_t minute, AmbrelSuggestionKind kind) {
    AmbrelRecommendationRecord r;
    r.id = Uuid::random();
    r.createdAt = Timestamp::fromWholeUnixSeconds(kStart + minute * 60);
    r.updatedAt = r.createdAt;
    r.kind = kind;
    r.title = title;
    r.message = "消息：" + title;
    r.reason = "原因：" + title;
    r.source = "snapshot";
    return r;
}

WorkContextTarget target(WorkContextTargetKind kind, const std::string& title) {
    return WorkContextTarget::make(kind, title, kind == WorkContextTargetKind::webPage
                                                    ? std::optional<std::string>("https://example.com/quote")
                                                    : std::nullopt,
                                   std::nullopt, std::nullopt, std::nullopt, Timestamp::fromWholeUnixSeconds(kStart));
}

// Every kind, delivery state and rating, with and without the work-item box
// and the context button, newest first once loaded.
std::vector<AmbrelRecommendationRecord> everyKindAndState() {
    using K = AmbrelSuggestionKind;
    using D = AmbrelRecommendationDeliveryState;
    std::vector<AmbrelRecommendationRecord> out;
    auto add = [&](AmbrelRecommendationRecord r) { out.push_back(std::move(r)); };
    AmbrelRecommendationRecord a = stored("先把今天的三件事排一下", 600, K::workdayStart);
    a.message = "昨天留下的报价单和周报都还没收尾，先定一下今天的顺序。";
    a.reason = "早上第一次打开电脑，周报 weekly report 下午三点前要交。";
    a.relatedWorkItemTitle = "整理第二季度周报";
    a.currentProgress = "已经写完前两节，第三节的数据还没核对。\n表格里有两处待补。";
    a.deliveryState = D::presented;
    a.feedback = AmbrelSuggestionFeedback::useful;
    a.contextTarget = target(WorkContextTargetKind::file, "第二季度周报.docx");
    add(a);
    AmbrelRecommendationRecord b = stored("回到 Acme 的报价单", 540, K::longResume);
    b.relatedWorkItemTitle = "Acme 报价";
    b.currentProgress = "   ";
    b.deliveryState = D::queued;
    b.contextTarget = target(WorkContextTargetKind::webPage, "Acme 报价 - 在线表格");
    add(b);
    AmbrelRecommendationRecord c = stored("接着改发布说明", 480, K::breakpointResume);
    c.currentProgress = "没有事项标题，所以不显示这个框";
    c.feedback = AmbrelSuggestionFeedback::notUseful;
    c.contextTarget = target(WorkContextTargetKind::applicationWindow, "发布说明 — 文本编辑器");
    add(c);
    AmbrelRecommendationRecord d = stored("上线日期可能来不及", 420, K::progressRisk);
    d.deliveryState = D::presented;
    add(d);
    add(stored("供应商已经回复", 360, K::waitingResolved));
    AmbrelRecommendationRecord f = stored("答应周五前给设计反馈", 300, K::commitmentDue);
    f.deliveryState = D::queued;
    add(f);
    add(stored("下一步：把评审意见合进文档", 240, K::nextStep));
    return out;
}

class RecommendationPageTest : public MainWindowFixture<AppModelFixture> {
protected:
    void SetUp() override {
        quenby::testing::offscreenApplication();
        withSurface = true;
        WindowPresenter::setContextRestoration(
            [this](const WorkContextTarget& t, WorkContextRestorer::Completion done) {
                restored.push_back(t);
                pendingRestore = std::move(done);
            });
    }
    void TearDown() override {
        MainWindowFixture<AppModelFixture>::TearDown();
        WindowPresenter::setContextRestoration({});
    }
    void store(std::vector<AmbrelRecommendationRecord> records) {
        AmbrelPresentationState state;
        state.recommendationRecords = std::move(records);
        activeWork.savePresentationState(state);
    }
    // Builds the model and shows the window with setup put away.
    void start(QSize size = {MainWindow::kWidth, MainWindow::kHeight}) {
        build();
        run();
        showWindow(size, true);
    }
    // The page, reached by a click on its sidebar row.
    AmbrelRecommendationPage* clickRow() {
        QAbstractButton* row = window->sidebar()->rowButton(AmbrelDestination::recommendations);
        EXPECT_NE(row, nullptr);
        if (!row) return nullptr;
        QTest::mouseClick(row, Qt::LeftButton);
        QTest::qWait(250);
        settle();
        return dynamic_cast<AmbrelRecommendationPage*>(window->currentPage());
    }
    static std::vector<std::string> cardTitles(const AmbrelRecommendationPage& page) {
        std::vector<std::string> out;
        for (RecommendationHistoryCard* card : page.cards()) {
            EXPECT_TRUE(card->isVisible());
            out.push_back(card->content().title);
        }
        return out;
    }
    // Whether `page` shows a label reading `text`.
    static bool showsText(QWidget& page, const QString& text) {
        for (QLabel* label : page.findChildren<QLabel*>())
            if (label->isVisible() && label->text() == text) return true;
        return false;
    }

    std::vector<WorkContextTarget> restored;
    WorkContextRestorer::Completion pendingRestore;
};

}  // namespace

TEST_F(RecommendationPageTest, TheSwitchStoresItsStateForTheNextStart) {
    start();
    AmbrelRecommendationPage* page = clickRow();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(window->sidebar()->rowButton(AmbrelDestination::recommendations)->text().toStdString(), "建议");
    // First start: the key is absent and the switch is on.
    kit::AmbrelSwitch* toggle = page->recommendationSwitch()->toggle();
    EXPECT_TRUE(toggle->isChecked());
    EXPECT_TRUE(showsText(*page, "建议会主动出现，并保存在这里"));

    QTest::mouseClick(toggle, Qt::LeftButton);
    settle();
    EXPECT_FALSE(model->isRecommendationsEnabled());
    EXPECT_EQ(defaults.boolValue(AppModel::kRecommendationsKey, true), false);
    EXPECT_TRUE(defaults.contains(AppModel::kRecommendationsKey));
    EXPECT_FALSE(toggle->isChecked());
    EXPECT_TRUE(showsText(*page, "新建议仍会形成记录，但不会主动弹出"));
    EXPECT_FALSE(showsText(*page, "建议会主动出现，并保存在这里"));
    EXPECT_EQ(surface.calls.back(), "recommendations off");

    // A model built anew, as after a restart, starts off.
    window.reset();
    run();
    model.reset();
    start();
    page = clickRow();
    ASSERT_NE(page, nullptr);
    EXPECT_FALSE(page->recommendationSwitch()->toggle()->isChecked());
    EXPECT_TRUE(showsText(*page, "新建议仍会形成记录，但不会主动弹出"));

    QTest::mouseClick(page->recommendationSwitch()->toggle(), Qt::LeftButton);
    settle();
    EXPECT_TRUE(model->isRecommendationsEnabled());
    EXPECT_EQ(defaults.boolValue(AppModel::kRecommendationsKey, false), true);
}

TEST_F(RecommendationPageTest, SearchAndItsClearButton) {
    store(everyKindAndState());
    start();
    AmbrelRecommendationPage* page = clickRow();
    ASSERT_NE(page, nullptr);
    const std::vector<std::string> all = cardTitles(*page);
    ASSERT_EQ(all.size(), 7u);
    EXPECT_EQ(all.front(), "先把今天的三件事排一下");  // newest first
    EXPECT_FALSE(page->clearButton()->isVisible());
    EXPECT_FALSE(page->emptyState()->isVisible());

    QTest::keyClicks(page->searchField(), " Report ");
    settle();
    EXPECT_EQ(cardTitles(*page), std::vector<std::string>{"先把今天的三件事排一下"});
    ASSERT_TRUE(page->clearButton()->isVisible());
    QTest::mouseClick(page->clearButton(), Qt::LeftButton);
    settle();
    EXPECT_EQ(page->searchField()->text(), "");
    EXPECT_EQ(cardTitles(*page), all);
    EXPECT_FALSE(page->clearButton()->isVisible());

    // Spaces alone list everything, and the clear button shows.
    QTest::keyClicks(page->searchField(), "   ");
    settle();
    EXPECT_EQ(cardTitles(*page), all);
    EXPECT_TRUE(page->clearButton()->isVisible());
    page->searchField()->setText("没有这个词");
    settle();
    EXPECT_TRUE(page->cards().empty());
    EXPECT_TRUE(page->emptyState()->isVisible());
    EXPECT_TRUE(showsText(*page, "没有匹配的建议"));
    EXPECT_TRUE(showsText(*page, "换个关键词试试。"));
    QTest::mouseClick(page->clearButton(), Qt::LeftButton);
    settle();
    EXPECT_EQ(cardTitles(*page), all);
    EXPECT_FALSE(page->emptyState()->isVisible());
}

TEST_F(RecommendationPageTest, EachAppearanceReloadsAndAnOpenPageFollowsTheModel) {
    start();
    AmbrelRecommendationPage* page = clickRow();
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(page->cards().empty());
    EXPECT_TRUE(showsText(*page, "还没有建议记录"));
    EXPECT_TRUE(showsText(*page, "Ambrel形成建议后，无论是否弹出，都会保存在这里。"));

    // Written behind the model's back: shown once the page appears again.
    store({stored("新来的建议", 10, AmbrelSuggestionKind::nextStep)});
    QTest::mouseClick(window->sidebar()->rowButton(AmbrelDestination::capture), Qt::LeftButton);
    QTest::qWait(250);
    settle();
    page = clickRow();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(cardTitles(*page), std::vector<std::string>{"新来的建议"});

    // The panel's history changes: the model reloads and the page follows.
    store({stored("更新的建议", 20, AmbrelSuggestionKind::nextStep), stored("新来的建议", 10, AmbrelSuggestionKind::nextStep)});
    model->refreshRecommendations();
    settle();
    EXPECT_EQ(cardTitles(*page), (std::vector<std::string>{"更新的建议", "新来的建议"}));
}

TEST_F(RecommendationPageTest, TheContextButtonReopensThePlaceWithoutWaiting) {
    store(everyKindAndState());
    start();
    AmbrelRecommendationPage* page = clickRow();
    ASSERT_NE(page, nullptr);
    RecommendationHistoryCard* card = page->cards().at(1);
    ASSERT_NE(card->contextButton(), nullptr);
    EXPECT_EQ(card->contextButton()->text().toStdString(), "回到网页 · Acme 报价 - 在线表格");
    EXPECT_EQ(page->cards().at(3)->contextButton(), nullptr) << "no target, no button";

    QTest::mouseClick(card->contextButton(), Qt::LeftButton);
    settle();
    ASSERT_EQ(restored.size(), 1u);
    EXPECT_EQ(restored[0], *everyKindAndState()[1].contextTarget);
    // Held down until the answer; a second press asks nothing more.
    EXPECT_TRUE(card->contextButton()->isDown());
    QTest::mouseClick(card->contextButton(), Qt::LeftButton);
    EXPECT_EQ(restored.size(), 1u);
    // A failure changes nothing on the page.
    pendingRestore(false);
    settle();
    EXPECT_FALSE(card->contextButton()->isDown());
    EXPECT_FALSE(model->errorMessage());
    QTest::mouseClick(card->contextButton(), Qt::LeftButton);
    EXPECT_EQ(restored.size(), 2u);
    pendingRestore(true);
}

// Record texts come from the agent: markup in them shows as typed.
TEST_F(RecommendationPageTest, RecordTextsArePlainText) {
    AmbrelRecommendationRecord r = stored("<b>粗体</b> &amp;", 10, AmbrelSuggestionKind::nextStep);
    r.reason = "<a href='https://example.com'>链接</a>";
    r.relatedWorkItemTitle = "<i>事项</i>";
    r.currentProgress = "<img src=x>";
    store({r});
    start();
    AmbrelRecommendationPage* page = clickRow();
    ASSERT_NE(page, nullptr);
    ASSERT_EQ(page->cards().size(), 1u);
    const struct {
        const char* name;
        std::string text;
    } labels[] = {{"cardTitle", r.title},
                  {"cardReason", r.reason},
                  {"workItemTitle", "当时在处理 · <i>事项</i>"},
                  {"workItemProgress", "<img src=x>"}};
    for (const auto& l : labels) {
        auto* label = page->cards()[0]->findChild<QLabel*>(l.name);
        ASSERT_NE(label, nullptr) << l.name;
        EXPECT_EQ(label->textFormat(), Qt::PlainText) << l.name;
        EXPECT_EQ(label->text().toStdString(), l.text) << l.name;
    }
}

TEST_F(RecommendationPageTest, Renders) {
    const QPalette light = QApplication::palette();
    const struct {
        const char* name;
        QPalette palette;
    } looks[] = {{"light", light}, {"dark", darkDesktopPalette()}};
    const struct {
        const char* name;
        QSize size;
    } sizes[] = {{"full", {MainWindow::kWidth, MainWindow::kHeight}},
                 {"minimum", {MainWindow::kMinimumWidth, MainWindow::kMinimumHeight}}};
    store(everyKindAndState());
    build();
    run();
    for (const auto& look : looks) {
        QApplication::setPalette(look.palette);
        for (const auto& size : sizes) {
            SCOPED_TRACE(std::string(look.name) + " " + size.name);
            window.reset();
            showWindow(size.size, true);
            AmbrelRecommendationPage* page = clickRow();
            ASSERT_NE(page, nullptr);
            ASSERT_EQ(page->cards().size(), 7u);
            const QString suffix = QString("%1-%2").arg(size.name, look.name);
            quenby::testing::saveRender(window->grab().toImage(), "recommendations-" + suffix + ".png", renders);
            // The whole list, in a window tall enough for it.
            window->resize(size.size.width(), 2400);
            settle();
            quenby::testing::saveRender(window->grab().toImage(), "recommendations-all-" + suffix + ".png", renders);
            window->resize(size.size);
            settle();
            // Every card stays within the column.
            for (RecommendationHistoryCard* card : page->cards())
                EXPECT_LE(card->mapTo(page, QPoint(card->width(), 0)).x(), page->width());
            page->searchField()->setText("没有这个词");
            settle();
            quenby::testing::saveRender(window->grab().toImage(), "recommendations-no-match-" + suffix + ".png",
                                        renders);
        }
    }
    // No history at all.
    store({});
    for (const auto& look : looks) {
        QApplication::setPalette(look.palette);
        window.reset();
        showWindow({MainWindow::kWidth, MainWindow::kHeight}, true);
        AmbrelRecommendationPage* page = clickRow();
        ASSERT_NE(page, nullptr);
        EXPECT_TRUE(page->emptyState()->isVisible());
        quenby::testing::saveRender(window->grab().toImage(), QString("recommendations-empty-%1.png").arg(look.name),
                                    renders);
    }
    QApplication::setPalette(light);
}
