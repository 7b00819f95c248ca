#pragma once

// The login item as an XDG autostart entry: a desktop entry in
// "$XDG_CONFIG_HOME/autostart" that the session starts at login. It counts as
// enabled only while it is an application entry, not hidden, not turned off by
// the desktop ("X-GNOME-Autostart-enabled=false") and its Exec names this
// program (links resolved), so an entry left by a copy elsewhere reads as off.

#include <filesystem>
#include <string>

#include "QuenbyCore/platform/LoginItem.h"

namespace quenby::platform {

class XdgAutostartLoginItem final : public LoginItem {
public:
    // `entryFile` is the autostart entry; `program` the program it must start;
    // `entryText` what registerItem() writes there.
    XdgAutostartLoginItem(std::filesystem::path entryFile, std::filesystem::path program, std::string entryText);

    // "$XDG_CONFIG_HOME/autostart/<desktopFileId>.desktop" ($HOME/.config without it).
    static std::filesystem::path defaultEntryFile(const std::string& desktopFileId);
    // The status a desktop entry's text gives for `program`.
    static LoginItemStatus statusOfEntry(const std::string& text, const std::filesystem::path& program);

    LoginItemStatus status() const override;
    // Writes the entry whole (0644), creating the folder; throws LoginItemError.
    void registerItem() override;
    void unregisterItem() override;

private:
    std::filesystem::path entryFile_;
    std::filesystem::path program_;
    std::string entryText_;
};

}  // namespace quenby::platform
