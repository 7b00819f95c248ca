#include "QuenbyCore/foundation/LoopbackHttpListener.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <memory>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "QuenbyCore/foundation/Log.h"
#include "QuenbyCore/foundation/PercentEncoding.h"
#include "QuenbyCore/foundation/UnicodeText.h"

namespace quenby {

namespace {

constexpr std::string_view headEnd = "\r\n\r\n";

// RFC 3986 characters of a path or query, "%" aside (checked by the decoder).
bool isAddressCharacter(char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    return std::string_view("-._~!$&'()*+,;=:@/?%").find(c) != std::string_view::npos;
}

std::string_view trimBlanks(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// Decoded text that must also be UTF-8, as an address's parts are.
std::optional<std::string> decodeText(std::string_view s) {
    auto decoded = percentDecode(s);
    if (!decoded || !text::isValidUTF8(*decoded)) return std::nullopt;
    return decoded;
}

void parseTarget(std::string_view target, LoopbackHttpRequest& request) {
    if (target.empty() || target.front() != '/') return;
    if (const auto hash = target.find('#'); hash != std::string_view::npos) {
        // A fragment may hold "#"s of its own no more than anything else.
        if (target.substr(hash + 1).find('#') != std::string_view::npos) return;
    }
    for (char c : target) {
        if (c != '#' && !isAddressCharacter(c)) return;
    }
    std::string_view rest = target.substr(0, target.find('#'));
    const auto question = rest.find('?');
    auto path = decodeText(rest.substr(0, question));
    if (!path || !decodeText(target.substr(rest.size())).has_value()) return;
    std::vector<LoopbackQueryItem> items;
    if (question != std::string_view::npos) {
        std::string_view query = rest.substr(question + 1);
        while (!query.empty()) {
            const auto amp = query.find('&');
            const std::string_view piece = query.substr(0, amp);
            query = amp == std::string_view::npos ? std::string_view{} : query.substr(amp + 1);
            if (piece.empty()) continue;
            const auto eq = piece.find('=');
            LoopbackQueryItem item;
            auto name = decodeText(piece.substr(0, eq));
            if (!name) return;
            item.name = std::move(*name);
            if (eq != std::string_view::npos) {
                auto value = decodeText(piece.substr(eq + 1));
                if (!value) return;
                item.value = std::move(*value);
            }
            items.push_back(std::move(item));
        }
    }
    request.path = std::move(*path);
    request.query = std::move(items);
}

[[noreturn]] void throwListenerError(LoopbackListenerError::Stage stage, const char* what) {
    const int error = errno;
    throw LoopbackListenerError(stage, error, what);
}

using SteadyTime = std::chrono::steady_clock::time_point;

}  // namespace

std::vector<const LoopbackQueryItem*> LoopbackHttpRequest::queryItems(std::string_view name) const {
    std::vector<const LoopbackQueryItem*> found;
    for (const auto& item : query) {
        if (item.name == name) found.push_back(&item);
    }
    return found;
}

LoopbackHttpRequest LoopbackHttpRequest::parse(std::string_view head) {
    LoopbackHttpRequest request;
    const auto lineEnd = head.find("\r\n");
    request.requestLine = std::string(head.substr(0, lineEnd));
    std::vector<std::string_view> pieces;
    std::string_view line = request.requestLine;
    while (!line.empty()) {
        const auto space = line.find(' ');
        if (space != 0) pieces.push_back(line.substr(0, space));
        if (space == std::string_view::npos) break;
        line.remove_prefix(space + 1);
    }
    if (pieces.size() == 3) {
        request.method = std::string(pieces[0]);
        request.target = std::string(pieces[1]);
        request.version = std::string(pieces[2]);
        parseTarget(request.target, request);
    }
    if (lineEnd == std::string_view::npos) return request;
    std::string_view rest = head.substr(lineEnd + 2);
    while (!rest.empty()) {
        const auto end = rest.find("\r\n");
        const std::string_view headerLine = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 2);
        if (headerLine.empty()) break;
        const auto colon = headerLine.find(':');
        if (colon == std::string_view::npos) continue;
        request.headers.emplace_back(std::string(trimBlanks(headerLine.substr(0, colon))),
                                     std::string(trimBlanks(headerLine.substr(colon + 1))));
    }
    return request;
}

LoopbackHttpReply LoopbackHttpReply::make(std::string_view status,
                                          const std::vector<std::pair<std::string, std::string>>& headers,
                                          std::string_view body) {
    LoopbackHttpReply reply;
    reply.bytes.reserve(128 + body.size());
    reply.bytes.append("HTTP/1.1 ").append(status).append("\r\n");
    for (const auto& [name, value] : headers) reply.bytes.append(name).append(": ").append(value).append("\r\n");
    reply.bytes.append("\r\n").append(body);
    return reply;
}

struct LoopbackHttpListener::Connection {
    int fd = -1;
    SteadyTime deadline{};
    std::string buffer;
    bool writing = false;
    std::string out;
    std::size_t written = 0;
    std::function<void()> afterSent;
    bool done = false;
};

LoopbackHttpListener::LoopbackHttpListener(Limits limits, Handler handler)
    : limits_(limits), handler_(std::move(handler)) {
    // Checked first: errno still tells why no descriptor could be made.
    if (wake_.fd() < 0) throwListenerError(LoopbackListenerError::Stage::create, "loopback socket");
    listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (listenFd_ < 0) throwListenerError(LoopbackListenerError::Stage::create, "loopback socket");
    const int on = 1;
    if (::setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0) {
        const int error = errno;
        ::close(listenFd_);
        throw LoopbackListenerError(LoopbackListenerError::Stage::create, error, "loopback socket");
    }
}

LoopbackHttpListener::~LoopbackHttpListener() {
    stop();
    if (thread_.joinable()) thread_.join();
    if (listenFd_ >= 0) ::close(listenFd_);
}

void LoopbackHttpListener::listen(uint16_t port) {
    std::lock_guard lock(lifecycleMutex_);
    if (started_ || stopped_) {
        throw LoopbackListenerError(LoopbackListenerError::Stage::listen, EINVAL, "loopback listener already used");
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(listenFd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        throwListenerError(LoopbackListenerError::Stage::listen, "loopback bind");
    }
    if (::listen(listenFd_, SOMAXCONN) != 0) throwListenerError(LoopbackListenerError::Stage::listen, "loopback listen");
    sockaddr_in bound{};
    socklen_t length = sizeof bound;
    if (::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&bound), &length) != 0) {
        throwListenerError(LoopbackListenerError::Stage::listen, "loopback port");
    }
    port_ = ntohs(bound.sin_port);
    started_ = true;
    thread_ = std::thread([this] { run(); });
}

void LoopbackHttpListener::stop() {
    stopping_ = true;
    wake_.wake();
    if (std::this_thread::get_id() == thread_.get_id()) return;
    std::lock_guard lock(lifecycleMutex_);
    stopped_ = true;
    if (thread_.joinable()) thread_.join();
    if (listenFd_ >= 0) {
        ::close(listenFd_);
        listenFd_ = -1;
    }
}

void LoopbackHttpListener::run() {
    std::vector<std::unique_ptr<Connection>> connections;
    std::size_t accepted = 0;
    // Set while accept() has no descriptor to give, so the loop does not spin.
    std::optional<SteadyTime> acceptPausedUntil;
    std::vector<pollfd> fds;

    const auto finish = [](Connection& c) {
        if (c.done) return;
        c.done = true;
        if (c.writing) {
            // Unread request bytes would turn the close into a reset that can
            // cost the peer the reply it has not read yet.
            char sink[1024];
            while (::recv(c.fd, sink, sizeof sink, MSG_DONTWAIT) > 0) {
            }
        }
        ::close(c.fd);
        c.fd = -1;
    };
    const auto writeSome = [&](Connection& c) {
        while (c.written < c.out.size()) {
            const ssize_t n = ::send(c.fd, c.out.data() + c.written, c.out.size() - c.written, MSG_NOSIGNAL);
            if (n > 0) {
                c.written += static_cast<std::size_t>(n);
            } else if (n < 0 && errno == EINTR) {
                continue;
            } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                return;
            } else {
                break;
            }
        }
        finish(c);
    };
    const auto readSome = [&](Connection& c) {
        char chunk[readSize];
        const ssize_t n = ::recv(c.fd, chunk, sizeof chunk, 0);
        if (n < 0) {
            if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) finish(c);
            return;
        }
        if (n == 0) {
            finish(c);
            return;
        }
        c.buffer.append(chunk, static_cast<std::size_t>(n));
        if (c.buffer.size() > limits_.headLimit) {
            finish(c);
            return;
        }
        const auto end = c.buffer.find(headEnd);
        if (end == std::string::npos || !text::isValidUTF8(c.buffer)) return;
        std::optional<LoopbackHttpReply> reply;
        try {
            reply = handler_(LoopbackHttpRequest::parse(std::string_view(c.buffer).substr(0, end + headEnd.size())));
        } catch (const std::exception& e) {
            Logger("loopback").error(std::string("handler failed: ") + privateValue(e.what()));
        }
        if (!reply) {
            finish(c);
            return;
        }
        c.writing = true;
        c.out = std::move(reply->bytes);
        c.afterSent = std::move(reply->afterSent);
        c.buffer.clear();
        c.buffer.shrink_to_fit();
        writeSome(c);
    };

    // Frees a place for one more connection under `limit` open ones, closing
    // the oldest that is still reading; false when all are replying.
    const auto makeRoom = [&](std::size_t limit) {
        std::size_t open = 0;
        Connection* oldestReading = nullptr;
        for (const auto& c : connections) {
            if (c->done) continue;
            ++open;
            if (!c->writing && !oldestReading) oldestReading = c.get();
        }
        if (open < limit) return true;
        if (!oldestReading || limit == 0) return false;
        finish(*oldestReading);
        return true;
    };

    while (!stopping_.load()) {
        const SteadyTime now = std::chrono::steady_clock::now();
        if (acceptPausedUntil && now >= *acceptPausedUntil) acceptPausedUntil.reset();
        fds.clear();
        fds.push_back({wake_.fd(), POLLIN, 0});
        fds.push_back({acceptPausedUntil ? -1 : listenFd_, POLLIN, 0});
        std::optional<SteadyTime> wakeAt = acceptPausedUntil;
        for (const auto& c : connections) {
            fds.push_back({c->fd, static_cast<short>(c->writing ? POLLOUT : POLLIN), 0});
            if (limits_.deadline && (!wakeAt || c->deadline < *wakeAt)) wakeAt = c->deadline;
        }
        int timeout = -1;
        if (wakeAt) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(*wakeAt - now).count();
            timeout = static_cast<int>(std::clamp<long long>(left, 0, 60'000));
        }
        const int ready = ::poll(fds.data(), fds.size(), timeout);
        if (ready < 0 && errno != EINTR) {
            Logger("loopback").error(std::string("poll failed: ") + std::strerror(errno));
            break;
        }
        if (stopping_.load()) break;
        if (ready > 0 && (fds[0].revents & POLLIN)) wake_.drain();
        if (ready > 0) {
            // Events belong to the connections that were polled, in order.
            for (std::size_t i = 0; i < connections.size(); ++i) {
                Connection& c = *connections[i];
                const short events = fds[i + 2].revents;
                if (events == 0 || c.done) continue;
                if (c.writing) {
                    if (events & (POLLOUT | POLLERR | POLLHUP)) writeSome(c);
                } else if (events & (POLLIN | POLLERR | POLLHUP)) {
                    readSome(c);
                }
            }
            if (fds[1].fd >= 0 && (fds[1].revents & POLLIN)) {
                while (true) {
                    const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
                    if (fd < 0) {
                        if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
                            acceptPausedUntil = std::chrono::steady_clock::now() + std::chrono::milliseconds(50);
                        }
                        if (errno == EINTR || errno == ECONNABORTED) continue;
                        break;
                    }
                    if (limits_.connectionLimit && accepted >= *limits_.connectionLimit) {
                        ::close(fd);
                        continue;
                    }
                    if (limits_.openLimit && !makeRoom(*limits_.openLimit)) {
                        ::close(fd);
                        continue;
                    }
                    ++accepted;
                    auto c = std::make_unique<Connection>();
                    c->fd = fd;
                    if (limits_.deadline) c->deadline = std::chrono::steady_clock::now() + *limits_.deadline;
                    connections.push_back(std::move(c));
                }
            }
        }
        if (limits_.deadline) {
            const SteadyTime later = std::chrono::steady_clock::now();
            for (auto& c : connections) {
                if (!c->done && c->deadline <= later) {
                    c->writing = false;  // no draining: the exchange is over
                    finish(*c);
                }
            }
        }
        for (auto it = connections.begin(); it != connections.end();) {
            if (!(*it)->done) {
                ++it;
                continue;
            }
            auto after = std::move((*it)->afterSent);
            it = connections.erase(it);
            if (after && !stopping_.load()) after();
        }
    }
    for (auto& c : connections) {
        if (c->fd >= 0) ::close(c->fd);
    }
}

}  // namespace quenby
