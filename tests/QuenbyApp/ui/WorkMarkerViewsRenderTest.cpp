// The work-marker row of the general page and the marker history sheet of the
// memory page on Qt's offscreen platform, over a model whose marker
// controller reads real marker, memory and work-item files: written out as
// PNG files (also to $AMBREL_RENDER_DIR when set, for people to look at) and
// checked for their texts and wiring.

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QTest>
#include <QTextEdit>

#include <gtest/gtest.h>

#include "QuenbyApp/MemoryTestFixture.h"
#include "QuenbyApp/ui/MainWindowFixture.h"
#include "QuenbyApp/window/kit/AmbrelKitStyle.h"
#include "QuenbyApp/window/views/AmbrelGeneralPage.h"
#include "QuenbyApp/window/views/AmbrelMemoryPage.h"
#include "QuenbyApp/window/views/OnboardingSheet.h"
#include "QuenbyApp/window/views/WorkMarkerHistory.h"
#include "QuenbyApp/window/views/WorkMarkerSettings.h"
#include "QuenbyCore/foundation/FileIO.h"
#include "support/WrappedTextChecks.h"

using namespace quenby;
using namespace quenby::app;
using namespace quenby::app::model_testing;

namespace {

ActiveWorkItem workItem(std::string key, std::string title, ActiveWorkItemStatus status) {
    ActiveWorkItem i;
    i.id = Uuid::random();
    i.stableKey = std::move(key);
    i.title = std::move(title);
    i.status = status;
    return i;
}

WorkMarkerReview reviewOf(WorkMarkerReviewResult result, std::vector<std::string> keys = {}) {
    WorkMarkerReview r;
    r.result = result;
    r.relatedWorkKeys = std::move(keys);
    return r;
}

class WorkMarkerViewsRenderTest : public MainWindowFixture<MemoryFixture> {
protected:
    void SetUp() override {
        MemoryFixture::SetUp();
        quenby::testing::offscreenApplication();
        withMarkers = true;
        captureWorkMarker = [this](Timestamp at, markers::WorkMarkerStore& target,
                                   CaptureMarkerRecorder::Completion done) {
            auto marker = markers::WorkMarker::make(Uuid::random(), at, at, std::nullopt, std::nullopt, {});
            target.insert(marker);
            done(marker);
        };
    }
    markers::WorkMarker mark(int64_t secondsBeforeNow, std::optional<std::string> application,
                             std::optional<std::string> title) {
        const Timestamp t = at(kNow - secondsBeforeNow);
        std::optional<ApplicationContext> app;
        if (application) app = ApplicationContext{.name = application};
        std::optional<WindowContext> window;
        if (title) window = WindowContext{.title = title};
        auto marker = markers::WorkMarker::make(Uuid::random(), t, t, app, window, {});
        workMarkers->insert(marker);
        return marker;
    }

    // Five markers: linked to two items (one completed since) with a memory
    // that carries it, context only, cancelled, uncertain, and one without
    // any context or review yet.
    void writeFixture() {
        const auto linked = mark(120, "LibreOffice Calc", "季度预算表.xlsx — <b>LibreOffice</b> Calc");
        const auto contextOnly = mark(1800, "Firefox", std::nullopt);
        cancelledID = mark(3600, "Text Editor", "设计评审意见.md").id;
        workMarkers->cancel(cancelledID, at(kNow - 3500));
        const auto uncertain = mark(7200, "Slack", "#产品发布 频道");
        mark(86400, std::nullopt, std::nullopt);
        linkedID = linked.id;

        MemoryResource::Fields f;
        f.id = Uuid::random();
        f.createdAt = at(kNow - 60);
        f.windowStartedAt = at(kNow - 600);
        f.windowEndedAt = at(kNow);
        f.granularity = MemoryGranularity::tenMinutes;
        f.providerID = "a";
        f.eventCount = 9;
        f.applications = {"LibreOffice Calc"};
        f.title = "核对季度预算差异";
        f.markdown =
            "核对了三个部门的预算差异，**标出**两处需要确认的数字。\n- <i>原样显示</i>\n- [链接](https://example.com)";
        f.workMarkers = std::vector<MemoryWorkMarker>{MemoryWorkMarker{.marker = linked}};
        memoryStore.save(MemoryResource(f));

        ActiveWorkSnapshot snapshot =
            ActiveWorkSnapshot::make(ActiveWorkSnapshot::currentSchemaVersion, at(kNow - 300), "a", {}, at(kNow - 300),
                                     {workItem("budget", "整理季度预算", ActiveWorkItemStatus::progressing),
                                      workItem("release", "产品发布说明", ActiveWorkItemStatus::waiting)});
        snapshot.inferenceCoverage.emplace();
        snapshot.inferenceCoverage->markerReviews = std::map<std::string, WorkMarkerReview>{
            {linked.id.string(), reviewOf(WorkMarkerReviewResult::linked, {"budget", "notes"})},
            {contextOnly.id.string(), reviewOf(WorkMarkerReviewResult::contextOnly)},
            {uncertain.id.string(), reviewOf(WorkMarkerReviewResult::uncertain)},
            {cancelledID.string(), reviewOf(WorkMarkerReviewResult::linked, {"budget"})},
        };
        activeWork.saveSnapshot(snapshot);
        // "notes" was completed by the user when it was at risk.
        AmbrelPresentationState presentation;
        presentation.completedItemSnapshotsByStableKey["notes"] =
            workItem("notes", "评审纪要", ActiveWorkItemStatus::atRisk);
        ActiveWorkItemDisposition done;
        done.stableKey = "notes";
        done.title = "评审纪要";
        done.kind = ActiveWorkItemDispositionKind::completed;
        presentation.itemDispositionsByStableKey["notes"] = done;
        activeWork.savePresentationState(presentation);
    }

    void start() {
        buildReady();
        showWindow({MainWindow::kWidth, MainWindow::kHeight}, false);
    }
    WorkMarkerHistory* openHistory() {
        open(AmbrelDestination::memory);
        auto* memoryPage = dynamic_cast<AmbrelMemoryPage*>(window->currentPage());
        if (!memoryPage) return nullptr;
        auto* button = memoryPage->findChild<QAbstractButton*>("markersButton");
        if (!button) return nullptr;
        QTest::mouseClick(button, Qt::LeftButton);
        settle();
        return memoryPage->markerHistory();
    }
    // The texts of the labels or selectable text views called `name`.
    static QStringList texts(QWidget* root, const char* name) {
        QStringList out;
        for (auto* widget : root->findChildren<QWidget*>(name)) {
            if (auto* label = qobject_cast<QLabel*>(widget)) out << label->text();
            if (auto* view = qobject_cast<QTextEdit*>(widget)) out << view->toPlainText();
        }
        return out;
    }

    Uuid linkedID;
    Uuid cancelledID;
};

}  // namespace

TEST_F(WorkMarkerViewsRenderTest, SettingsRowPicksTheShortcutAndKeepsTheOldOneWhenTaken) {
    start();
    open(AmbrelDestination::general);
    auto* general = dynamic_cast<AmbrelGeneralPage*>(window->currentPage());
    ASSERT_NE(general, nullptr);
    WorkMarkerSettings* row = general->markerSettings();
    ASSERT_NE(row, nullptr);
    QComboBox* picker = row->picker();
    ASSERT_EQ(picker->count(), 6);
    EXPECT_EQ(picker->itemText(0), "Alt+空格");
    EXPECT_EQ(picker->itemText(5), "Ctrl+Shift+Super+M");
    EXPECT_EQ(picker->currentIndex(), 0);
    EXPECT_EQ(picker->width(), 140);
    auto* error = row->findChild<QLabel*>("shortcutError");
    ASSERT_NE(error, nullptr);
    EXPECT_FALSE(error->isVisible());
    quenby::testing::saveRender(window->grab().toImage(), "marker-settings.png", renders);

    // Another client holds ⌥M: the picker falls back, the message shows.
    markerHotKey.foreign = {hotKeyChord(WorkMarkerShortcut::optionM)};
    emit picker->activated(1);
    EXPECT_EQ(picker->currentIndex(), 0) << "a choice shows only once it is registered";
    settle();
    EXPECT_EQ(picker->currentIndex(), 0);
    EXPECT_EQ(model->markers()->shortcut(), WorkMarkerShortcut::optionSpace);
    EXPECT_TRUE(error->isVisible());
    EXPECT_EQ(error->text(), "这组快捷键已被占用，请选择另一组。");
    EXPECT_EQ(error->textFormat(), Qt::PlainText);
    EXPECT_FALSE(defaults.value(kWorkMarkerShortcutKey));
    quenby::testing::saveRender(row->grab().toImage(), "marker-settings-row-taken.png", renders);
    quenby::testing::saveRender(window->grab().toImage(), "marker-settings-taken.png", renders);

    // A free one is taken, stored, and clears the message.
    emit picker->activated(4);
    settle();
    EXPECT_EQ(picker->currentIndex(), 4);
    EXPECT_FALSE(error->isVisible());
    EXPECT_EQ(defaults.value(kWorkMarkerShortcutKey), "k");
    EXPECT_EQ(markerHotKey.active, hotKeyChord(WorkMarkerShortcut::k));
}

TEST_F(WorkMarkerViewsRenderTest, WithoutTheMarkerControllerTheGeneralPageHasNoMarkerRowAndStillReruns) {
    withMarkers = false;
    start();
    open(AmbrelDestination::general);
    auto* general = dynamic_cast<AmbrelGeneralPage*>(window->currentPage());
    ASSERT_NE(general, nullptr);
    EXPECT_EQ(general->markerSettings(), nullptr);
    // The rerun stores step 0 and shows the sheet, modal to the window.
    auto* rerun = general->findChild<QAbstractButton*>("rerunOnboarding");
    ASSERT_NE(rerun, nullptr);
    EXPECT_EQ(rerun->text(), "重新运行首次启动向导");
    defaults.set("ambrel.onboardingResumeStep", 2);
    QTest::mouseClick(rerun, Qt::LeftButton);
    settle();
    EXPECT_EQ(defaults.value("ambrel.onboardingResumeStep"), 0);
    ASSERT_NE(window->onboarding()->sheet(), nullptr);
    EXPECT_TRUE(window->onboarding()->isPresented());
    EXPECT_EQ(window->onboarding()->sheet()->parentWidget(), window.get());
    EXPECT_EQ(window->onboarding()->sheet()->windowModality(), Qt::WindowModal);
    // It hangs from the window and moves with it.
    window->move(window->pos() + QPoint(60, 40));
    settle();
    EXPECT_NEAR(window->onboarding()->sheet()->geometry().center().x(), window->geometry().center().x(), 2);
    EXPECT_GE(window->onboarding()->sheet()->geometry().top(), window->geometry().top());
    open(AmbrelDestination::memory);
    EXPECT_EQ(window->currentPage()->findChild<QAbstractButton*>("markersButton"), nullptr);
}

TEST_F(WorkMarkerViewsRenderTest, HistoryShowsEachMarkerWithItsStatusItemsAndMemories) {
    writeFixture();
    start();
    model->markers()->setOnShowWork([] {});
    WorkMarkerHistory* sheet = openHistory();
    ASSERT_NE(sheet, nullptr);
    ASSERT_TRUE(sheet->isVisible());
    // The memory page's header with "最近标记" beside "搜索".
    quenby::testing::saveRender(window->grab().toImage(), "memory-page-markers-button.png", renders);
    EXPECT_EQ(sheet->size(), QSize(680, 560));

    const auto& content = sheet->content();
    EXPECT_EQ(content.hint, "Alt+空格 标记此刻。保存后，随工作记忆逐步整理；不需要填写内容。");
    EXPECT_FALSE(content.loadError);
    ASSERT_EQ(content.rows.size(), 5u);
    EXPECT_EQ(texts(sheet, "markerStatus"), (QStringList{"已关联：整理季度预算、评审纪要", "已保留关注", "已取消",
                                                         "待明确 · 等待更多相关信息", "已标记 · 等待总结"}));
    EXPECT_EQ(texts(sheet, "markerContext"), (QStringList{"季度预算表.xlsx — <b>LibreOffice</b> Calc", "Firefox",
                                                          "设计评审意见.md", "#产品发布 频道", "当时的工作现场"}));
    // The linked markers list their items, the completed one as done; the
    // cancelled one keeps its items under its status.
    EXPECT_EQ(texts(sheet, "linkedItems"),
              (QStringList{"整理季度预算 · 推进中\n评审纪要 · 已完成", "整理季度预算 · 推进中"}));
    EXPECT_EQ(sheet->findChildren<QAbstractButton*>("showWork").size(), 2);
    EXPECT_EQ(sheet->findChildren<QAbstractButton*>("memoriesToggle").size(), 1);
    EXPECT_EQ(sheet->findChildren<QAbstractButton*>("cancelMarker").size(), 4) << "not on the cancelled one";
    EXPECT_TRUE(sheet->findChildren<QWidget*>("memoryMarkdown").isEmpty()) << "the group starts closed";
    for (auto* label : sheet->findChildren<QLabel*>()) EXPECT_NE(label->textFormat(), Qt::RichText);
    quenby::testing::saveRender(sheet->grab().toImage(), "marker-history.png", renders);

    // The memory group opens on the memory's title and its text, as text.
    QTest::mouseClick(sheet->findChild<QAbstractButton*>("memoriesToggle"), Qt::LeftButton);
    settle();
    EXPECT_EQ(texts(sheet, "memoryTitle"), (QStringList{"核对季度预算差异"}));
    const QStringList markdown = texts(sheet, "memoryMarkdown");
    ASSERT_EQ(markdown.size(), 1);
    EXPECT_TRUE(markdown[0].contains("**标出**"));
    EXPECT_TRUE(markdown[0].contains("<i>原样显示</i>"));
    quenby::testing::saveRender(sheet->grab().toImage(), "marker-history-memories.png", renders);

    // An unreadable memory index: the error under the hint, the list as it was.
    writeFileAtomically(dir / "memories" / "index.json", "not an index");
    QTest::mouseClick(sheet->findChild<QAbstractButton*>("refreshButton"), Qt::LeftButton);
    settle();
    ASSERT_TRUE(sheet->content().loadError);
    EXPECT_EQ(sheet->content().loadError, model->markers()->loadError());
    auto* loadError = sheet->findChild<QLabel*>("markerLoadError");
    ASSERT_NE(loadError, nullptr);
    EXPECT_TRUE(loadError->isVisible());
    EXPECT_EQ(loadError->text().toStdString(), *model->markers()->loadError());
    EXPECT_EQ(sheet->content().rows.size(), 5u);
    quenby::testing::saveRender(sheet->grab().toImage(), "marker-history-load-error.png", renders);
}

// A title longer than the sheet without a space in it and an address: each
// breaks inside its word, within the sheet, stays selectable and takes the
// palette's text colour, light and dark.
TEST_F(WorkMarkerViewsRenderTest, HistoryWrapsLongTitlesAndAddressesInsideTheSheet) {
    const std::string longTitle = std::string(470, 'x') + "0123456789";
    const std::string address = "https://example.com/" + std::string(200, 'a') + "/report?id=" + std::string(80, '7');
    mark(60, "Firefox", longTitle);
    mark(120, "Firefox", address);
    buildReady();
    const QPalette light = QApplication::palette();
    for (const bool dark : {false, true}) {
        const QString look = dark ? "dark" : "light";
        SCOPED_TRACE(look.toStdString());
        QApplication::setPalette(dark ? darkDesktopPalette() : light);
        window.reset();
        showWindow({MainWindow::kWidth, MainWindow::kHeight}, false);
        WorkMarkerHistory* sheet = openHistory();
        ASSERT_NE(sheet, nullptr);
        EXPECT_EQ(texts(sheet, "markerContext"),
                  (QStringList{QString::fromStdString(longTitle), QString::fromStdString(address)}));
        const auto contexts = sheet->findChildren<QWidget*>("markerContext");
        ASSERT_EQ(contexts.size(), 2);
        for (QWidget* context : contexts) {
            EXPECT_LE(context->mapTo(sheet, QPoint(context->width(), 0)).x(), sheet->width());
            EXPECT_GT(context->height(), 2 * context->fontMetrics().height()) << "broken over lines";
            auto* view = qobject_cast<QTextEdit*>(context);
            ASSERT_NE(view, nullptr) << "a selectable text that breaks inside words";
            EXPECT_LE(view->document()->idealWidth(), view->viewport()->width() + 1);
            EXPECT_TRUE(view->textInteractionFlags() & Qt::TextSelectableByMouse);
            EXPECT_EQ(view->palette().color(QPalette::Text), kit::primary(sheet->palette()));
            EXPECT_EQ(view->palette().color(QPalette::Text).lightness() > 128, dark);
        }
        quenby::testing::expectNoTextCut(sheet, "marker-history-long-" + look);
        quenby::testing::saveRender(sheet->grab().toImage(), "marker-history-long-" + look + ".png", renders);
    }
    QApplication::setPalette(light);
}

TEST_F(WorkMarkerViewsRenderTest, CancelShowWorkAndEscapeGoThroughTheController) {
    writeFixture();
    start();
    int shownWork = 0;
    model->markers()->setOnShowWork([&] { ++shownWork; });
    WorkMarkerHistory* sheet = openHistory();
    ASSERT_NE(sheet, nullptr);

    // Cancelling the newest marker: on disk, and its row loses the button.
    QTest::mouseClick(sheet->findChildren<QAbstractButton*>("cancelMarker").front(), Qt::LeftButton);
    settle();
    const auto stored = workMarkers->loadAll();
    const auto newest = std::find_if(stored.begin(), stored.end(), [&](const auto& m) { return m.id == linkedID; });
    ASSERT_NE(newest, stored.end());
    EXPECT_TRUE(newest->cancelledAt);
    EXPECT_EQ(sheet->content().rows[0].status, "已取消");
    EXPECT_EQ(sheet->findChildren<QAbstractButton*>("cancelMarker").size(), 3);
    // A cancelled marker keeps its linked items and memories.
    EXPECT_EQ(sheet->findChildren<QAbstractButton*>("showWork").size(), 2);
    EXPECT_EQ(sheet->findChildren<QAbstractButton*>("memoriesToggle").size(), 1);

    // Without a work list to open, the items show without "查看事项".
    model->markers()->setOnShowWork({});
    sheet->refresh();
    EXPECT_EQ(texts(sheet, "linkedItems").size(), 2);
    EXPECT_TRUE(sheet->findChildren<QAbstractButton*>("showWork").isEmpty());
    model->markers()->setOnShowWork([&] { ++shownWork; });
    sheet->refresh();

    // "查看事项" closes the sheet, then asks for the work list.
    QTest::mouseClick(sheet->findChild<QAbstractButton*>("showWork"), Qt::LeftButton);
    settle();
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_EQ(shownWork, 1);

    // Escape closes it too; reopening asks for a fresh list.
    auto* memoryPage = dynamic_cast<AmbrelMemoryPage*>(window->currentPage());
    ASSERT_NE(memoryPage, nullptr);
    const int64_t before = model->markers()->refreshRevision();
    memoryPage->openMarkerHistory();
    settle();
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_GT(model->markers()->refreshRevision(), before);
    QTest::keyClick(sheet, Qt::Key_Escape);
    settle();
    EXPECT_FALSE(sheet->isVisible());
}

TEST_F(WorkMarkerViewsRenderTest, WithoutMarkersTheSheetShowsTheEmptyStateUnderTheHeader) {
    start();
    WorkMarkerHistory* sheet = openHistory();
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(sheet->content().showsEmptyState());
    auto* empty = sheet->findChild<QWidget*>("markersEmpty");
    ASSERT_NE(empty, nullptr);
    EXPECT_TRUE(empty->isVisible());
    EXPECT_TRUE(sheet->findChild<QLabel*>("markerHint")->isVisible());
    quenby::testing::saveRender(sheet->grab().toImage(), "marker-history-empty.png", renders);

    // A press while the sheet is open shows up in place.
    model->setRuntimeEnabled(true);
    markerHotKey.press();
    settle();
    EXPECT_EQ(sheet->content().rows.size(), 1u);
    EXPECT_FALSE(empty->isVisible());
}
