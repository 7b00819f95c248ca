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
#include "support/Subprocess.h"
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
        auto controller = std::make_unique<LaunchAtLoginController>(item, main, main);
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
    LaunchAtLoginController controller(item, main, main);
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

TEST_F(LaunchAtLoginControllerTest, AChangeMadeJustBeforeThePageGoesIsStillMade) {
    // The writer is its own queue, run after the page (and its controller) went.
    ManualScheduler writer{clock};
    const auto item = std::make_shared<platform::XdgAutostartLoginItem>(
        entry, program, AmbrelRuntimeEnvironment::desktopEntry(program, "com.quenby.app"));
    auto controller = std::make_unique<LaunchAtLoginController>(item, main, writer);
    writer.runUntilIdle();
    main.runUntilIdle();

    controller->setEnabled(true);
    controller.reset();
    writer.runUntilIdle();
    main.runUntilIdle();
    EXPECT_TRUE(fs::exists(entry)) << "the flip queued on the writer was dropped";

    // A change still waiting behind one in flight is handed over too: the last one wins.
    controller = std::make_unique<LaunchAtLoginController>(item, main, writer);
    writer.runUntilIdle();
    main.runUntilIdle();
    ASSERT_TRUE(controller->isEnabled());
    controller->setEnabled(true);   // in flight
    controller->setEnabled(false);  // waits
    controller.reset();
    writer.runUntilIdle();
    main.runUntilIdle();
    EXPECT_FALSE(fs::exists(entry));
}

TEST_F(LaunchAtLoginControllerTest, TheSessionStartsTheProgramTheEntryNames) {
    // A stand-in program that leaves a marker beside itself when started. No
    // "%" in its path: GLib's launcher looks for the program before it undoes
    // the "%%" escape, so it refuses such an entry whoever wrote it.
    program = dir / "My \"Apps\"" / "real" / "bin" / "ambrel";
    fs::create_directories(program.parent_path());
    writeFileAtomically(program, "#!/bin/sh\n: > \"$0.started\"\n", 0755);
    auto controller = make();
    controller->setEnabled(true);
    main.runUntilIdle();
    ASSERT_TRUE(controller->isEnabled());

    // GLib reads the entry as an application starting this program, and its
    // launcher (what session managers start autostart entries with) runs it.
    const std::string script =
        "import os, sys, time, gi\n"
        "gi.require_version('GLib', '2.0')\n"
        "gi.require_version('Gio', '2.0')\n"
        "from gi.repository import GLib, Gio\n"
        "k = GLib.KeyFile()\n"
        "k.load_from_file(sys.argv[1], GLib.KeyFileFlags.NONE)\n"
        "ok, argv = GLib.shell_parse_argv(k.get_string('Desktop Entry', 'Exec').replace('%%', '%'))\n"
        "print(k.get_string('Desktop Entry', 'Type'))\n"
        "print(argv[0])\n"
        "sys.stdout.flush()\n"
        "info = Gio.DesktopAppInfo.new_from_filename(sys.argv[1])\n"
        "if info is None or not info.launch([], None): sys.exit(2)\n"
        "for _ in range(600):\n"
        "    if os.path.exists(sys.argv[2]): sys.exit(0)\n"
        "    time.sleep(0.05)\n"
        "sys.exit(3)\n";
    std::string out;
    EXPECT_EQ(quenby::testing::runProgram(
                  {"/usr/bin/python3", "-c", script, entry.string(), program.string() + ".started"}, &out),
              0)
        << out;
    EXPECT_EQ(out, "Application\n" + program.string() + "\n");
    EXPECT_TRUE(fs::exists(program.string() + ".started"));
}
