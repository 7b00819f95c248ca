#include "QuenbyPlatform/DesktopEntryIndex.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>

#include "QuenbyCore/foundation/UnicodeText.h"

namespace quenby::platform {

namespace fs = std::filesystem;

namespace {

std::string lower(const std::string& s) { return text::lowercased(s); }

// A list value: parts separated by ";", empty parts dropped.
std::vector<std::string> desktopList(const std::string& value) {
    std::vector<std::string> out;
    std::stringstream parts(value);
    std::string part;
    while (std::getline(parts, part, ';'))
        if (!part.empty()) out.push_back(part);
    return out;
}

}  // namespace

std::string DesktopEntryIndex::unescapedValue(std::string_view value) {
    std::string out;
    for (size_t i = 0; i < value.size(); ++i) {
        if (value[i] != '\\' || i + 1 == value.size()) {
            out.push_back(value[i]);
            continue;
        }
        switch (value[++i]) {
            case 's': out.push_back(' '); break;
            case 'n': out.push_back('\n'); break;
            case 't': out.push_back('\t'); break;
            case 'r': out.push_back('\r'); break;
            case '\\': out.push_back('\\'); break;
            default: out.push_back('\\'); out.push_back(value[i]);
        }
    }
    return out;
}

std::vector<fs::path> DesktopEntryIndex::systemFolders() {
    std::vector<fs::path> out;
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    const char* home = std::getenv("HOME");
    if (dataHome && *dataHome) out.push_back(fs::path(dataHome) / "applications");
    else if (home && *home) out.push_back(fs::path(home) / ".local/share/applications");
    const char* dirs = std::getenv("XDG_DATA_DIRS");
    std::string list = dirs && *dirs ? dirs : "/usr/local/share:/usr/share";
    std::stringstream ss(list);
    std::string item;
    while (std::getline(ss, item, ':'))
        if (!item.empty()) out.push_back(fs::path(item) / "applications");
    // Flatpak applications: its profile script adds these to XDG_DATA_DIRS,
    // which a session started otherwise lacks.
    std::vector<fs::path> flatpak;
    if (dataHome && *dataHome) flatpak.push_back(fs::path(dataHome) / "flatpak/exports/share/applications");
    else if (home && *home) flatpak.push_back(fs::path(home) / ".local/share/flatpak/exports/share/applications");
    flatpak.push_back("/var/lib/flatpak/exports/share/applications");
    for (auto& folder : flatpak)
        if (std::find(out.begin(), out.end(), folder) == out.end()) out.push_back(std::move(folder));
    return out;
}

bool DesktopEntryIndex::Entry::isListed(const std::vector<std::string>& currentDesktops) const {
    if (type != "Application" || noDisplay) return false;
    auto current = [&](const std::string& desktop) {
        return std::find(currentDesktops.begin(), currentDesktops.end(), desktop) != currentDesktops.end();
    };
    if (!onlyShowIn.empty() && std::none_of(onlyShowIn.begin(), onlyShowIn.end(), current)) return false;
    return std::none_of(notShowIn.begin(), notShowIn.end(), current);
}

bool DesktopEntryIndex::readMainGroup(std::istream& in,
                                      const std::function<void(const std::string&, const std::string&)>& visit) {
    std::string line;
    bool inMain = false, seenMain = false;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        if (line[0] == '[') {
            inMain = line == "[Desktop Entry]";
            seenMain = seenMain || inMain;
            continue;
        }
        if (!inMain) continue;
        const auto eq = line.find('=');
        if (eq == std::string::npos) continue;
        visit(text::trimmed(line.substr(0, eq)), text::trimmed(line.substr(eq + 1)));
    }
    return seenMain;
}

std::optional<DesktopEntryIndex::Entry> DesktopEntryIndex::parse(const fs::path& file, std::string id) {
    std::ifstream in(file);
    if (!in) return std::nullopt;
    Entry entry;
    entry.id = std::move(id);
    bool hidden = false;
    readMainGroup(in, [&](const std::string& key, const std::string& value) {
        if (key == "Name") entry.name = value;
        else if (key == "StartupWMClass") entry.startupWMClass = value;
        else if (key == "Name[zh_CN]") entry.chineseName = value;
        else if (key == "Icon") entry.icon = value;
        else if (key == "Type") entry.type = value;
        else if (key == "Exec") entry.exec = unescapedValue(value);
        else if (key == "Terminal") entry.terminal = value == "true";
        else if (key == "Hidden" && value == "true") hidden = true;
        else if (key == "NoDisplay") entry.noDisplay = value == "true";
        else if (key == "OnlyShowIn") entry.onlyShowIn = desktopList(value);
        else if (key == "NotShowIn") entry.notShowIn = desktopList(value);
    });
    if (hidden) return std::nullopt;
    return entry;
}

DesktopEntryIndex DesktopEntryIndex::loadFromSystem() { return loadFromFolders(systemFolders()); }

DesktopEntryIndex DesktopEntryIndex::loadFromFolders(const std::vector<fs::path>& folders) {
    std::vector<Entry> entries;
    std::set<std::string> seen;
    for (const auto& folder : folders) {
        std::error_code ec;
        for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
             it.increment(ec)) {
            if (!it->is_regular_file(ec) || it->path().extension() != ".desktop") continue;
            // Desktop-file ids join subfolders with "-".
            std::string id = fs::relative(it->path(), folder, ec).replace_extension().string();
            for (auto& c : id)
                if (c == '/') c = '-';
            if (!seen.insert(id).second) continue;
            if (auto e = parse(it->path(), id)) entries.push_back(std::move(*e));
        }
    }
    return DesktopEntryIndex(std::move(entries));
}

std::optional<DesktopEntryIndex::Entry> DesktopEntryIndex::match(const std::optional<std::string>& applicationId,
                                                                 const std::string& wmInstance,
                                                                 const std::string& wmClass) const {
    if (applicationId) {
        for (const auto& e : entries_)
            if (e.id == *applicationId) return e;
    }
    const std::string cls = lower(wmClass), inst = lower(wmInstance);
    auto matches = [&](const std::string& v) { return !v.empty() && (lower(v) == cls || lower(v) == inst); };
    for (const auto& e : entries_)
        if (matches(e.startupWMClass)) return e;
    for (const auto& e : entries_)
        if (matches(e.id)) return e;
    for (const auto& e : entries_)
        if (matches(e.name)) return e;
    return std::nullopt;
}

std::optional<DesktopEntryIndex::Entry> DesktopEntryIndex::find(const std::string& id) const {
    for (const auto& e : entries_)
        if (e.id == id) return e;
    return std::nullopt;
}

bool DesktopEntryIndex::isDesktopFileId(std::string_view id) {
    if (id.empty() || id.size() > 255 || id[0] == '.' || id[0] == '-' || id.find("..") != std::string_view::npos)
        return false;
    return std::all_of(id.begin(), id.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
               c == '-' || c == '+';
    });
}

std::optional<std::vector<std::string>> DesktopEntryIndex::execArguments(std::string_view exec) {
    std::vector<std::string> out;
    std::string current;
    bool inArgument = false, quoted = false;
    for (size_t i = 0; i < exec.size(); ++i) {
        const char c = exec[i];
        if (quoted) {
            if (c == '"') {
                quoted = false;
            } else if (c == '%' && i + 1 < exec.size() && exec[i + 1] == '%') {
                // Quoting is undone first, then "%%" becomes "%" inside quotes as well.
                current.push_back(exec[++i]);
            } else if (c == '\\' && i + 1 < exec.size() && std::string_view("\"`$\\").find(exec[i + 1]) != std::string_view::npos) {
                current.push_back(exec[++i]);
            } else {
                current.push_back(c);
            }
            continue;
        }
        if (c == ' ' || c == '\t' || c == '\n') {
            if (inArgument) out.push_back(std::move(current));
            current.clear();
            inArgument = false;
            continue;
        }
        inArgument = true;
        if (c == '"') {
            quoted = true;
        } else if (c == '%') {
            if (i + 1 == exec.size()) return std::nullopt;
            const char code = exec[++i];
            if (code == '%') current.push_back('%');
            else if (std::string_view("fFuUdDnNickvm").find(code) == std::string_view::npos) return std::nullopt;
            // A code that stands alone is dropped with its argument.
            if (code != '%' && current.empty() && (i + 1 == exec.size() || exec[i + 1] == ' ')) inArgument = false;
        } else {
            current.push_back(c);
        }
    }
    if (quoted) return std::nullopt;
    if (inArgument) out.push_back(std::move(current));
    if (out.empty() || out[0].empty()) return std::nullopt;
    return out;
}

ApplicationIdentity identifyApplication(const DesktopEntryIndex& index, const std::optional<std::string>& gtkAppId,
                                        const std::optional<std::pair<std::string, std::string>>& wmClass) {
    ApplicationIdentity out;
    const std::string inst = wmClass ? wmClass->first : "";
    const std::string cls = wmClass ? wmClass->second : "";
    auto entry = index.match(gtkAppId, inst, cls);
    if (gtkAppId && !gtkAppId->empty()) out.bundleIdentifier = *gtkAppId;
    else if (entry) out.bundleIdentifier = entry->id;
    else if (!cls.empty()) out.bundleIdentifier = lower(cls);
    else if (!inst.empty()) out.bundleIdentifier = lower(inst);
    if (entry && !entry->name.empty()) out.name = entry->name;
    else if (!cls.empty()) out.name = cls;
    return out;
}

}  // namespace quenby::platform
