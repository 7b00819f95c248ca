#include "QuenbyPlatform/XdgDesktopOpener.h"

#include "QuenbyPlatform/DesktopEntryIndex.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <string_view>
#include <system_error>

namespace quenby::platform {

namespace {

std::optional<std::string> findProgram(const std::string& name, const std::string& searchPath) {
    auto found = findExecutableOnPath({name}, searchPath);
    return found ? std::optional<std::string>(found->string()) : std::nullopt;
}

std::string currentPath() {
    const char* path = std::getenv("PATH");
    return path ? path : "/usr/local/bin:/usr/bin:/bin";
}

std::string lowercasedASCII(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

void wake(int fd) {
    uint64_t one = 1;
    (void)!::write(fd, &one, sizeof one);
}

}  // namespace

XdgDesktopOpener::XdgDesktopOpener() : wakeFd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    if (wakeFd_ < 0) throw std::system_error(errno, std::generic_category(), "eventfd");
}

XdgDesktopOpener::~XdgDesktopOpener() {
    if (reaper_.joinable()) {
        reaper_.request_stop();
        wake(wakeFd_);
        reaper_.join();
    }
    children_.clear();  // still running: left to the desktop, not ended
    ::close(wakeFd_);
}

std::optional<std::vector<std::string>> XdgDesktopOpener::terminalCommand(const std::filesystem::path& script,
                                                                          const std::string& searchPath) {
    // Each terminal's own way to run one program with its arguments.
    static const std::vector<std::pair<std::string, std::string>> terminals = {
        {"x-terminal-emulator", "-e"}, {"gnome-terminal", "--"}, {"konsole", "-e"},
        {"xfce4-terminal", "-x"},      {"xterm", "-e"},
    };
    for (const auto& [name, flag] : terminals) {
        if (auto program = findProgram(name, searchPath))
            return std::vector<std::string>{*program, flag, script.string()};
    }
    return std::nullopt;
}

bool XdgDesktopOpener::isOpenableURL(const std::string& url) {
    return url.rfind("https://", 0) == 0 || url.rfind("http://", 0) == 0;
}

bool XdgDesktopOpener::isOpenableFile(const std::filesystem::path& file) {
    if (!file.is_absolute()) return false;
    // Names the desktop runs rather than shows.
    static constexpr std::array<std::string_view, 16> kRunnableExtensions = {
        ".desktop", ".sh", ".bash", ".zsh", ".csh", ".ksh",      ".fish", ".py",
        ".pl",      ".rb", ".php",  ".js",  ".run", ".appimage", ".jar",  ".command"};
    auto runnableByName = [](const std::filesystem::path& name) {
        const std::string extension = lowercasedASCII(name.extension().string());
        return std::find(kRunnableExtensions.begin(), kRunnableExtensions.end(), extension) !=
               kRunnableExtensions.end();
    };
    // The desktop may judge a link by its target's name.
    std::error_code error;
    const std::filesystem::path target = std::filesystem::canonical(file, error);
    if (error || runnableByName(file) || runnableByName(target)) return false;
    int fd = ::open(target.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return false;
    struct stat info {};
    bool openable = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && (info.st_mode & 0111) == 0;
    if (openable) {
        char head[2] = {};
        ssize_t n;
        while ((n = ::pread(fd, head, sizeof head, 0)) < 0 && errno == EINTR) {
        }
        openable = n >= 0 && !(n == 2 && head[0] == '#' && head[1] == '!');
    }
    ::close(fd);
    return openable;
}

bool XdgDesktopOpener::openURL(const std::string& url) {
    if (!isOpenableURL(url)) return false;
    auto program = findProgram("xdg-open", currentPath());
    return program && launch({*program, url});
}

bool XdgDesktopOpener::openFile(const std::filesystem::path& file) {
    if (!isOpenableFile(file)) return false;
    auto program = findProgram("xdg-open", currentPath());
    // The path is absolute, so xdg-open never reads it as an option.
    return program && launch({*program, file.string()});
}

bool XdgDesktopOpener::openApplication(const std::string& applicationIdentifier) {
    if (!DesktopEntryIndex::isDesktopFileId(applicationIdentifier)) return false;
    const auto entry = DesktopEntryIndex::loadFromSystem().find(applicationIdentifier);
    if (!entry || entry->type != "Application" || entry->terminal) return false;
    auto command = DesktopEntryIndex::execArguments(entry->exec);
    if (!command) return false;
    if ((*command)[0].find('/') == std::string::npos) {
        auto program = findProgram((*command)[0], currentPath());
        if (!program) return false;
        (*command)[0] = *program;
    } else if (!std::filesystem::path((*command)[0]).is_absolute()) {
        return false;
    }
    return launch(std::move(*command));
}

bool XdgDesktopOpener::runInTerminal(const std::filesystem::path& script) {
    auto command = terminalCommand(script, currentPath());
    return command && launch(std::move(*command));
}

size_t XdgDesktopOpener::unreapedChildren() const {
    std::lock_guard lock(mutex_);
    return children_.size();
}

bool XdgDesktopOpener::launch(std::vector<std::string> command) {
    ChildProcessOptions options;
    options.arguments = std::move(command);
    options.pipes = false;
    options.ownSession = true;
    options.endGroupOnDestruction = false;
    std::lock_guard lock(mutex_);
    try {
        children_.push_back(std::make_unique<ChildProcess>(options));
    } catch (const std::system_error&) {
        return false;
    }
    if (!reaper_.joinable()) reaper_ = std::jthread([this](std::stop_token stop) { reapExited(stop); });
    wake(wakeFd_);
    return true;
}

void XdgDesktopOpener::reapExited(std::stop_token stop) {
    while (!stop.stop_requested()) {
        std::vector<pollfd> fds{pollfd{wakeFd_, POLLIN, 0}};
        bool withoutDescriptor = false;
        {
            std::lock_guard lock(mutex_);
            std::erase_if(children_, [](const auto& child) { return child->reapIfExited().has_value(); });
            for (const auto& child : children_) {
                if (child->exitDescriptor() >= 0)
                    fds.push_back(pollfd{child->exitDescriptor(), POLLIN, 0});
                else
                    withoutDescriptor = true;
            }
        }
        // Without an exit descriptor, look now and then.
        if (::poll(fds.data(), fds.size(), withoutDescriptor ? 200 : -1) > 0 && fds[0].revents != 0) {
            uint64_t value;
            (void)!::read(wakeFd_, &value, sizeof value);
        }
    }
}

}  // namespace quenby::platform
