#pragma once

// The hand-off server of a prepared update: a loopback HTTP server on
// 127.0.0.1 that serves the one verified archive at a random path, re-verified
// before every reply, one reply per connection. The installation downloads the
// confirmed update from it; nothing else is served.

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include "QuenbyApp/update/AmbrelUpdateArchive.h"
#include "QuenbyCore/foundation/LoopbackHttpListener.h"

namespace quenby::app {

class AmbrelPreparedUpdateTransport {
public:
    // The longest exchange on one connection, sending the archive included.
    static constexpr std::chrono::milliseconds defaultDeadline{std::chrono::seconds(10)};
    // A request head past this many bytes closes its connection without a reply.
    static constexpr std::size_t headLimit = 8'192;

    // Builds the path ("/<UUID>/update.<extension of the source address>") and
    // the listener; nothing listens yet. Throws quenby::LoopbackListenerError.
    AmbrelPreparedUpdateTransport(std::filesystem::path file, AmbrelUpdateArchive archive,
                                  std::chrono::milliseconds deadline = defaultDeadline);
    // Closes every socket and joins the server's thread.
    ~AmbrelPreparedUpdateTransport();
    AmbrelPreparedUpdateTransport(const AmbrelPreparedUpdateTransport&) = delete;
    AmbrelPreparedUpdateTransport& operator=(const AmbrelPreparedUpdateTransport&) = delete;

    // Binds a port the system chooses and starts serving; sets url(). Throws
    // quenby::LoopbackListenerError; a transport is never restarted.
    void listen();
    // "http://127.0.0.1:<port><path>" once listen() returned.
    const std::optional<std::string>& url() const { return url_; }
    const std::string& path() const { return path_; }
    // Refuses new connections, closes open ones and joins. Idempotent.
    void stop();
    bool isRunning() const { return running_; }

private:
    std::optional<LoopbackHttpReply> reply(const LoopbackHttpRequest& request) const;

    const std::filesystem::path file_;
    const AmbrelUpdateArchive archive_;
    const std::string path_;
    std::optional<std::string> url_;
    bool running_ = false;
    LoopbackHttpListener listener_;
};

}  // namespace quenby::app
