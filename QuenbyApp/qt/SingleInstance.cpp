#include "QuenbyApp/qt/SingleInstance.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <exception>
#include <thread>

#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "QuenbyApp/common/AmbrelLog.h"

namespace quenby::app {

namespace {

bool processExists(pid_t pid) { return ::kill(pid, 0) == 0 || errno != ESRCH; }

// The socket's address; false when the path does not fit one.
bool addressOf(const std::filesystem::path& path, sockaddr_un& address) {
    const std::string text = path.string();
    address = {};
    address.sun_family = AF_UNIX;
    if (text.size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
    return true;
}

// A caller that sends more than the command, or keeps a connection open
// without sending it, is let go of.
constexpr size_t kLongestMessage = 64;
constexpr size_t kMostCallers = 8;

}  // namespace

SingleInstance::SingleInstance(std::optional<std::filesystem::path> directory, std::optional<Successor> successor,
                               QObject* parent)
    : QObject(parent) {
    try {
        directory_ = directory ? *directory : paths::runtimeDirectory();
        std::filesystem::create_directories(directory_);
    } catch (const std::exception& e) {
        runtimeFolderFailure_ = e.what();
        directory_.clear();
        return;
    }
    try {
        lock_ = InstanceLock::tryAcquire(directory_ / kLockFileName);
        if (lock_ || !successor) return;
        // Before the program is built: nothing else waits for this thread yet.
        AmbrelLog::lifecycle().notice("Waiting for the previous copy to end");
        const auto deadline = std::chrono::steady_clock::now() + successor->wait;
        bool previousGone = false;
        while (!lock_ && std::chrono::steady_clock::now() < deadline) {
            // Gone, and the lock still held a round later: another copy has it.
            if (previousGone) break;
            previousGone = !processExists(successor->previous);
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            lock_ = InstanceLock::tryAcquire(directory_ / kLockFileName);
        }
        if (!lock_) AmbrelLog::lifecycle().notice("The previous copy still holds the instance lock");
    } catch (const std::exception& e) {
        AmbrelLog::lifecycle().error("Could not open the instance lock: " + privateValue(e.what()));
        lock_.reset();
    }
}

SingleInstance::~SingleInstance() {
    for (auto& caller : callers_) {
        caller.notifier.reset();
        ::close(caller.fd);
    }
    listenerNotifier_.reset();
    if (listener_ >= 0) {
        ::close(listener_);
        // Still this copy's: it holds the lock.
        ::unlink(socketPath().c_str());
    }
}

bool SingleInstance::listen() {
    if (!isPrimary() || listener_ >= 0) return false;
    sockaddr_un address;
    auto fail = [&](const std::string& why) {
        AmbrelLog::lifecycle().error("Could not listen for later launches: " + privateValue(why));
        if (listener_ >= 0) ::close(listener_);
        listener_ = -1;
        return false;
    };
    if (!addressOf(socketPath(), address)) return fail("the socket path is too long");
    // Holding the lock means any socket file left behind belongs to a dead copy.
    ::unlink(address.sun_path);
    listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (listener_ < 0) return fail(std::strerror(errno));
    if (::bind(listener_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        return fail(std::strerror(errno));
    // Made the user's alone before it listens: nobody can connect until then.
    // (Not through the umask, which would apply to every thread's files meanwhile.)
    if (::chmod(address.sun_path, S_IRUSR | S_IWUSR) != 0 ||
        ::listen(listener_, static_cast<int>(kMostCallers)) != 0)
        return fail(std::strerror(errno));
    listenerNotifier_ = std::make_unique<QSocketNotifier>(listener_, QSocketNotifier::Read);
    connect(listenerNotifier_.get(), &QSocketNotifier::activated, this, [this] { acceptCallers(); });
    return true;
}

void SingleInstance::acceptCallers() {
    for (;;) {
        const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED) continue;
            return;  // none left (or out of descriptors: tried again at the next one)
        }
        // The oldest silent caller makes room.
        if (callers_.size() >= kMostCallers) dropCaller(callers_.front().fd);
        Caller& caller = callers_.emplace_back(Caller{fd, std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read), {}});
        connect(caller.notifier.get(), &QSocketNotifier::activated, this, [this, fd] { readCaller(fd); });
    }
}

std::vector<SingleInstance::Caller>::iterator SingleInstance::callerOf(int fd) {
    return std::find_if(callers_.begin(), callers_.end(), [fd](const Caller& c) { return c.fd == fd; });
}

void SingleInstance::readCaller(int fd) {
    auto it = callerOf(fd);
    if (it == callers_.end()) return;
    std::string& received = it->received;
    char bytes[kLongestMessage];
    bool ended = false;
    for (;;) {
        const ssize_t n = ::read(fd, bytes, sizeof bytes);
        if (n > 0) {
            received.append(bytes, static_cast<size_t>(n));
            if (received.size() > kLongestMessage || received.find('\n') != std::string::npos) break;
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        ended = n == 0 || errno != EAGAIN;
        break;
    }
    const auto newline = received.find('\n');
    if (newline == std::string::npos && !ended && received.size() <= kLongestMessage) return;  // more to come
    std::string line = received.size() > kLongestMessage ? std::string() : received.substr(0, newline);
    while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back()))) line.pop_back();
    const bool show = line == kShowCommand;
    dropCaller(fd);
    if (show) emit showRequested();
}

void SingleInstance::dropCaller(int fd) {
    auto it = callerOf(fd);
    if (it == callers_.end()) return;
    it->notifier.reset();
    callers_.erase(it);
    ::close(fd);
}

bool SingleInstance::notifyPrimary(int timeoutMs) const {
    // A bare name would be looked for in the shared temporary folder.
    if (directory_.empty()) return false;
    sockaddr_un address;
    if (!addressOf(socketPath(), address)) return false;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    // A copy whose queue is full makes connect wait; both calls wait at most this long.
    const timeval timeout{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    bool written = false;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
        const std::string message = std::string(kShowCommand) + "\n";
        written = ::send(fd, message.data(), message.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(message.size());
    }
    ::close(fd);
    return written;
}

}  // namespace quenby::app
