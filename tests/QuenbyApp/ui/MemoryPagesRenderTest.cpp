// The memory page (pipeline strip and history list), the ask sheet and the
// capture page on Qt's offscreen platform over a model whose memories come
// from a memory store: written out as PNG files (also to $AMBREL_RENDER_DIR
// when set, for people to look at) and checked for their texts and wiring.

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include "QuenbyApp/MemoryTestFixture.h"
#include "QuenbyApp/ui/MainWindowFixture.h"
#include "QuenbyApp/window/views/AmbrelApplicationChooser.h"
#include "QuenbyApp/window/views/AmbrelCapturePage.h"
#include "QuenbyApp/window/views/AmbrelMemoryPage.h"
#include "QuenbyApp/window/views/AgentSettingsPage.h"
#include "QuenbyApp/window/views/AmbrelPipelineStrip.h"
#include "QuenbyApp/window/views/AskHistorySheet.h"
#include "QuenbyApp/window/views/SummariesView.h"
#include "QuenbyCore/memory/store/MemoryStore.h"

using namespace quenby;
using namespace quenby::app;
using namespace quenby::app::model_testing;

namespace {

MemoryResource stored(int64_t start, MemoryGranularity g, std::string title, std::string description,
                      std::vector<std::string> apps) {
    MemoryResource::Fields f;
    f.id = Uuid::random();
    f.createdAt = Timestamp::fromWholeUnixSeconds(start + (g == MemoryGranularity::tenMinutes ? 600 : 21600));
    f.windowStartedAt = Timestamp::fromWholeUnixSeconds(start);
    f.windowEndedAt = f.createdAt;
    f.granularity = g;
    f.providerID = "a";
    f.eventCount = 12;
    f.title = std::move(title);
    f.description = std::move(description);
    f.applications = std::move(apps);
    f.markdown = "body";
    return MemoryResource(f);
}

class MemoryPagesRenderTest : public MainWindowFixture<MemoryFixture> {
protected:
    void SetUp() override {
        MemoryFixture::SetUp();
        quenby::testing::offscreenApplication();
        // Memories written by the real store, read back as the model would.
        MemoryStore store(dir / "memories", center);
        const int64_t today = kDay + 8 * 3600;
        store.save(stored(today, MemoryGranularity::tenMinutes, "整理季度预算表",
                          "核对了三个部门的预算差异，**标出**两处需要确认的数字。<b>不是网页</b>",
                          {"org.gnome.TextEditor", "Text Editor", "firefox", "org.gnome.Nautilus", "slack",
                           "code"}));
        store.save(stored(today - 600, MemoryGranularity::tenMinutes, "回复设计评审意见",
                          "在评审文档里回复了按钮间距和配色的问题。", {"firefox"}));
        store.save(stored(kDay, MemoryGranularity::sixHours, "上午的工作概览",
                          "主要时间花在预算表和设计评审上，中间处理了几封邮件。", {}));
        for (int i = 0; i < 7; ++i)
            store.save(stored(kDay - 86400 + 9 * 3600 + i * 1800, MemoryGranularity::tenMinutes,
                              "昨天的片段 " + std::to_string(i + 1), "一段较短的描述。", {"code"}));
        memory.stored = store.loadRecentPreviews(400);
        memory.folder = dir / "memories";
        ASSERT_EQ(memory.stored.size(), 10u);
        scheduleRelaunch = [this](const std::filesystem::path&) { ++relaunches; };
        buildReady();
        showWindow({MainWindow::kWidth, MainWindow::kHeight}, false);
    }
    template <class T>
    T* page() const {
        return dynamic_cast<T*>(window->currentPage());
    }

    int relaunches = 0;
};

}  // namespace

TEST_F(MemoryPagesRenderTest, MemoryPageShowsTheStripAndTheDays) {
    open(AmbrelDestination::memory);
    auto* memoryPage = page<AmbrelMemoryPage>();
    ASSERT_NE(memoryPage, nullptr);
    quenby::testing::saveRender(window->grab().toImage(), "memory-page.png", renders);

    const auto& cards = memoryPage->strip()->cards();
    ASSERT_EQ(cards.size(), 4u);
    EXPECT_EQ(cards[0].title, "采集");
    EXPECT_EQ(cards[1].value, "Agent a");
    EXPECT_EQ(cards[2].tint, KitTint::secondary);
    EXPECT_NE(cards[2].value.find(" 已更新"), std::string::npos);

    const auto& content = memoryPage->summaries()->content();
    EXPECT_EQ(content.subtitle, "10 条工作记忆 · 仅保存在本机");
    ASSERT_EQ(content.body, MemoryHistoryBody::list);
    EXPECT_TRUE(content.memoryActionsEnabled);
    // Markup in a memory stays text.
    for (auto* label : memoryPage->findChildren<QLabel*>()) EXPECT_NE(label->textFormat(), Qt::RichText);

    // The collapsed yesterday expands.
    auto* expand = memoryPage->findChild<QAbstractButton*>("expandDay");
    ASSERT_NE(expand, nullptr);
    QTest::mouseClick(expand, Qt::LeftButton);
    settle();
    EXPECT_NE(memoryPage->findChild<QAbstractButton*>("collapseDay"), nullptr);

    // A search narrows the list.
    memoryPage->summaries()->setSearchShown(true);
    memoryPage->summaries()->findChild<QLineEdit*>("searchField")->setText("预算");
    settle();
    quenby::testing::saveRender(window->grab().toImage(), "memory-page-search.png", renders);
    EXPECT_EQ(memoryPage->summaries()->content().subtitle, "2 条工作记忆 · 仅保存在本机");
}

TEST_F(MemoryPagesRenderTest, TheAskSheetOpensEmptyAndShowsTheAnswerAsText) {
    memory.answerer = [](const std::string& q) {
        HistoryAnswer a;
        a.question = q;
        a.markdown = "上周主要在做预算表：\n- **核对**部门差异\n- 回复 `设计评审`\n[链接](https://example.com) <i>原样</i>";
        a.citationPaths = {"memories/resources/a.md", "memories/resources/b.md", "memories/resources/c.md"};
        return a;
    };
    open(AmbrelDestination::memory);
    auto* memoryPage = page<AmbrelMemoryPage>();
    ASSERT_NE(memoryPage, nullptr);
    memoryPage->openAskSheet();
    settle();
    AskHistorySheet* sheet = memoryPage->askSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_FALSE(sheet->content().showsAnswer);
    EXPECT_FALSE(sheet->content().askEnabled);
    sheet->questionField()->setText("  上周做了什么？ ");
    EXPECT_TRUE(sheet->content().askEnabled);
    sheet->resize(680, 500);
    quenby::testing::saveRender(sheet->grab().toImage(), "ask-sheet-empty.png", renders);
    sheet->submit();
    settle();
    ASSERT_TRUE(sheet->content().showsAnswer);
    EXPECT_EQ(sheet->content().answerQuestion, "上周做了什么？");
    EXPECT_EQ(sheet->content().citationLine, "已引用 3 个本地资源");
    auto* text = sheet->findChild<QLabel*>("answerText");
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->textFormat(), Qt::PlainText);
    EXPECT_TRUE(text->text().contains("<i>原样</i>"));
    quenby::testing::saveRender(sheet->grab().toImage(), "ask-sheet-answer.png", renders);

    // Reopening starts empty again: no answer, no question.
    sheet->accept();
    memoryPage->openAskSheet();
    settle();
    EXPECT_FALSE(memoryPage->askSheet()->content().showsAnswer);
    EXPECT_TRUE(memoryPage->askSheet()->questionField()->text().isEmpty());
    memoryPage->askSheet()->accept();
}

TEST_F(MemoryPagesRenderTest, CapturePageListsRulesAndClearsThroughAConfirmation) {
    model->addExclusion(ObservationRuleScope::application, "org.gnome.TextEditor");
    model->addExclusion(ObservationRuleScope::url, "HTTPS://Mail.Example.com/inbox");
    open(AmbrelDestination::capture);
    auto* capturePage = page<AmbrelCapturePage>();
    ASSERT_NE(capturePage, nullptr);
    EXPECT_EQ(capturePage->content().exclusionRules.size(), 2u);
    EXPECT_EQ(capturePage->findChildren<QWidget*>("exclusionRule").size(), 2);
    quenby::testing::saveRender(window->grab().toImage(), "capture-page.png", renders);

    // The website row keeps its text across scope switches; adding empties it.
    capturePage->setExclusionScope(ObservationRuleScope::url);
    capturePage->domainField()->setText("  ");
    EXPECT_FALSE(capturePage->findChild<QAbstractButton*>("addWebsite")->isEnabled());
    capturePage->domainField()->setText("news.example.org/a");
    capturePage->setExclusionScope(ObservationRuleScope::application);
    capturePage->setExclusionScope(ObservationRuleScope::url);
    EXPECT_EQ(capturePage->domainField()->text(), "news.example.org/a");
    QTest::mouseClick(capturePage->findChild<QAbstractButton*>("addWebsite"), Qt::LeftButton);
    settle();
    EXPECT_TRUE(capturePage->domainField()->text().isEmpty());
    EXPECT_EQ(capturePage->content().exclusionRules.size(), 3u);

    // No host in what was typed: a message under the field, the text kept,
    // nothing added; typing again takes the message away.
    for (const QString& typed : {QString("😀.example.com"), QString("http://")}) {
        capturePage->domainField()->setText(typed);
        QTest::mouseClick(capturePage->findChild<QAbstractButton*>("addWebsite"), Qt::LeftButton);
        settle();
        EXPECT_EQ(capturePage->domainField()->text(), typed);
        EXPECT_TRUE(capturePage->domainProblem()->isVisible());
        EXPECT_FALSE(capturePage->domainProblem()->text().isEmpty());
        EXPECT_EQ(capturePage->content().exclusionRules.size(), 3u);
    }
    capturePage->domainField()->setText("例子.中国");
    EXPECT_FALSE(capturePage->domainProblem()->isVisible());
    capturePage->domainField()->clear();

    // The whole page, rules and the data card included.
    window->resize(MainWindow::kWidth, 1400);
    settle();
    quenby::testing::saveRender(window->grab().toImage(), "capture-page-full.png", renders);
    window->resize(MainWindow::kWidth, MainWindow::kHeight);
    settle();

    // Removing a rule.
    QTest::mouseClick(capturePage->findChildren<QAbstractButton*>("removeRule").front(), Qt::LeftButton);
    settle();
    EXPECT_EQ(capturePage->content().exclusionRules.size(), 2u);

    // A chooser that picks no desktop-file id: the error, and the bracket closed.
    capturePage->chooseExcludedApplication();
    EXPECT_EQ(capture.panelCount, 1);
    capturePage->chooseExcludedApplication();  // a second click opens nothing
    EXPECT_EQ(capture.panelCount, 1);
    capturePage->finishApplicationChoice(std::string("../not an app"));
    EXPECT_EQ(capture.panelCount, 0);
    EXPECT_EQ(model->errorMessage(), "无法识别这个应用的应用 ID。");

    // Clearing the history fails: the banner says why, capture is not restarted.
    capture.current = CaptureState::running;
    capture.clearError = "无法删除事件记录：权限不足";
    QTest::mouseClick(capturePage->findChild<QAbstractButton*>("clearHistory"), Qt::LeftButton);
    settle();
    auto* box = capturePage->confirmation();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->windowTitle(), "清除所有原始记录？");
    quenby::testing::saveRender(box->grab().toImage(), "capture-clear-confirmation.png", renders);
    journal.clear();
    QTest::mouseClick(box->findChild<QAbstractButton*>("confirmDestructive"), Qt::LeftButton);
    settle();
    EXPECT_EQ(journal, (Journal{"capture.stop", "capture.clearAllHistory"}));
    EXPECT_EQ(model->errorMessage(), "无法删除事件记录：权限不足");
    auto* banner = window->findChild<QLabel*>("errorMessage");
    ASSERT_NE(banner, nullptr);
    EXPECT_TRUE(banner->isVisible());
    EXPECT_EQ(banner->text(), "无法删除事件记录：权限不足");
    quenby::testing::saveRender(window->grab().toImage(), "capture-page-clear-failed.png", renders);
}

// Rules that could not be read at start: the page's first card says so and
// offers the default rules, in the light and the dark look; choosing them
// saves them and the card goes.
TEST_F(MemoryPagesRenderTest, CapturePageTellsOfUnreadableRulesUntilTheDefaultsAreChosen) {
    window.reset();
    reset();
    capture.rulesKnown = false;
    buildReady();
    showWindow({MainWindow::kWidth, MainWindow::kHeight}, false);
    const QPalette light = QApplication::palette();
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        if (dark) QApplication::setPalette(darkDesktopPalette());
        open(AmbrelDestination::memory);
        open(AmbrelDestination::capture);
        auto* capturePage = page<AmbrelCapturePage>();
        ASSERT_NE(capturePage, nullptr);
        auto* notice = capturePage->findChild<QWidget*>("privacyRulesNotice");
        ASSERT_NE(notice, nullptr);
        EXPECT_TRUE(notice->isVisible());
        auto* note = capturePage->findChild<QLabel*>("privacyRulesNote");
        ASSERT_NE(note, nullptr);
        EXPECT_EQ(note->text(), CapturePageText::kPrivacyRulesNote);
        EXPECT_EQ(capturePage->findChild<QLabel*>("captureLabel")->text(), "Ambrel隐私规则待恢复");
        EXPECT_EQ(window->findChild<QLabel*>("errorMessage")->text(),
                  RuntimeStatusText::kPrivacyRulesUnreadableDetail);
        quenby::testing::saveRender(window->grab().toImage(),
                                    dark ? "capture-page-rules-unreadable-dark.png" : "capture-page-rules-unreadable.png",
                                    renders);
    }
    QApplication::setPalette(light);
    auto* capturePage = page<AmbrelCapturePage>();
    journal.clear();
    QTest::mouseClick(capturePage->findChild<QAbstractButton*>("restoreDefaultRules"), Qt::LeftButton);
    settle();
    EXPECT_EQ(journal, (Journal{"capture.updateSettings", "capture.start"}));
    EXPECT_EQ(capture.saved.back(), ObservationSettings::safeDefault());
    EXPECT_FALSE(capturePage->findChild<QWidget*>("privacyRulesNotice")->isVisible());
    EXPECT_FALSE(window->findChild<QLabel*>("errorMessage")->isVisible());
}

// A failed action says so in the banner; the banner can be closed, and the
// next success of the same action takes it away (another's does not).
TEST_F(MemoryPagesRenderTest, TheBannerShowsAFailureUntilTheSameActionSucceeds) {
    auto* banner = window->findChild<QWidget*>("errorBanner");
    ASSERT_NE(banner, nullptr);
    open(AmbrelDestination::memory);
    auto* memoryPage = page<AmbrelMemoryPage>();
    ASSERT_NE(memoryPage, nullptr);
    folderOpens = false;
    memoryPage->revealMemoriesFolder();
    settle();
    ASSERT_TRUE(banner->isVisible());
    EXPECT_EQ(model->errorMessage(), "无法打开文件夹：没有找到可以显示它的文件管理器。");
    EXPECT_EQ(journal.back(), "open folder memories");

    model->reportActionSuccess("openDocumentation");
    settle();
    EXPECT_TRUE(banner->isVisible()) << "another action's success leaves it";
    folderOpens = true;
    memoryPage->revealMemoriesFolder();
    settle();
    EXPECT_FALSE(banner->isVisible());
    EXPECT_FALSE(model->errorMessage());

    // Closed by the user; a long message stays on one line, whole in its tooltip.
    folderOpens = false;
    model->reportActionFailure("revealMemories", std::string(400, 'x'));
    settle();
    ASSERT_TRUE(banner->isVisible());
    EXPECT_LE(banner->height(), 60);
    auto* text = window->findChild<QLabel*>("errorMessage");
    EXPECT_TRUE(text->toolTip().contains(QString(400, 'x')));
    QTest::mouseClick(window->findChild<QAbstractButton*>("dismissError"), Qt::LeftButton);
    settle();
    EXPECT_FALSE(banner->isVisible());
    EXPECT_FALSE(model->errorMessage());
}

// Each generate action shows what it came to where it was asked: the memory
// page under its menu, the agent page beside its button; a window with
// nothing to summarise says so there; a failure stays the banner's.
TEST_F(MemoryPagesRenderTest, EachGenerateActionShowsItsResultWhereItWasAsked) {
    const int64_t tenStart = kDay + 9 * 3600 + 3000;  // the latest completed window at 10:05:30
    auto* banner = window->findChild<QWidget*>("errorBanner");
    open(AmbrelDestination::memory);
    auto* memoryPage = page<AmbrelMemoryPage>();
    ASSERT_NE(memoryPage, nullptr);
    auto* result = memoryPage->findChild<QLabel*>("historyActionResult");
    ASSERT_NE(result, nullptr);
    EXPECT_FALSE(result->isVisible());
    const auto generate = [&](const char* entry) {
        for (QAction* action : memoryPage->summaries()->menu()->actions())
            if (action->text() == entry) action->trigger();
        settle();
    };

    memory.failures[tenStart] =
        std::make_exception_ptr(MemoryWorkerError::noEvents(at(tenStart), at(tenStart + 600)));
    generate(MemoryHistoryText::kTenMinutes);
    ASSERT_TRUE(result->isVisible());
    EXPECT_TRUE(result->text().endsWith(" 没有记录到工作活动，没有可写入的记忆。")) << result->text().toStdString();
    EXPECT_FALSE(banner->isVisible()) << "nothing to write is no failure";
    quenby::testing::saveRender(window->grab().toImage(), "memory-page-nothing-to-write.png", renders);

    memory.failures.clear();
    generate(MemoryHistoryText::kTenMinutes);
    EXPECT_EQ(result->text().toStdString(),
              "Created 10min memory “T" + std::to_string(tenStart) + "” from 7 events.");
    // A window whose listed memory stands: nothing new is written.
    const MemoryResource kept = stored(tenStart, MemoryGranularity::tenMinutes, "已写好的片段", "描述", {});
    model->memory()->insertOrReplaceMemory(kept);
    memory.standing.emplace(tenStart, kept);
    generate(MemoryHistoryText::kTenMinutes);
    EXPECT_TRUE(result->text().endsWith(" 的记忆已经生成过，没有新的内容需要写入。")) << result->text().toStdString();
    memory.standing.clear();
    generate(MemoryHistoryText::kSixHours);
    EXPECT_TRUE(result->text().endsWith(" 还没有工作片段，没有可汇总的内容。")) << result->text().toStdString();

    memory.failures[tenStart] = std::make_exception_ptr(std::runtime_error("agent crashed"));
    generate(MemoryHistoryText::kTenMinutes);
    EXPECT_FALSE(result->isVisible()) << "the banner says it";
    EXPECT_TRUE(banner->isVisible());
    EXPECT_EQ(model->errorMessage(), "agent crashed");
    model->dismissErrorMessage();

    // The agent page: beside its button, not under the agent connections.
    memory.failures.clear();
    open(AmbrelDestination::agent);
    AgentSettingsPage* agentPage = window->agentPage();
    ASSERT_NE(agentPage, nullptr);
    auto* button = agentPage->findChild<QAbstractButton*>("summarizeButton");
    auto* beside = agentPage->findChild<QLabel*>("summarizeResult");
    ASSERT_NE(beside, nullptr);
    EXPECT_FALSE(beside->isVisible());
    QTest::mouseClick(button, Qt::LeftButton);
    settle();
    ASSERT_TRUE(beside->isVisible());
    EXPECT_EQ(beside->text().toStdString(), "Created 10min memory “T" + std::to_string(tenStart) + "” from 7 events.");
    EXPECT_LE(std::abs(beside->mapTo(agentPage, QPoint(0, beside->height() / 2)).y() -
                       button->mapTo(agentPage, QPoint(0, button->height() / 2)).y()),
              4)
        << "on the button's line";
    auto* footer = agentPage->findChild<QLabel*>("agentFooter");
    EXPECT_FALSE(footer->isVisible() && footer->text().startsWith("Created")) << footer->text().toStdString();
    quenby::testing::saveRender(window->grab().toImage(), "agent-page-summarize-result.png", renders);

    memory.failures[tenStart] =
        std::make_exception_ptr(MemoryWorkerError::noEvents(at(tenStart), at(tenStart + 600)));
    QTest::mouseClick(button, Qt::LeftButton);
    settle();
    EXPECT_TRUE(beside->text().endsWith(" 没有记录到工作活动，没有可写入的记忆。")) << beside->text().toStdString();
}

// The memory page's result stands right under the "…" that asked, at either
// width of the window, and goes once a later memory is written.
TEST_F(MemoryPagesRenderTest, TheMemoryPagesResultStandsUnderItsMenuAndGoesWithTheNextMemory) {
    const int64_t tenStart = kDay + 9 * 3600 + 3000;  // the latest completed window at 10:05:30
    open(AmbrelDestination::memory);
    auto* memoryPage = page<AmbrelMemoryPage>();
    ASSERT_NE(memoryPage, nullptr);
    auto* result = memoryPage->findChild<QLabel*>("historyActionResult");
    auto* more = memoryPage->findChild<QWidget*>("historyMenuButton");
    ASSERT_TRUE(result && more);
    const auto generate = [&] {
        for (QAction* action : memoryPage->summaries()->menu()->actions())
            if (action->text() == MemoryHistoryText::kTenMinutes) action->trigger();
        settle();
    };
    for (const int width : {MainWindow::kWidth, MainWindow::kMinimumWidth}) {
        SCOPED_TRACE(width);
        window->resize(width, window->height());
        memory.failures[tenStart] =
            std::make_exception_ptr(MemoryWorkerError::noEvents(at(tenStart), at(tenStart + 600)));
        generate();
        ASSERT_TRUE(result->isVisible());
        const QRect control(more->mapTo(window.get(), QPoint()), more->size());
        const QRect line(result->mapTo(window.get(), QPoint()), result->size());
        // Horizontally it spans the "…" or ends within a button's width of it; just below it.
        const int apart = std::max({0, line.left() - control.right(), control.left() - line.right()});
        EXPECT_LE(apart, 120) << "line " << line.left() << "-" << line.right() << ", control " << control.left();
        EXPECT_GE(line.top(), control.bottom() - 2);
        EXPECT_LE(line.top() - control.bottom(), 24);
        quenby::testing::saveRender(window->grab().toImage(), QString("memory-page-result-%1.png").arg(width),
                                    renders);
    }

    // The memory of the result's own window arriving keeps it; the next one takes it away.
    memory.failures.clear();
    model->memory()->insertOrReplaceMemory(stored(tenStart, MemoryGranularity::tenMinutes, "刚写好的片段", "描述", {}));
    settle();
    EXPECT_TRUE(result->isVisible());
    model->memory()->insertOrReplaceMemory(
        stored(tenStart + 600, MemoryGranularity::tenMinutes, "下一个片段", "描述", {}));
    settle();
    EXPECT_FALSE(result->isVisible());
}

// The chooser lists installed applications by name, searchable, over the
// page's window; the one chosen becomes a rule by its desktop-file id.
TEST_F(MemoryPagesRenderTest, TheApplicationChooserListsApplicationsAndAddsTheChosenOne) {
    open(AmbrelDestination::capture);
    auto* capturePage = page<AmbrelCapturePage>();
    ASSERT_NE(capturePage, nullptr);
    capturePage->setApplicationLoader([] {
        using Entry = platform::DesktopEntryIndex::Entry;
        auto app = [](std::string id, std::string name, bool noDisplay = false) {
            Entry e;
            e.id = std::move(id);
            e.name = std::move(name);
            e.type = "Application";
            e.noDisplay = noDisplay;
            return e;
        };
        return platform::DesktopEntryIndex({app("org.gnome.TextEditor", "Text Editor"), app("firefox", "Firefox"),
                                            app("helper", "Helper", true),
                                            app("org.example.LongName", std::string(300, 'L'))});
    });
    capturePage->chooseExcludedApplication();
    AmbrelApplicationChooser* chooser = capturePage->applicationChooser();
    ASSERT_NE(chooser, nullptr);
    EXPECT_EQ(capture.panelCount, 1);
    for (int i = 0; i < 200 && !chooser->isLoaded(); ++i) QTest::qWait(10);
    ASSERT_TRUE(chooser->isLoaded());
    EXPECT_EQ(chooser->shownChoices().size(), 3u) << "the NoDisplay entry is left out";
    EXPECT_TRUE(chooser->isModal() || chooser->windowModality() == Qt::WindowModal);
    EXPECT_EQ(chooser->findChild<QLabel*>("chooserMessage")->text(), "Ambrel不会记录所选应用中的活动。");
    EXPECT_EQ(chooser->findChild<QAbstractButton*>("chooserCancel")->text(), "取消");
    EXPECT_FALSE(chooser->confirmButton()->isEnabled());
    quenby::testing::saveRender(chooser->grab().toImage(), "application-chooser.png", renders);
    chooser->searchField()->setText("fire");
    ASSERT_EQ(chooser->shownChoices().size(), 1u);
    chooser->list()->setCurrentRow(0);
    ASSERT_TRUE(chooser->confirmButton()->isEnabled());
    QTest::mouseClick(chooser->confirmButton(), Qt::LeftButton);
    settle();
    EXPECT_EQ(capture.panelCount, 0);
    ASSERT_EQ(capturePage->content().exclusionRules.size(), 1u);
    EXPECT_EQ(capturePage->content().exclusionRules[0].bundleIdentifier, "firefox");
}

// What was typed or chosen on a page does not survive leaving it.
TEST_F(MemoryPagesRenderTest, APageIsBuiltAnewWhenSelected) {
    EXPECT_EQ(window->selection(), AmbrelDestination::home) << "the first destination of the sidebar";
    open(AmbrelDestination::capture);
    auto* before = page<AmbrelCapturePage>();
    ASSERT_NE(before, nullptr);
    before->setExclusionScope(ObservationRuleScope::url);
    before->domainField()->setText("half typed");
    open(AmbrelDestination::memory);
    open(AmbrelDestination::capture);
    auto* after = page<AmbrelCapturePage>();
    ASSERT_NE(after, nullptr);
    EXPECT_EQ(after->exclusionScope(), ObservationRuleScope::application);
    EXPECT_TRUE(after->domainField()->text().isEmpty());
}

TEST_F(MemoryPagesRenderTest, CapturePageAsksForTheAccessibilityPermissionOnlyWhenMissing) {
    open(AmbrelDestination::capture);
    auto* capturePage = page<AmbrelCapturePage>();
    ASSERT_NE(capturePage, nullptr);
    auto* grant = capturePage->findChild<QAbstractButton*>("grantButton");
    ASSERT_NE(grant, nullptr);
    EXPECT_FALSE(grant->isVisible());
    EXPECT_TRUE(capturePage->findChild<QWidget*>("grantedBadge")->isVisible());

    // Switched off: the poll finds it within a second and offers the request.
    trusted = false;
    QTest::qWait(1200);
    settle();
    ASSERT_TRUE(grant->isVisible());
    EXPECT_FALSE(capturePage->findChild<QWidget*>("grantedBadge")->isVisible());
    auto* restartRow = capturePage->findChild<QWidget*>("restartRow");
    ASSERT_NE(restartRow, nullptr);
    EXPECT_FALSE(restartRow->isVisible());
    QTest::mouseClick(grant, Qt::LeftButton);
    settle();
    EXPECT_TRUE(model->hasRequestedAccessibilityPermission());

    // Still not granted five seconds after the request: the relaunch is offered.
    main.advance(5);
    QTest::qWait(1200);
    settle();
    ASSERT_TRUE(restartRow->isVisible());
    quenby::testing::saveRender(window->grab().toImage(), "capture-page-restart.png", renders);
    auto* relaunch = capturePage->findChild<QAbstractButton*>("relaunchButton");
    ASSERT_NE(relaunch, nullptr);
    EXPECT_EQ(relaunch->text(), "重新打开");
    QTest::mouseClick(relaunch, Qt::LeftButton);
    settle();
    EXPECT_EQ(relaunches, 1);
    EXPECT_EQ(relaunch->text(), "正在重新打开…");
    EXPECT_FALSE(relaunch->isEnabled());
}
