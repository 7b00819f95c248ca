#pragma once

// A plain blocking TCP client of 127.0.0.1 for loopback servers' tests, and a
// holder that keeps a loopback port taken.

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <netinet/in.h>
#include <optional>
#include <poll.h>
#include <string>
#include <string_view>
#include <sys/socket.h>
#include <unistd.h>

namespace quenby::testing {

class LoopbackClient {
public:
    // Connects to 127.0.0.1:`port`; connected() tells whether it worked and
    // connectError() why not.
    explicit LoopbackClient(uint16_t port) {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
            error_ = errno;
            ::close(fd_);
            fd_ = -1;
        }
    }
    ~LoopbackClient() { close(); }
    LoopbackClient(const LoopbackClient&) = delete;
    LoopbackClient& operator=(const LoopbackClient&) = delete;

    bool connected() const { return fd_ >= 0; }
    int connectError() const { return error_; }

    bool send(std::string_view bytes) {
        while (!bytes.empty()) {
            const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (n <= 0) return false;
            bytes.remove_prefix(static_cast<std::size_t>(n));
        }
        return true;
    }

    // Everything the server sends until it closes, or none when it has not
    // closed within `limit` (the bytes so far are in partial()).
    std::optional<std::string> readToEnd(std::chrono::milliseconds limit = std::chrono::seconds(10)) {
        const auto until = std::chrono::steady_clock::now() + limit;
        char chunk[65536];
        while (true) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
            if (left.count() <= 0) return std::nullopt;
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
            const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return received_;  // closed, or reset
            received_.append(chunk, static_cast<std::size_t>(n));
        }
    }
    // True when the server has closed (or reset) the connection within `limit`.
    bool closedWithin(std::chrono::milliseconds limit) { return readToEnd(limit).has_value(); }
    // True when nothing arrives and the connection stays open for `wait`.
    bool staysOpenFor(std::chrono::milliseconds wait) {
        pollfd p{fd_, POLLIN, 0};
        return ::poll(&p, 1, static_cast<int>(wait.count())) == 0;
    }
    const std::string& partial() const { return received_; }

    void close() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }
    int fd() const { return fd_; }

private:
    int fd_ = -1;
    int error_ = 0;
    std::string received_;
};

// A socket listening on 127.0.0.1:`port` (0: one the system chooses) that
// accepts nothing: while it lives nobody else can listen there. When another
// program holds the port already, held() is false, and the port is taken all the same.
class LoopbackPortHolder {
public:
    explicit LoopbackPortHolder(uint16_t port) {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int on = 1;
        ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 || ::listen(fd_, 4) != 0 ||
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            ::close(fd_);
            fd_ = -1;
            port_ = port;
            return;
        }
        port_ = ntohs(address.sin_port);
    }
    ~LoopbackPortHolder() { release(); }
    LoopbackPortHolder(const LoopbackPortHolder&) = delete;
    LoopbackPortHolder& operator=(const LoopbackPortHolder&) = delete;

    bool held() const { return fd_ >= 0; }
    uint16_t port() const { return port_; }
    void release() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_ = -1;
    uint16_t port_ = 0;
};

}  // namespace quenby::testing
