#pragma once

// The real program on a private desktop (see PrivateDesktop.h) with its
// accessibility switch on, and scratch data, config, cache and runtime folders.
// First-launch setup counts as done unless the test asks for a first launch.
// The program is started through command(): its PATH holds only a folder of
// the test's own, so it never finds the machine's programs (an agent's command
// line, xdg-open, a terminal) but only those the test provides there.

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "QuenbyCore/foundation/FileIO.h"
#include "support/PrivateDesktop.h"
#include "support/TempDir.h"

namespace quenby::testing {

// Everything the program needs around it: a mock logind, a private desktop
// and XDG folders of its own (set in this process's environment, which the
// program inherits). Not thread-safe; one per test.
enum class FirstLaunchSetup { completed, pending };

class AppUnderTest {
public:
    explicit AppUnderTest(AccessibilitySwitch accessibility = AccessibilitySwitch::turnedOn,
                          FirstLaunchSetup setup = FirstLaunchSetup::completed)
        : setup_(setup), desktop_{accessibility} {
        createPrivateDirectories(configRoot());
        createPrivateDirectories(dir_ / "runtime");
        createPrivateDirectories(programFolder());
        createPrivateDirectories(dir_ / "home");
        if (setup_ == FirstLaunchSetup::completed) writePreferences("{}");
    }
    AppUnderTest(const AppUnderTest&) = delete;
    AppUnderTest& operator=(const AppUnderTest&) = delete;

    bool logindReady() const { return logind_.ready(); }
    bool desktopReady() const { return desktop_.ready(); }
    const PrivateDesktop& desktop() const { return desktop_; }

    const TempDir& dir() const { return dir_; }
    // The program's data root and its preferences folder.
    std::filesystem::path dataRoot() const { return dir_ / "data" / "Quenby"; }
    std::filesystem::path configRoot() const { return dir_ / "config" / "Quenby"; }

    // The only folder on the program's PATH.
    std::filesystem::path programFolder() const { return dir_ / "bin"; }

    // Puts `program` in programFolder() under `name` (default: its own name),
    // as a script that runs it from where it is, so that a fixture finds the
    // files beside it.
    void provide(const std::filesystem::path& program, std::string name = {}) const {
        if (name.empty()) name = program.filename().string();
        std::string quoted = "'";
        for (const char c : program.string()) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
        quoted += "'";
        const auto script = programFolder() / name;
        std::ofstream(script) << "#!/bin/sh\nexec " << quoted << " \"$@\"\n";
        std::filesystem::permissions(script, std::filesystem::perms(0755));
    }

    // `argv` (its program by absolute path) run with programFolder() as the
    // whole PATH and `environment` ("NAME=value") added.
    std::vector<std::string> command(const std::vector<std::string>& argv,
                                     const std::vector<std::string>& environment = {}) const {
        std::vector<std::string> command{"/usr/bin/env", "PATH=" + programFolder().string()};
        command.insert(command.end(), environment.begin(), environment.end());
        command.insert(command.end(), argv.begin(), argv.end());
        return command;
    }

    // Replaces the preferences file with `json` (and setup's completion, unless pending).
    void writePreferences(const std::string& json) const {
        nlohmann::json values = nlohmann::json::parse(json);
        if (setup_ == FirstLaunchSetup::completed) values["ambrel.onboardingCompleted"] = true;
        writeFileAtomically(configRoot() / "preferences.json", values.dump());
    }

private:
    FirstLaunchSetup setup_;
    FakeLogind logind_;
    PrivateDesktop desktop_;
    TempDir dir_;
    // A home of its own: the program's known agent folders under it (~/.local/bin) stay empty.
    ScopedEnv home_{"HOME", (dir_ / "home").string()};
    ScopedEnv data_{"XDG_DATA_HOME", (dir_ / "data").string()};
    ScopedEnv config_{"XDG_CONFIG_HOME", (dir_ / "config").string()};
    ScopedEnv cache_{"XDG_CACHE_HOME", (dir_ / "cache").string()};
    ScopedEnv runtime_{"XDG_RUNTIME_DIR", (dir_ / "runtime").string()};
    ScopedEnv platform_{"QT_QPA_PLATFORM", "xcb"};
    ScopedEnv bridge_{"QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1"};
};

}  // namespace quenby::testing
