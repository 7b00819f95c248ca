// The status popup drawn on Qt's offscreen platform: the three everyday states
// are written out as PNG files (also to $AMBREL_RENDER_DIR when set, for people
// to look at) and checked for their layout, the status dot and the rows.

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QEnterEvent>
#include <QImage>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include "QuenbyApp/ui/MainWindowFixture.h"
#include "QuenbyApp/ui/OffscreenApplication.h"

#include "QuenbyApp/qt/AmbrelTrayIcon.h"
#include "QuenbyApp/qt/StatusMenuView.h"
#include "QuenbyApp/shell/RuntimeStatusText.h"
#include "support/TempDir.h"

using namespace quenby::app;

namespace {

struct State {
    const char* name;
    StatusMenuInput input;
};

StatusMenuInput make(bool enabled, bool granted, CaptureState state) {
    RuntimeStatusInputs status;
    status.runtimeHasExplicitChoice = true;
    status.runtimeEnabled = enabled;
    status.accessibilityPermissionGranted = granted;
    status.desktopAvailable = true;
    status.captureRunning = state == CaptureState::running;
    status.modelContentAuthorized = true;
    status.selectedModelConnectionIsReady = true;
    StatusMenuInput in;
    in.statusLabel = RuntimeStatusText::make(status).statusLabel;
    in.runtimeEnabled = enabled;
    in.runtimeHasExplicitChoice = true;
    in.state = state;
    in.desktopAvailable = true;
    in.accessibilityPermissionGranted = granted;
    return in;
}

const State kStates[] = {
    {"running", make(true, true, CaptureState::running)},
    {"paused", make(false, true, CaptureState::stopped)},
    {"capture-unavailable", make(true, false, CaptureState::stopped)},
};

QList<QAbstractButton*> rows(const StatusMenuView& view) { return view.findChildren<QAbstractButton*>(); }

bool near(QColor a, QColor b, int tolerance = 24) {
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

// The colour a translucent tint shows on the view's background.
QColor over(QColor tint, QColor background) {
    const double a = tint.alphaF();
    return QColor::fromRgbF(static_cast<float>(tint.redF() * a + background.redF() * (1 - a)),
                            static_cast<float>(tint.greenF() * a + background.greenF() * (1 - a)),
                            static_cast<float>(tint.blueF() * a + background.blueF() * (1 - a)));
}

}  // namespace

TEST(StatusMenuRender, ThreeStatesDrawHeaderDotAndRowsAtTheirSizes) {
    quenby::testing::offscreenApplication();
    quenby::testing::TempDir dir;
    const StatusTint expectedTint[] = {StatusTint::green, StatusTint::orange, StatusTint::secondary};
    const char* expectedSwitch[] = {"暂停Ambrel", "继续Ambrel", "暂停Ambrel"};
    const char* expectedLabel[] = {"运行中", "已暂停", "等待系统授权"};
    for (size_t i = 0; i < std::size(kStates); ++i) {
        SCOPED_TRACE(kStates[i].name);
        StatusMenuView view;
        view.setContent(statusMenuContent(kStates[i].input));
        EXPECT_EQ(view.content().statusLabel, expectedLabel[i]);
        view.show();
        // Padding, header, three dividers and five rows, two pixels apart.
        EXPECT_EQ(view.width(), 286);
        EXPECT_EQ(view.height(), 7 + 42 + 3 * 9 + 5 * 34 + 8 * 2 + 7);

        const QImage image = view.grab().toImage();
        quenby::testing::saveRender(image, QString("status-menu-%1.png").arg(kStates[i].name), dir);

        // The status dot's centre, on the orb's bottom-trailing corner.
        const QColor tint = StatusMenuView::tintColor(expectedTint[i], view.palette());
        const QColor background = view.palette().color(QPalette::Window);
        const QPoint dot(7 + 8 + 28 - 7 + 1 + 3, 7 + 7 + 28 - 7 + 1 + 3);
        EXPECT_TRUE(near(image.pixelColor(dot * image.devicePixelRatio()), over(tint, background)))
            << image.pixelColor(dot).name().toStdString() << " vs " << tint.name().toStdString();

        const auto buttons = rows(view);
        ASSERT_EQ(buttons.size(), 5);
        EXPECT_EQ(buttons[0]->text(), "打开主界面");
        EXPECT_EQ(buttons[1]->text(), "显示悬浮Ambrel");
        EXPECT_EQ(buttons[3]->text(), "检查更新");
        EXPECT_EQ(buttons[4]->text(), "退出Ambrel");
        auto* runSwitch = view.findChild<QAbstractButton*>("runtime-menu-action");
        ASSERT_NE(runSwitch, nullptr);
        EXPECT_EQ(runSwitch->text(), expectedSwitch[i]);
        EXPECT_EQ(runSwitch->accessibleName(), expectedSwitch[i]);
        EXPECT_FALSE(runSwitch->accessibleDescription().isEmpty());
        for (auto* button : buttons) EXPECT_EQ(button->height(), 34);
    }
}

TEST(StatusMenuRender, HoverHighlightsTheWholeRowAndSurvivesAModelChange) {
    quenby::testing::offscreenApplication();
    quenby::testing::TempDir dir;
    StatusMenuView view;
    view.setContent(statusMenuContent(kStates[0].input));
    view.show();
    QAbstractButton* row = view.findChild<QAbstractButton*>("runtime-menu-action");
    ASSERT_NE(row, nullptr);
    // A point in the row's flexible space, right of the title.
    const QImage idle = view.grab().toImage();
    const QPoint blank =
        (row->geometry().topLeft() + QPoint(row->width() - 20, row->height() / 2)) * idle.devicePixelRatio();
    const QColor before = idle.pixelColor(blank);

    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QCoreApplication::sendEvent(row, &enter);
    const QImage hovered = view.grab().toImage();
    quenby::testing::saveRender(hovered, "status-menu-hover.png", dir);
    EXPECT_NE(hovered.pixelColor(blank), before);

    // Switching the runtime off while the pointer rests on the row keeps the
    // row, its highlight and the new title.
    view.setContent(statusMenuContent(kStates[1].input));
    EXPECT_EQ(view.findChild<QAbstractButton*>("runtime-menu-action"), row);
    EXPECT_EQ(row->text(), "继续Ambrel");
    EXPECT_EQ(view.grab().toImage().pixelColor(blank), hovered.pixelColor(blank));

    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(row, &leave);
    EXPECT_EQ(view.grab().toImage().pixelColor(blank), before);
}

TEST(StatusMenuRender, ClickingARowReportsItsAction) {
    quenby::testing::offscreenApplication();
    StatusMenuView view;
    auto in = kStates[0].input;
    in.canCheckForUpdates = true;
    view.setContent(statusMenuContent(in));
    view.show();
    QSignalSpy spy(&view, &StatusMenuView::actionTriggered);
    const auto buttons = rows(view);
    ASSERT_EQ(buttons.size(), 5);
    // Far right of the row: the flexible space takes clicks too.
    for (auto* button : buttons) QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(button->width() - 4, 17));
    ASSERT_EQ(spy.count(), 5);
    EXPECT_EQ(spy[0][0].value<StatusMenuAction>(), StatusMenuAction::presentMainWindow);
    EXPECT_EQ(spy[1][0].value<StatusMenuAction>(), StatusMenuAction::toggleAmbrelVisible);
    EXPECT_EQ(spy[2][0].value<StatusMenuAction>(), StatusMenuAction::toggleRuntime);
    EXPECT_EQ(spy[3][0].value<StatusMenuAction>(), StatusMenuAction::checkForUpdates);
    EXPECT_EQ(spy[4][0].value<StatusMenuAction>(), StatusMenuAction::quit);
}

TEST(StatusMenuRender, ARowWhoseClickChangesTheMenuOutlivesItsOwnClick) {
    quenby::testing::offscreenApplication();
    StatusMenuView view;
    view.setContent(statusMenuContent(kStates[0].input));
    view.show();
    auto changed = kStates[0].input;
    changed.permissionFlowAvailable = true;
    changed.accessibilityPermissionGranted = false;
    QObject::connect(&view, &StatusMenuView::actionTriggered, &view,
                     [&] { view.setContent(statusMenuContent(changed)); });
    auto* row = view.findChild<QAbstractButton*>("runtime-menu-action");
    ASSERT_NE(row, nullptr);
    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(10, 17));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(view.findChildren<QAbstractButton*>().size(), 6);
    EXPECT_EQ(view.height(), 7 + 42 + 3 * 9 + 6 * 34 + 9 * 2 + 7);
}

TEST(StatusMenuRender, RowsThatAppearRebuildTheMenuWithADisabledRowDimmed) {
    quenby::testing::offscreenApplication();
    quenby::testing::TempDir dir;
    auto in = kStates[2].input;
    in.permissionFlowAvailable = true;
    in.canCheckForUpdates = false;
    in.isAmbrelVisible = true;
    in.updateMessage = "此副本所在的文件夹还存放着其他文件，不能自行更新。";
    StatusMenuView view;
    view.setContent(statusMenuContent(in));
    view.show();
    const auto buttons = rows(view);
    ASSERT_EQ(buttons.size(), 6);
    EXPECT_EQ(buttons[1]->text(), "隐藏悬浮Ambrel");
    EXPECT_EQ(buttons[3]->text(), "打开辅助功能设置");
    EXPECT_EQ(buttons[4]->text(), "检查更新");
    EXPECT_FALSE(buttons[4]->isEnabled());
    EXPECT_EQ(buttons[4]->toolTip().toStdString(), *in.updateMessage);
    EXPECT_EQ(view.height(), 7 + 42 + 3 * 9 + 6 * 34 + 9 * 2 + 7);
    quenby::testing::saveRender(view.grab().toImage(), "status-menu-all-rows.png", dir);
}

// The popup with the longest titles its rows get (an update of a long version,
// the install row), over a light and a dark palette at 1 and 2 device pixels
// per point: it keeps its width, each row spans it, and dark gets a dark ground.
TEST(StatusMenuRender, TheLongestTitlesKeepThePopupsWidthInBothLooks) {
    quenby::testing::offscreenApplication();
    quenby::testing::TempDir dir;
    auto in = kStates[2].input;
    in.permissionFlowAvailable = true;
    in.installationIssue = "这个副本放在下载文件夹里，需要先安装到应用程序文件夹";
    in.availableUpdateVersion = "12.340.5678-beta.90+build.20261219." + std::string(40, 'f');
    in.updateReadyToInstall = true;
    const QPalette light = QApplication::palette();
    // A failed download's message in its own row above the one that tries again.
    auto failed = in;
    failed.updateReadyToInstall = false;
    failed.updateFailed = true;
    failed.updateMessage = "更新准备失败：更新包校验失败，已保留当前版本。";
    for (const auto& [name, input] : {std::pair{"longest", in}, std::pair{"update-failed", failed}})
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        QApplication::setPalette(dark ? quenby::app::model_testing::darkDesktopPalette() : light);
        StatusMenuView view;
        view.setContent(statusMenuContent(input));
        view.show();
        EXPECT_EQ(view.width(), 286);
        for (QAbstractButton* row : rows(view)) {
            EXPECT_GE(row->x(), 0) << row->text().toStdString();
            EXPECT_LE(row->x() + row->width(), view.width()) << row->text().toStdString();
        }
        for (const int scale : {1, 2}) {
            QImage image(view.size() * scale, QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(scale);
            image.fill(Qt::transparent);
            view.render(&image, QPoint(), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
            quenby::testing::saveRender(
                image, QString("status-menu-%1-%2-x%3.png").arg(name).arg(dark ? "dark" : "light").arg(scale), dir);
            EXPECT_EQ(image.pixelColor(image.width() - 4, image.height() - 4).lightness() < 128, dark);
        }
    }
    QApplication::setPalette(light);
}

TEST(StatusMenuRender, TrayGlyphCarriesTheUpdateDotAndToolTip) {
    quenby::testing::offscreenApplication();
    quenby::testing::TempDir dir;
    const QImage plain = AmbrelTrayIcon::glyph(false).pixmap(22, 22).toImage();
    const QImage withUpdate = AmbrelTrayIcon::glyph(true).pixmap(22, 22).toImage();
    quenby::testing::saveRender(withUpdate, "tray-glyph-update.png", dir);
    // The dot sits in the top-trailing corner, where the plain glyph is clear.
    const QPoint corner = QPoint(22 - 4, 3) * withUpdate.devicePixelRatio();
    EXPECT_LT(plain.pixelColor(corner).alpha(), 40);
    EXPECT_TRUE(near(withUpdate.pixelColor(corner), QColor(0, 122, 255)));
    EXPECT_EQ(AmbrelTrayIcon::toolTipText(false), "Ambrel");
    EXPECT_EQ(AmbrelTrayIcon::toolTipText(true), "Ambrel · 有可用更新");
}
