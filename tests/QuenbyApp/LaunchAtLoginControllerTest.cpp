// Start at login over a real autostart entry in a scratch folder: the
// controller shows what the desktop holds, writes this program's entry (a
// path with spaces, quotes and "%" included), keeps a failure's description
// until a change succeeds, and never lets an older answer overwrite a newer one.

#include <filesystem>
#include <memory>

#include <gtest/gtest.h>

#include "QuenbyApp/shell/AmbrelRuntimeEnvironment.h"
#include "QuenbyApp/shell/LaunchAtLoginController.h"
#include "QuenbyCore/foundation/FileIO.h"
#include "QuenbyPlatform/XdgAutostartLoginItem.h"
#include "support/TempDir.h"

using namespace quenby;
using namespace quenby::app;
namespace fs = std::filesystem;

namespace {

// A login item the system holds for approval: registering succeeds, the status stays off.
struct AwaitingApproval final : LoginItem {
    int registrations = 0;
    LoginItemStatus status() const override { return LoginItemStatus::notRegistered; }
    void registerItem() override { ++registrations; }
    void unregisterItem() override {}
};

struct LaunchAtLoginControllerTest : ::testing::Test {
    quenby::testing::TempDir dir;
    ManualClock clock;
    ManualScheduler main{clock};
    fs::path program = dir / "My \"Apps\"" / "100% real" / "bin" / "ambrel";
    fs::path entry = dir / "config" / "autostart" / "com.quenby.app.desktop";

    std::unique_ptr<LaunchAtLoginController> make() {
        auto item = std::make_shared<platform::XdgAutostartLoginItem>(
            entry, program, AmbrelRuntimeEnvironment::desktopEntry(program, "com.quenby.app"));
        auto controller = std::make_unique<LaunchAtLoginController>(item, main, &main);
        main.runUntilIdle();
        return controller;
    }
};

}  // namespace

TEST_F(LaunchAtLoginControllerTest, WritesAndRemovesThisProgramsEntry) {
    auto controller = make();
    EXPECT_FALSE(controller->isEnabled());
    int changes = 0;
    controller->setOnChange([&] { ++changes; });

    controller->setEnabled(true);
    EXPECT_EQ(controller->pendingChange(), true) << "shown as asked while the job runs";
    main.runUntilIdle();
    EXPECT_TRUE(controller->isEnabled()) << "the odd path reads back as this program";
    EXPECT_FALSE(controller->errorMessage());
    EXPECT_FALSE(controller->pendingChange());
    EXPECT_EQ(changes, 1);
    const std::string text = readFile(entry);
    EXPECT_NE(text.find("Exec="), std::string::npos);
    EXPECT_EQ(fs::status(entry).permissions() & fs::perms::all, fs::perms(0644));

    // A new controller (the page shown again) reads the entry back.
    EXPECT_TRUE(make()->isEnabled());

    controller->setEnabled(false);
    main.runUntilIdle();
    EXPECT_FALSE(controller->isEnabled());
    EXPECT_FALSE(fs::exists(entry));
}

TEST_F(LaunchAtLoginControllerTest, AFailureShowsItsDescriptionUntilAChangeSucceeds) {
    // The autostart folder cannot be made: a file holds its name.
    fs::create_directories(entry.parent_path().parent_path());
    writeFileAtomically(entry.parent_path(), "not a folder");
    auto controller = make();

    controller->setEnabled(true);
    main.runUntilIdle();
    EXPECT_FALSE(controller->isEnabled()) << "the switch springs back";
    ASSERT_TRUE(controller->errorMessage());
    EXPECT_NE(controller->errorMessage()->find("登录启动项"), std::string::npos) << *controller->errorMessage();

    // A read alone keeps the message; a successful change clears it.
    controller->refresh();
    main.runUntilIdle();
    EXPECT_TRUE(controller->errorMessage());
    fs::remove(entry.parent_path());
    controller->setEnabled(true);
    main.runUntilIdle();
    EXPECT_TRUE(controller->isEnabled());
    EXPECT_FALSE(controller->errorMessage());
}

TEST_F(LaunchAtLoginControllerTest, AnAcceptedRegistrationThatIsNotEnabledShowsOffWithoutAMessage) {
    auto item = std::make_shared<AwaitingApproval>();
    LaunchAtLoginController controller(item, main, &main);
    controller.setEnabled(true);
    main.runUntilIdle();
    EXPECT_EQ(item->registrations, 1);
    EXPECT_FALSE(controller.isEnabled());
    EXPECT_FALSE(controller.errorMessage());
}

TEST_F(LaunchAtLoginControllerTest, RequestsRunOneAtATimeAndTheLastChangeWins) {
    auto controller = make();
    controller->setEnabled(true);  // runs
    controller->setEnabled(false);  // waits
    controller->refresh();          // the waiting change reads too
    controller->setEnabled(true);   // replaces the waiting change
    EXPECT_EQ(controller->pendingChange(), true);
    main.runUntilIdle();
    EXPECT_TRUE(controller->isEnabled());
    EXPECT_TRUE(fs::exists(entry));
    EXPECT_FALSE(controller->pendingChange());
}
