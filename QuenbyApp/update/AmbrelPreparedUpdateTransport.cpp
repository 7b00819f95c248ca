#include "QuenbyApp/update/AmbrelPreparedUpdateTransport.h"

#include <utility>

#include "QuenbyCore/foundation/Uuid.h"

namespace quenby::app {

namespace {

std::string randomPath(const AmbrelUpdateArchive& archive) {
    std::string uuid = Uuid::random().string();
    for (char& c : uuid)
        if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
    return "/" + uuid + "/update." + archive.sourceExtension();
}

LoopbackHttpReply answer(std::string_view status, std::string_view body) {
    return LoopbackHttpReply::make(status,
                                   {{"Content-Length", std::to_string(body.size())},
                                    {"Content-Type", "application/octet-stream"},
                                    {"Cache-Control", "no-store"},
                                    {"Connection", "close"}},
                                   body);
}

}  // namespace

AmbrelPreparedUpdateTransport::AmbrelPreparedUpdateTransport(std::filesystem::path file, AmbrelUpdateArchive archive,
                                                             std::chrono::milliseconds deadline)
    : file_(std::move(file)),
      archive_(std::move(archive)),
      path_(randomPath(archive_)),
      listener_(LoopbackHttpListener::Limits{.headLimit = headLimit, .connectionLimit = std::nullopt,
                                             .deadline = deadline},
                [this](const LoopbackHttpRequest& request) { return reply(request); }) {}

AmbrelPreparedUpdateTransport::~AmbrelPreparedUpdateTransport() { stop(); }

void AmbrelPreparedUpdateTransport::listen() {
    listener_.listen(0);
    url_ = "http://127.0.0.1:" + std::to_string(listener_.port()) + path_;
    running_ = true;
}

void AmbrelPreparedUpdateTransport::stop() {
    listener_.stop();
    running_ = false;
}

std::optional<LoopbackHttpReply> AmbrelPreparedUpdateTransport::reply(const LoopbackHttpRequest& request) const {
    // Only the exact request line: no other method, version, path or query.
    if (request.requestLine != "GET " + path_ + " HTTP/1.1") return answer("404 Not Found", {});
    try {
        // Checked again before every reply: a changed file is never handed over.
        const std::string contents = archive_.verifiedData(file_);
        return answer("200 OK", contents);
    } catch (...) {
        return answer("409 Conflict", {});
    }
}

}  // namespace quenby::app
