#include "QuenbyCore/agents/LocalAgentInstallation.h"

#include <sys/stat.h>

#include <unicode/uchar.h>

#include <memory>
#include <system_error>

#include "QuenbyCore/agents/LocalAgentError.h"
#include "QuenbyCore/foundation/FileIO.h"
#include "QuenbyCore/foundation/UnicodeText.h"

namespace quenby {

namespace {

bool isLetterOrNumber(UChar32 c) {
    return (U_GET_GC_MASK(c) & U_GC_L_MASK) != 0 ||
           u_getIntPropertyValue(c, UCHAR_NUMERIC_TYPE) != U_NT_NONE;
}

std::string quotedList(const std::vector<std::filesystem::path>& paths, const char* separator) {
    std::string out;
    for (const auto& p : paths) {
        if (!out.empty()) out += separator;
        out += LocalAgentInstallation::shellQuoted(p.string());
    }
    return out;
}

}  // namespace

InstallationScriptParameters InstallationScriptParameters::defaults(const std::filesystem::path& markerPath,
                                                                    const AgentSearchLocations& locations) {
    InstallationScriptParameters p;
    p.markerPath = markerPath;
    p.documentationURL = LocalAgentInstallation::claudeCodeDocumentationURL;
    p.npmPackage = LocalAgentInstallation::claudeCodeNpmPackage;
    p.installPrefix = locations.userInstallPrefix();
    for (const auto& folder : locations.standardFolders()) p.searchPath.emplace_back(folder);
    // Where this installation puts it comes first.
    p.commandCandidates.push_back(p.installPrefix / "bin" / "claude");
    for (auto& known : locations.forKind(LocalAgentKind::claudeCode).knownPaths)
        if (known != p.commandCandidates.front()) p.commandCandidates.push_back(std::move(known));
    return p;
}

std::optional<AgentInstallationContract> LocalAgentInstallation::contract(LocalAgentKind kind) {
    if (kind != LocalAgentKind::claudeCode) return std::nullopt;
    return AgentInstallationContract{"安装并登录", claudeCodeDocumentationURL};
}

std::filesystem::path LocalAgentInstallation::processFilePath(const std::filesystem::path& completionMarker) {
    std::filesystem::path file = completionMarker;
    return file.replace_extension(".pid");
}

std::filesystem::path LocalAgentInstallation::applicationSupportDirectory() { return paths::dataRoot(); }

std::filesystem::path LocalAgentInstallation::managedCorvcliPath() {
    return AgentSearchLocations{{}, applicationSupportDirectory(), "/"}.managedCorvcliPath();
}

std::string LocalAgentInstallation::safeIdentifier(const std::string& id) {
    // Invalid bytes become U+FFFD first, which is neither, so each gives a "-".
    const std::string valid = text::sanitizeUTF8(id);
    std::string out;
    for (const std::string_view character : text::characters(valid)) {
        const UChar32 first = text::toUTF32(character).front();
        if (isLetterOrNumber(first)) out += character;
        else out += '-';
    }
    return out;
}

std::string LocalAgentInstallation::shellQuoted(const std::string& value) {
    std::string out = "'";
    for (char c : value) {
        if (c == '\'') out += "'\"'\"'";
        else out += c;
    }
    return out + "'";
}

std::string LocalAgentInstallation::claudeCodeScript(const InstallationScriptParameters& p) {
    const std::string marker = shellQuoted(p.markerPath.string());
    std::string s;
    s += "#!/bin/sh\n";
    s += "# Installs Claude Code from its npm package into the user's own prefix (npm checks\n";
    s += "# the registry's integrity hashes), then runs its sign-in; the result marker tells\n";
    s += "# Ambrel how it went.\n";
    s += "clear 2>/dev/null\n";
    // The user's own PATH first (nvm, a user npm prefix), the standard folders after it.
    s += "PATH=${PATH:+\"$PATH\"" + std::string(p.searchPath.empty() ? "}" : ":}") + quotedList(p.searchPath, ":") + "\n";
    s += "export PATH\n";
    s += "quenby_marker=" + marker + "\n";
    s += "quenby_docs=" + shellQuoted(p.documentationURL) + "\n";
    s += "mkdir -p " + shellQuoted(p.markerPath.parent_path().string()) + "\n";
    s += "rm -f \"$quenby_marker\"\n";
    // Ambrel follows this shell: once it is gone without a marker, the terminal was closed.
    s += "printf '%s\\n' \"$$\" > " + shellQuoted(processFilePath(p.markerPath).string()) + "\n";
    s += "\n";
    s += "open_documentation() {\n";
    s += "  xdg-open \"$quenby_docs\" >/dev/null 2>&1 || :\n";
    s += "}\n";
    s += "\n";
    s += "finish_installation() {\n";
    s += "  printf '%s\\n' \"$1\" > \"$quenby_marker\"\n";
    s += "  printf '\\n%s' '按回车键关闭此窗口。'\n";
    s += "  IFS= read -r quenby_install_reply\n";
    s += "  exit \"$2\"\n";
    s += "}\n";
    s += "\n";
    s += "printf '\\n%s\\n' 'Ambrel · 安装 Claude Code'\n";
    s += "printf '%s\\n\\n' '将通过 npm 安装 Claude Code 官方软件包，然后继续官方账号登录。'\n";
    s += "\n";
    s += "if ! command -v npm >/dev/null 2>&1; then\n";
    s += "  printf '\\n%s\\n' '没有找到 npm，无法自动安装 Claude Code。已打开官方安装说明。'\n";
    s += "  open_documentation\n";
    s += "  finish_installation 'install-failed:127' 127\n";
    s += "fi\n";
    s += "\n";
    s += "npm install -g --prefix " + shellQuoted(p.installPrefix.string()) + " " + shellQuoted(p.npmPackage) + "\n";
    s += "quenby_install_status=$?\n";
    s += "if [ \"$quenby_install_status\" -ne 0 ]; then\n";
    s += "  printf '\\n%s\\n' 'Claude Code 安装没有完成，请查看上方错误；也可以打开官方安装说明。'\n";
    s += "  open_documentation\n";
    s += "  finish_installation \"install-failed:$quenby_install_status\" \"$quenby_install_status\"\n";
    s += "fi\n";
    s += "\n";
    s += "quenby_cli=''\n";
    if (!p.commandCandidates.empty()) {
        s += "for quenby_candidate in " + quotedList(p.commandCandidates, " ") + "; do\n";
        s += "  if [ -z \"$quenby_cli\" ] && [ -f \"$quenby_candidate\" ] && [ -x \"$quenby_candidate\" ]; then\n";
        s += "    quenby_cli=$quenby_candidate\n";
        s += "  fi\n";
        s += "done\n";
    }
    s += "if [ -z \"$quenby_cli\" ]; then\n";
    s += "  quenby_cli=$(command -v claude 2>/dev/null)\n";
    s += "fi\n";
    s += "if [ -z \"$quenby_cli\" ] || [ ! -f \"$quenby_cli\" ] || [ ! -x \"$quenby_cli\" ]; then\n";
    s += "  printf '\\n%s\\n' '安装脚本已结束，但没有找到 Claude Code 命令。已打开官方安装说明。'\n";
    s += "  open_documentation\n";
    s += "  finish_installation 'executable-not-found' 127\n";
    s += "fi\n";
    s += "\n";
    s += "printf '\\n%s\\n\\n' 'Claude Code 已安装，继续完成官方账号登录。'\n";
    s += "\"$quenby_cli\" auth login\n";
    s += "quenby_login_status=$?\n";
    s += "if [ \"$quenby_login_status\" -eq 0 ]; then\n";
    s += "  printf '\\n%s\\n' '安装和登录已完成，Ambrel会自动重新检查连接。'\n";
    s += "  finish_installation 'ready-to-check' 0\n";
    s += "fi\n";
    s += "printf '\\n%s\\n' 'Claude Code 已安装，但登录没有完成；之后可从Ambrel再次登录。'\n";
    s += "finish_installation \"login-failed:$quenby_login_status\" \"$quenby_login_status\"\n";
    return s;
}

AgentInstallationLaunch LocalAgentInstallation::writeInstallationScript(
    const LocalAgentConfiguration& configuration, const std::optional<std::filesystem::path>& baseDirectory) {
    if (!contract(configuration.kind))
        throw LocalAgentError::unsupportedConfiguration("Ambrel暂不提供 " + configuration.displayName + " 的自动安装。");
    std::filesystem::path base = baseDirectory ? *baseDirectory : applicationSupportDirectory();
    std::filesystem::path folder = base / "install-flows";
    createPrivateDirectories(folder);
    std::string safe = safeIdentifier(configuration.id);
    AgentInstallationLaunch launch{folder / ("install-" + safe + ".sh"), folder / ("install-" + safe + ".result")};
    std::error_code ignored;
    std::filesystem::remove(launch.completionMarkerURL, ignored);
    std::filesystem::remove(processFilePath(launch.completionMarkerURL), ignored);
    writeFileAtomically(launch.scriptURL, claudeCodeScript(InstallationScriptParameters::defaults(launch.completionMarkerURL)),
                        0700);
    // The file's mode is set explicitly: the atomic write may have applied the umask.
    if (::chmod(launch.scriptURL.c_str(), 0700) != 0)
        throw std::system_error(errno, std::generic_category(), "chmod " + launch.scriptURL.string());
    return launch;
}

AgentInstallationLaunch LocalAgentInstallation::startInstallation(const LocalAgentConfiguration& configuration,
                                                                  DesktopOpener& opener,
                                                                  const std::optional<std::filesystem::path>& baseDirectory) {
    AgentInstallationLaunch launch = writeInstallationScript(configuration, baseDirectory);
    if (!opener.runInTerminal(launch.scriptURL)) {
        auto terms = contract(configuration.kind);
        opener.openURL(terms->documentationURL);
        throw LocalAgentError::unavailable("没有找到可用的终端程序，已打开官方安装说明。");
    }
    return launch;
}

}  // namespace quenby
