#pragma once

// A desktop opener that records the pages and terminal scripts it is asked to
// open; pages always open, the terminal as `terminalWorks` says.

#include <chrono>
#include <filesystem>
#include <stop_token>
#include <string>
#include <vector>

#include "QuenbyCore/platform/DesktopOpener.h"

namespace quenby::testing {

class RecordingOpener final : public DesktopOpener {
public:
    bool terminalWorks = true;
    std::vector<std::string> urls;
    std::vector<std::filesystem::path> scripts;
    bool openURL(const std::string& url) override {
        urls.push_back(url);
        return true;
    }
    bool openURLAndWait(const std::string&, std::chrono::milliseconds, std::stop_token) override { return false; }
    bool openFileAndWait(const std::filesystem::path&, std::chrono::milliseconds, std::stop_token) override {
        return false;
    }
    bool openApplication(const std::string&) override { return false; }
    bool runInTerminal(const std::filesystem::path& script) override {
        scripts.push_back(script);
        return terminalWorks;
    }
};

}  // namespace quenby::testing
