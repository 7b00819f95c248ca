#include "QuenbyPlatform/XdgAutostartLoginItem.h"

#include <cstdlib>
#include <optional>
#include <sstream>
#include <system_error>

#include "QuenbyCore/foundation/FileIO.h"
#include "QuenbyPlatform/DesktopEntryIndex.h"

namespace quenby::platform {

namespace fs = std::filesystem;

namespace {

std::string reason(const std::error_code& error) { return error.message(); }

// Whether `exec`'s first argument is `program` itself (or a link to it).
bool startsProgram(const std::string& exec, const fs::path& program) {
    const auto arguments = DesktopEntryIndex::execArguments(exec);
    if (!arguments) return false;
    const fs::path named((*arguments)[0]);
    if (named == program) return true;
    if (!named.is_absolute()) return false;
    std::error_code error;
    return fs::equivalent(named, program, error) && !error;
}

}  // namespace

XdgAutostartLoginItem::XdgAutostartLoginItem(fs::path entryFile, fs::path program, std::string entryText)
    : entryFile_(std::move(entryFile)), program_(std::move(program)), entryText_(std::move(entryText)) {}

fs::path XdgAutostartLoginItem::defaultEntryFile(const std::string& desktopFileId) {
    const char* configHome = std::getenv("XDG_CONFIG_HOME");
    fs::path folder;
    if (configHome && *configHome && fs::path(configHome).is_absolute()) {
        folder = configHome;
    } else {
        const char* home = std::getenv("HOME");
        folder = fs::path(home && *home ? home : "/") / ".config";
    }
    return folder / "autostart" / (desktopFileId + ".desktop");
}

LoginItemStatus XdgAutostartLoginItem::statusOfEntry(const std::string& text, const fs::path& program) {
    std::istringstream lines(text);
    bool hidden = false, turnedOff = false, application = false;
    std::optional<std::string> exec;
    const bool seenMain = DesktopEntryIndex::readMainGroup(lines, [&](const std::string& key, const std::string& value) {
        if (key == "Hidden") hidden = value == "true";
        else if (key == "X-GNOME-Autostart-enabled") turnedOff = value == "false";
        else if (key == "Type") application = value == "Application";
        else if (key == "Exec") exec = DesktopEntryIndex::unescapedValue(value);
    });
    if (!seenMain) return LoginItemStatus::notRegistered;
    if (hidden || turnedOff) return LoginItemStatus::disabled;
    // Session managers start only applications; a link or a directory entry starts nothing.
    if (!application || !exec || !startsProgram(*exec, program)) return LoginItemStatus::otherProgram;
    return LoginItemStatus::enabled;
}

LoginItemStatus XdgAutostartLoginItem::status() const {
    try {
        const auto text = readFileIfExists(entryFile_);
        return text ? statusOfEntry(*text, program_) : LoginItemStatus::notRegistered;
    } catch (const std::exception&) {
        return LoginItemStatus::notRegistered;
    }
}

void XdgAutostartLoginItem::registerItem() {
    std::error_code error;
    fs::create_directories(entryFile_.parent_path(), error);
    if (error) throw LoginItemError("无法创建登录启动项所在的文件夹（" + reason(error) + "）。");
    try {
        writeFileAtomically(entryFile_, entryText_, 0644);
    } catch (const std::system_error& e) {
        throw LoginItemError("无法写入登录启动项（" + reason(e.code()) + "）。");
    }
}

void XdgAutostartLoginItem::unregisterItem() {
    std::error_code error;
    fs::remove(entryFile_, error);
    // A missing entry, or a missing folder, is nothing to remove.
    if (error && error != std::errc::no_such_file_or_directory && error != std::errc::not_a_directory)
        throw LoginItemError("无法移除登录启动项（" + reason(error) + "）。");
}

}  // namespace quenby::platform
