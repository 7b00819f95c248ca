#pragma once

#include <filesystem>
#include <functional>
#include <istream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quenby::platform {

// The installed desktop entries, for turning an X11 window's class into an
// application id (the desktop-file id) and a display name.
class DesktopEntryIndex {
public:
    struct Entry {
        std::string id;  // "org.gnome.TextEditor" for org.gnome.TextEditor.desktop
        std::string name;
        std::string startupWMClass;
        std::string chineseName;  // Name[zh_CN]
        std::string icon;         // an icon-theme name or an absolute path
        std::string type;         // "Application" for programs
        std::string exec;         // the command line, string escapes decoded
        bool terminal = false;    // runs in a terminal
        bool noDisplay = false;   // NoDisplay=true: not listed in menus
        std::vector<std::string> onlyShowIn;  // desktops it is listed on only
        std::vector<std::string> notShowIn;   // desktops it is not listed on

        // Whether a menu of a desktop named by `currentDesktops` (the parts of
        // XDG_CURRENT_DESKTOP) lists the entry: an application without
        // NoDisplay, allowed by OnlyShowIn and NotShowIn.
        bool isListed(const std::vector<std::string>& currentDesktops) const;
    };

    // Reads the systemFolders() (earlier folders win for the same id).
    static DesktopEntryIndex loadFromSystem();
    // Reads `folders` in order (earlier folders win for the same id).
    static DesktopEntryIndex loadFromFolders(const std::vector<std::filesystem::path>& folders);
    // $XDG_DATA_HOME/applications, then each $XDG_DATA_DIRS/applications,
    // then the Flatpak exports (the user's, then the system's) when
    // XDG_DATA_DIRS does not name them already.
    static std::vector<std::filesystem::path> systemFolders();
    explicit DesktopEntryIndex(std::vector<Entry> entries) : entries_(std::move(entries)) {}
    static std::optional<Entry> parse(const std::filesystem::path& file, std::string id);
    // Calls `visit` with each key and trimmed (still escaped) value of the
    // "[Desktop Entry]" group in `in`; answers whether that group was there.
    static bool readMainGroup(std::istream& in,
                              const std::function<void(const std::string& key, const std::string& value)>& visit);

    // The entry for a window: by id, when the window names its application id
    // (GTK), else the entry whose StartupWMClass, id or name matches the
    // WM_CLASS class or instance (case-insensitive).
    std::optional<Entry> match(const std::optional<std::string>& applicationId, const std::string& wmInstance,
                               const std::string& wmClass) const;

    const std::vector<Entry>& entries() const { return entries_; }
    // The entry with exactly this desktop-file id.
    std::optional<Entry> find(const std::string& id) const;

    // Whether `id` can name a desktop entry: letters, digits, ".", "_", "-"
    // and "+", at most 255 of them, not starting with "." or "-", no "..".
    static bool isDesktopFileId(std::string_view id);
    // An Exec command line as an argument list: quoting undone, field codes
    // dropped (no files or addresses are passed), "%%" kept as "%". nullopt
    // when it is empty, a quote is left open or a field code is unknown.
    static std::optional<std::vector<std::string>> execArguments(std::string_view exec);
    // A string value with its escapes (\s, \n, \t, \r, \\) decoded.
    static std::string unescapedValue(std::string_view value);

private:
    std::vector<Entry> entries_;
};

// The application identity of a window: the desktop-file id from
// _GTK_APPLICATION_ID, else from the matching desktop entry, else the WM_CLASS
// class in lower case; the name from the entry, else the WM_CLASS class.
struct ApplicationIdentity {
    std::optional<std::string> bundleIdentifier;
    std::optional<std::string> name;
};
ApplicationIdentity identifyApplication(const DesktopEntryIndex& index, const std::optional<std::string>& gtkAppId,
                                        const std::optional<std::pair<std::string, std::string>>& wmClass);

}  // namespace quenby::platform
