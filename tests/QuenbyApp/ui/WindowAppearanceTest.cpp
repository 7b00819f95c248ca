// The main window, its setup sheet and the tray popup follow the desktop's
// colour scheme from the settings the floating panel reads, while they are
// open: dark when the desktop says dark over a light Qt theme, light again
// when it says light, Qt's own palette when it says nothing. The labels,
// symbols and buttons built from the light palette follow too. Renders are
// written out (also to $AMBREL_RENDER_DIR when set).

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QTest>

#include <cstdlib>
#include <optional>

#include <gtest/gtest.h>

#include "AmbrelKit/window/AmbrelDesktopAccessibility.h"
#include "QuenbyApp/MemoryTestFixture.h"
#include "QuenbyApp/qt/AmbrelTrayIcon.h"
#include "QuenbyApp/qt/AmbrelWindowAppearance.h"
#include "QuenbyApp/qt/StatusMenuView.h"
#include "QuenbyApp/ui/MainWindowFixture.h"
#include "QuenbyApp/window/kit/AmbrelActionButton.h"
#include "QuenbyApp/window/kit/AmbrelKitStyle.h"
#include "QuenbyApp/window/kit/AmbrelSchemePalette.h"

using namespace quenby;
using namespace quenby::app;
using namespace quenby::app::model_testing;

namespace {

class WindowAppearanceTest : public MainWindowFixture<MemoryFixture> {
protected:
    void SetUp() override {
        MemoryFixture::SetUp();
        quenby::testing::offscreenApplication();
        lightPalette = QApplication::palette();
        paletteWasSet = QCoreApplication::testAttribute(Qt::AA_SetPalette);
        ASSERT_FALSE(kit::isDark(lightPalette)) << "Qt's own palette is light here";
        buildReady();
        run();
        // The desktop's settings, read on the main scheduler like every job of the fixture.
        desktop.emplace(main, &main, [this] {
            ambrel::AmbrelAccessibilitySettings read;
            read.prefersDark = scheme;
            return read;
        });
        settle();
        appearance.emplace(*desktop);
        showWindow({MainWindow::kWidth, MainWindow::kHeight}, true);
        open(AmbrelDestination::agent);
        window->rerunOnboarding();
        settle();
        tray.emplace(*model);
    }
    void TearDown() override {
        tray.reset();
        window.reset();
        appearance.reset();
        desktop.reset();
        QApplication::setPalette(lightPalette);
        MainWindowFixture::TearDown();
    }
    // The desktop names `next` (none: no scheme) and the program reads it.
    void desktopSays(std::optional<bool> next) {
        scheme = next;
        desktop->refresh();
        settle();
        QTest::qWait(250);  // a step's fade-in
        settle();
    }
    OnboardingSheet* sheet() const { return window->onboarding()->sheet(); }
    // `widget` as it is drawn now.
    static QImage render(QWidget& widget) {
        QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        widget.render(&painter, QPoint(), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
        return image;
    }
    // Whether every pixel `image` draws is `color` (at any opacity).
    static bool allIn(const QImage& image, const QColor& color) {
        const QImage plain = image.convertToFormat(QImage::Format_ARGB32);
        bool any = false;
        for (int y = 0; y < plain.height(); ++y)
            for (int x = 0; x < plain.width(); ++x) {
                const QColor c = QColor::fromRgba(plain.pixel(x, y));
                if (c.alpha() < 128) continue;
                any = true;
                if (std::abs(c.red() - color.red()) + std::abs(c.green() - color.green()) +
                        std::abs(c.blue() - color.blue()) > 12)
                    return false;
            }
        return any;
    }
    void save(QWidget& widget, const QString& name) { quenby::testing::saveRender(render(widget), name, renders); }
    // Every window shows `dark` or light: its palette, its drawn ground, and
    // no text of the labels and kit buttons in the text colour of the other look.
    void expectLook(bool dark, const QString& look) {
        SCOPED_TRACE(look.toStdString());
        EXPECT_EQ(AmbrelWindowAppearance::isDark(), dark);
        const QColor other = dark ? lightPalette.color(QPalette::WindowText) : darkText;
        for (QWidget* root : {static_cast<QWidget*>(window.get()), static_cast<QWidget*>(sheet()),
                              static_cast<QWidget*>(&tray->popup())}) {
            SCOPED_TRACE(root->objectName().toStdString());
            EXPECT_EQ(kit::isDark(root->palette()), dark);
            const QImage image = render(*root);
            EXPECT_EQ(image.pixelColor(image.width() - 6, image.height() - 6).lightness() < 128, dark);
            for (auto* label : root->findChildren<QLabel*>()) {
                if (!label->isVisibleTo(root)) continue;
                if (!label->text().isEmpty())
                    EXPECT_NE(label->palette().color(QPalette::WindowText).rgb(), other.rgb())
                        << label->text().toStdString();
                // A symbol is drawn in one colour.
                if (!label->pixmap().isNull())
                    EXPECT_FALSE(allIn(label->pixmap().toImage(), other)) << label->objectName().toStdString();
            }
        }
        // The setup sheet's "退出" is a kit button drawn in the text colour:
        // light strokes on dark, dark ones on light.
        auto* quit = sheet()->findChild<kit::AmbrelActionButton*>("onboardingQuit");
        ASSERT_NE(quit, nullptr);
        ASSERT_TRUE(quit->isVisibleTo(sheet()));
        const QImage button = render(*quit);
        int strokes = 0;
        for (int y = 0; y < button.height(); ++y)
            for (int x = 0; x < button.width(); ++x) {
                const QColor c = button.pixelColor(x, y);
                if (c.alpha() > 200 && (dark ? c.lightness() > 170 : c.lightness() < 90)) ++strokes;
            }
        EXPECT_GT(strokes, 20);
    }

    QPalette lightPalette;
    bool paletteWasSet = false;
    const QColor darkText = kit::schemePalette(true).color(QPalette::WindowText);
    std::optional<bool> scheme;
    std::optional<ambrel::AmbrelDesktopAccessibility> desktop;
    std::optional<AmbrelWindowAppearance> appearance;
    std::optional<AmbrelTrayIcon> tray;
};

}  // namespace

TEST_F(WindowAppearanceTest, TheWindowItsSheetAndTheTrayPopupFollowTheDesktopsSchemeLive) {
    ASSERT_NE(sheet(), nullptr);
    ASSERT_TRUE(sheet()->isVisible());
    desktopSays(std::nullopt);
    expectLook(false, "no scheme: Qt's light palette");
    save(*window, "appearance-window-light.png");

    desktopSays(true);
    expectLook(true, "the desktop turned dark");
    save(*window, "appearance-window-dark.png");
    save(*sheet(), "appearance-setup-dark.png");
    save(tray->popup(), "appearance-tray-dark.png");

    desktopSays(false);
    expectLook(false, "the desktop turned light");
    desktopSays(true);
    desktopSays(std::nullopt);
    expectLook(false, "no scheme again: Qt's own palette");
    EXPECT_EQ(QCoreApplication::testAttribute(Qt::AA_SetPalette), paletteWasSet) << "Qt's palette, followed as before";
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), lightPalette.color(QPalette::Window));
}
