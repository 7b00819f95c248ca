#include "QuenbyPlatform/XdgDesktopOpener.h"

#include "QuenbyPlatform/DesktopEntryIndex.h"
#include "QuenbyPlatform/OpenableDocumentPolicy.h"

#include <poll.h>

#include <cerrno>
#include <cstdlib>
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

ChildProcessOptions desktopProgram(std::vector<std::string> command) {
    ChildProcessOptions options;
    options.arguments = std::move(command);
    options.pipes = false;
    options.ownSession = true;
    options.endGroupOnDestruction = false;
    return options;
}

}  // namespace

XdgDesktopOpener::XdgDesktopOpener(std::shared_ptr<DesktopEntryCatalog> applications)
    : applications_(std::move(applications)) {
    if (wake_.fd() < 0) throw std::system_error(errno, std::generic_category(), "eventfd");
}

XdgDesktopOpener::~XdgDesktopOpener() {
    if (reaper_.joinable()) {
        reaper_.request_stop();
        wake_.wake();
        reaper_.join();
    }
    children_.clear();  // still running: left to the desktop, not ended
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

bool XdgDesktopOpener::openURL(const std::string& url) {
    if (!isOpenableURL(url)) return false;
    auto program = findProgram("xdg-open", currentPath());
    return program && launch({*program, url});
}

bool XdgDesktopOpener::openURLAndWait(const std::string& url, std::chrono::milliseconds deadline,
                                      std::stop_token stop) {
    if (!isOpenableURL(url)) return false;
    auto program = findProgram("xdg-open", currentPath());
    return program && handedOver(launchAndWait({*program, url}, deadline, std::move(stop)));
}

bool XdgDesktopOpener::openFileAndWait(const std::filesystem::path& file, std::chrono::milliseconds deadline,
                                       std::stop_token stop) {
    // The path checked, not the one given: a link re-pointed later is not followed.
    const auto checked = OpenableDocumentPolicy::openablePath(file);
    if (!checked) return false;
    auto program = findProgram("xdg-open", currentPath());
    // The path is absolute, so xdg-open never reads it as an option.
    return program && handedOver(launchAndWait({*program, checked->string()}, deadline, std::move(stop)));
}

OpenerVerdict XdgDesktopOpener::openFolderAndWait(const std::filesystem::path& folder,
                                                  std::chrono::milliseconds deadline, std::stop_token stop) {
    std::error_code error;
    if (!folder.is_absolute() || !std::filesystem::is_directory(std::filesystem::symlink_status(folder, error)))
        return OpenerVerdict::failed;
    auto program = findProgram("xdg-open", currentPath());
    if (!program) return OpenerVerdict::failed;
    switch (launchAndWait({*program, folder.lexically_normal().string()}, deadline, std::move(stop))) {
        case WaitEnd::succeeded: return OpenerVerdict::opened;
        case WaitEnd::failed: return OpenerVerdict::failed;
        // xdg-open may run the program it hands the folder to and stay until
        // that ends: nothing is known yet, and nothing is ended.
        case WaitEnd::timedOut:
        case WaitEnd::stopped: return OpenerVerdict::undecided;
    }
    return OpenerVerdict::undecided;
}

bool XdgDesktopOpener::openApplication(const std::string& applicationIdentifier) {
    if (!DesktopEntryIndex::isDesktopFileId(applicationIdentifier)) return false;
    const auto entry = applications_ ? applications_->current()->find(applicationIdentifier)
                                     : DesktopEntryIndex::loadFromSystem().find(applicationIdentifier);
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
    std::unique_ptr<ChildProcess> child;
    try {
        child = std::make_unique<ChildProcess>(desktopProgram(std::move(command)));
    } catch (const std::system_error&) {
        return false;
    }
    adopt(std::move(child));
    return true;
}

XdgDesktopOpener::WaitEnd XdgDesktopOpener::launchAndWait(std::vector<std::string> command,
                                                          std::chrono::milliseconds deadline, std::stop_token stop) {
    std::unique_ptr<ChildProcess> child;
    ChildProcess::PumpEnd end;
    try {
        child = std::make_unique<ChildProcess>(desktopProgram(std::move(command)));
        end = child->pump(ChildProcess::Clock::now() + deadline, stop);
    } catch (const std::system_error&) {
        if (child) adopt(std::move(child));
        return WaitEnd::failed;
    }
    if (end == ChildProcess::PumpEnd::finished) {
        const ChildExit exit = child->reap();
        return !exit.signalled() && exit.code == 0 ? WaitEnd::succeeded : WaitEnd::failed;
    }
    // Still running: it has handed the target to an application it waits for
    // (or was asked to stop). Either way it belongs to the desktop now.
    adopt(std::move(child));
    return end == ChildProcess::PumpEnd::timedOut ? WaitEnd::timedOut : WaitEnd::stopped;
}

void XdgDesktopOpener::adopt(std::unique_ptr<ChildProcess> child) {
    std::lock_guard lock(mutex_);
    children_.push_back(std::move(child));
    if (!reaper_.joinable()) reaper_ = std::jthread([this](std::stop_token stop) { reapExited(stop); });
    wake_.wake();
}

void XdgDesktopOpener::reapExited(std::stop_token stop) {
    while (!stop.stop_requested()) {
        std::vector<pollfd> fds{pollfd{wake_.fd(), POLLIN, 0}};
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
        if (::poll(fds.data(), fds.size(), withoutDescriptor ? 200 : -1) > 0 && fds[0].revents != 0) wake_.drain();
    }
}

}  // namespace quenby::platform
