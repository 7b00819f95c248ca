#include "QuenbyPlatform/OpenableDocumentPolicy.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>

#include "QuenbyCore/foundation/UnicodeText.h"

namespace quenby::platform {

namespace {

using namespace std::string_view_literals;

// Extensions (lower case) of files the desktop runs, installs or launches.
struct RunnableName {
    std::string_view extension;
    std::string_view kind;
};
constexpr std::array kRunnableNames = {
    RunnableName{".desktop", "desktop entry"},
    RunnableName{".sh", "script"},                   RunnableName{".bash", "script"},
    RunnableName{".zsh", "script"},                  RunnableName{".csh", "script"},
    RunnableName{".ksh", "script"},                  RunnableName{".fish", "script"},
    RunnableName{".py", "script"},                   RunnableName{".pl", "script"},
    RunnableName{".rb", "script"},                   RunnableName{".php", "script"},
    RunnableName{".js", "script"},                   RunnableName{".command", "script"},
    RunnableName{".run", "installer"},               RunnableName{".appimage", "AppImage"},
    RunnableName{".exe", "Windows program"},         RunnableName{".com", "Windows program"},
    RunnableName{".scr", "Windows program"},         RunnableName{".pif", "Windows program"},
    RunnableName{".bat", "Windows script"},          RunnableName{".cmd", "Windows script"},
    RunnableName{".vbs", "Windows script"},          RunnableName{".wsf", "Windows script"},
    RunnableName{".ps1", "Windows script"},          RunnableName{".msi", "Windows installer"},
    RunnableName{".msp", "Windows installer"},       RunnableName{".lnk", "Windows shortcut"},
    RunnableName{".jar", "Java archive"},            RunnableName{".jnlp", "Java launcher"},
    RunnableName{".deb", "package"},                 RunnableName{".rpm", "package"},
    RunnableName{".snap", "package"},                RunnableName{".flatpak", "package"},
    RunnableName{".flatpakref", "package"},          RunnableName{".flatpakrepo", "package"},
};

// First bytes of programs, shortcuts and packages, at an offset.
struct RunnableMagic {
    size_t offset;
    std::string_view bytes;
    std::string_view kind;
};
constexpr std::array kRunnableMagic = {
    RunnableMagic{0, "\x7f" "ELF"sv, "ELF program"},  // AppImages too
    RunnableMagic{0, "MZ"sv, "Windows program"},
    RunnableMagic{0, "\xfe\xed\xfa\xce"sv, "Mach-O program"},
    RunnableMagic{0, "\xfe\xed\xfa\xcf"sv, "Mach-O program"},
    RunnableMagic{0, "\xce\xfa\xed\xfe"sv, "Mach-O program"},
    RunnableMagic{0, "\xcf\xfa\xed\xfe"sv, "Mach-O program"},
    RunnableMagic{0, "\xca\xfe\xba\xbe"sv, "Mach-O program"},  // universal binaries and Java classes
    RunnableMagic{0, "#!"sv, "script"},
    RunnableMagic{0, "\x4c\x00\x00\x00\x01\x14\x02\x00\x00\x00\x00\x00\xc0\x00\x00\x00\x00\x00\x00\x46"sv,
                  "Windows shortcut"},
    RunnableMagic{0, "!<arch>\ndebian"sv, "package"},
    RunnableMagic{0, "\xed\xab\xee\xdb"sv, "package"},
};

// Group headers of key files that the desktop launches or installs from.
constexpr std::array kLauncherGroups = {
    std::pair{"[Desktop Entry]"sv, "desktop entry"sv},
    std::pair{"[KDE Desktop Entry]"sv, "desktop entry"sv},
    std::pair{"[Flatpak Ref]"sv, "package"sv},
    std::pair{"[Flatpak Repo]"sv, "package"sv},
};

// Whether `head` holds `bytes` at `offset`; a file too short for them does not.
bool hasBytesAt(std::string_view head, size_t offset, std::string_view bytes) {
    return head.size() >= offset && head.substr(offset, bytes.size()) == bytes;
}

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string_view withoutByteOrderMark(std::string_view text) {
    return text.substr(0, 3) == "\xef\xbb\xbf"sv ? text.substr(3) : text;
}

// The first line that is neither blank nor a comment, trimmed.
std::string_view firstKeyFileLine(std::string_view text) {
    text = withoutByteOrderMark(text);
    while (!text.empty()) {
        const size_t end = std::min(text.find('\n'), text.size());
        const std::string_view line = text::trimmedASCII(text.substr(0, end), " \t\r\n");
        text.remove_prefix(std::min(end + 1, text.size()));
        if (!line.empty() && line.front() != '#') return line;
    }
    return {};
}

// Whether the XML document's root element is <jnlp>, past its declaration,
// comments and document type.
bool isJavaLauncherDocument(std::string_view text) {
    text = withoutByteOrderMark(text);
    for (;;) {
        while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
        std::string_view close;
        if (text.substr(0, 2) == "<?") close = "?>";
        else if (text.substr(0, 4) == "<!--") close = "-->";
        else if (text.substr(0, 2) == "<!") close = ">";
        else break;
        const size_t end = text.find(close);
        if (end == std::string_view::npos) return false;
        text.remove_prefix(end + close.size());
    }
    if (text::asciiLowercased(text.substr(0, 5)) != "<jnlp") return false;
    return text.size() == 5 || isSpace(text[5]) || text[5] == '>' || text[5] == '/';
}

// A zip archive whose first entry is Java's manifest folder: a Java archive,
// whatever its name (documents in zip form start with other entries).
bool isJavaArchive(std::string_view head) {
    constexpr size_t kNameOffset = 30;
    return hasBytesAt(head, 0, "PK\x03\x04"sv) && hasBytesAt(head, kNameOffset, "META-INF/"sv);
}

// The one magic number <linux/magic.h> lacks.
constexpr int64_t kNtfsMagic = 0x5346544e;  // the ntfs and ntfs3 drivers

// The type name of the mount that holds device `device`, from mountinfo
// ("fuseblk" for ntfs-3g and exfat-fuse); empty when not found.
std::string mountTypeOf(dev_t device) {
    std::ifstream mounts("/proc/self/mountinfo");
    const std::string wanted = std::to_string(major(device)) + ":" + std::to_string(minor(device));
    std::string line;
    while (std::getline(mounts, line)) {
        // "id parent major:minor root point options [optional...] - type source super-options"
        std::istringstream fields(line);
        std::string id, parent, numbers, word;
        if (!(fields >> id >> parent >> numbers) || numbers != wanted) continue;
        while (fields >> word && word != "-") {
        }
        std::string type;
        fields >> type;
        return type;
    }
    return {};
}

}  // namespace

bool OpenableDocumentPolicy::keepsPermissions(int64_t magic, std::string_view mountType) {
    switch (magic) {
        case MSDOS_SUPER_MAGIC:
        case EXFAT_SUPER_MAGIC:
        case kNtfsMagic: return false;
        case FUSE_SUPER_MAGIC: return mountType != "fuseblk" && mountType != "fuse.ntfs-3g" && mountType != "fuse.exfat";
        default: return true;
    }
}

bool OpenableDocumentPolicy::keepsPermissions(int fd) {
    struct statfs fileSystem {};
    // Unknown: keep the stricter rule.
    if (::fstatfs(fd, &fileSystem) != 0) return true;
    const auto magic = static_cast<int64_t>(fileSystem.f_type);
    if (magic != FUSE_SUPER_MAGIC) return keepsPermissions(magic, {});
    struct stat info {};
    if (::fstat(fd, &info) != 0) return true;
    return keepsPermissions(magic, mountTypeOf(info.st_dev));
}

std::optional<std::string_view> OpenableDocumentPolicy::runnableKind(const std::filesystem::path& name,
                                                                    std::string_view head) {
    const std::string extension = text::asciiLowercased(name.extension().string());
    for (const auto& entry : kRunnableNames)
        if (extension == entry.extension) return entry.kind;
    for (const auto& magic : kRunnableMagic)
        if (hasBytesAt(head, magic.offset, magic.bytes)) return magic.kind;
    const std::string_view line = firstKeyFileLine(head);
    for (const auto& [group, kind] : kLauncherGroups)
        if (line == group) return kind;
    if (isJavaArchive(head)) return "Java archive";
    if (isJavaLauncherDocument(head)) return "Java launcher";
    return std::nullopt;
}

std::optional<std::filesystem::path> OpenableDocumentPolicy::openablePath(const std::filesystem::path& file,
                                                                        const PermissionKeeping& keeps) {
    if (!file.is_absolute()) return std::nullopt;
    std::error_code error;
    std::filesystem::path resolved = std::filesystem::canonical(file, error);
    if (error) return std::nullopt;
    // The resolved path has no links left; a link put in its place meanwhile is
    // not followed, so what is checked is what the opener is given.
    const int fd = ::open(resolved.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW);
    if (fd < 0) return std::nullopt;
    struct stat info {};
    bool openable = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    // Where the mount gives every file an execute bit, name and content alone judge.
    if (openable && (info.st_mode & 0111) != 0) openable = !(keeps ? keeps(fd) : keepsPermissions(fd));
    std::string head;
    if (openable) {
        head.resize(kHeadBytes);
        ssize_t n;
        while ((n = ::pread(fd, head.data(), head.size(), 0)) < 0 && errno == EINTR) {
        }
        openable = n >= 0;
        head.resize(n > 0 ? static_cast<size_t>(n) : 0);
    }
    ::close(fd);
    // The desktop may judge a link by either name.
    if (!openable || runnableKind(file, head) || runnableKind(resolved, head)) return std::nullopt;
    return resolved;
}

}  // namespace quenby::platform
