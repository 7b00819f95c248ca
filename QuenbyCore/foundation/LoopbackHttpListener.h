#pragma once

// A tiny HTTP/1.1 server on 127.0.0.1 for the application's own loopback
// callbacks and hand-offs: one request head per connection, one reply written
// whole, then the connection is closed. Sockets are non-blocking, close-on-exec
// and served by one poll loop on a thread of the listener's own; the port is
// never shared (no SO_REUSEPORT).

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "QuenbyCore/foundation/WakeFd.h"

namespace quenby {

// One query item of a request target, percent-decoded ("+" stays "+").
// `value` is absent for an item without "=".
struct LoopbackQueryItem {
    std::string name;
    std::optional<std::string> value;
    friend bool operator==(const LoopbackQueryItem&, const LoopbackQueryItem&) = default;
};

// A request head as it arrived. The request line is split at spaces with empty
// pieces dropped; `method`, `target` and `version` are set only when there were
// exactly three pieces. `path` is present when the target is an origin-form
// address ("/" first) made only of characters an address may hold, with valid
// percent escapes; it is percent-decoded, and so is `query`, in order.
struct LoopbackHttpRequest {
    std::string requestLine;  // the text before the first CR LF
    std::string method;
    std::string target;
    std::string version;
    std::optional<std::string> path;
    std::vector<LoopbackQueryItem> query;
    // Header lines after the request line, split at the first ":", the value
    // without surrounding blanks; lines without ":" are left out.
    std::vector<std::pair<std::string, std::string>> headers;

    // Items named `name`, in order.
    std::vector<const LoopbackQueryItem*> queryItems(std::string_view name) const;

    // Parses a complete head (the text up to and including the empty line).
    static LoopbackHttpRequest parse(std::string_view head);
};

// What is written back, whole, before the connection is closed.
struct LoopbackHttpReply {
    std::string bytes;  // status line, headers, the empty line and the body
    // Runs on the listener's thread once the reply was written, or its writing
    // failed, and the connection is closed. Not run when the listener stops first.
    std::function<void()> afterSent;

    // "HTTP/1.1 <status>" CR LF, each header as "name: value" CR LF, CR LF, the body.
    static LoopbackHttpReply make(std::string_view status, const std::vector<std::pair<std::string, std::string>>& headers,
                                  std::string_view body);
};

// Creating the socket, binding or listening failed; `code()` holds errno.
class LoopbackListenerError : public std::system_error {
public:
    enum class Stage { create, listen };
    LoopbackListenerError(Stage stage, int error, const std::string& what)
        : std::system_error(error, std::generic_category(), what), stage_(stage) {}
    Stage stage() const { return stage_; }

private:
    Stage stage_;
};

class LoopbackHttpListener {
public:
    struct Limits {
        // A connection whose received bytes grow past this before the head is
        // complete is closed without a reply.
        std::size_t headLimit = 8'192;
        // Connections accepted over the listener's life; each one past it is
        // closed at once. None: no limit.
        std::optional<std::size_t> connectionLimit;
        // Connections open at once. A connection arriving at the limit closes
        // the oldest one still reading its request (no reply), so the newest
        // peer is always heard; when every open one is replying, the newcomer
        // is closed instead. None: no limit.
        std::optional<std::size_t> openLimit;
        // Time from acceptance by which a connection's whole exchange must be
        // over; then it is closed, reply written or not. None: it stays open
        // until the peer closes or the listener stops.
        std::optional<std::chrono::milliseconds> deadline;
    };

    // Decides the reply to one complete head, on the listener's thread; none
    // closes the connection without a reply. Must not stop or destroy the
    // listener; hand such work to another thread.
    using Handler = std::function<std::optional<LoopbackHttpReply>(const LoopbackHttpRequest&)>;

    static constexpr std::size_t readSize = 8'192;

    // Creates the socket (close-on-exec, SO_REUSEADDR so connections left in
    // TIME_WAIT by a previous listener do not hold the port). Nothing is bound
    // yet. Throws LoopbackListenerError (Stage::create).
    LoopbackHttpListener(Limits limits, Handler handler);
    // Stops and joins; never call it from the handler.
    ~LoopbackHttpListener();
    LoopbackHttpListener(const LoopbackHttpListener&) = delete;
    LoopbackHttpListener& operator=(const LoopbackHttpListener&) = delete;

    // Binds 127.0.0.1:`port` (0: a port the system chooses), listens and starts
    // serving on the listener's thread. Throws LoopbackListenerError
    // (Stage::listen) when the port is taken or listening fails, or when called
    // twice or after stop().
    void listen(uint16_t port);
    // The bound port, once listen() returned; 0 before.
    uint16_t port() const { return port_.load(); }

    // Closes the listening socket and every connection (no reply, no
    // afterSent) and joins the thread. Idempotent; the listener cannot listen
    // again. From the handler's thread it only asks the loop to end.
    void stop();

private:
    struct Connection;
    void run();

    const Limits limits_;
    const Handler handler_;
    int listenFd_ = -1;
    WakeFd wake_;  // the stop
    std::atomic<uint16_t> port_{0};
    std::atomic<bool> stopping_{false};
    std::mutex lifecycleMutex_;
    bool started_ = false;
    bool stopped_ = false;
    std::thread thread_;
};

}  // namespace quenby
