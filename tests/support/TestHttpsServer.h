#pragma once

// A small HTTP/1.1 server on 127.0.0.1 for tests of HTTP clients: plain or
// TLS, with certificates made at test start (nothing is checked in), replies
// scripted per method and path, and every request recorded.

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace quenby::testing {

struct ScriptedReply {
    int status = 200;
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
    // Close the connection once the request is read, without a reply.
    bool closeAfterRequest = false;
    // Send nothing until release() (or the server's end).
    bool held = false;
    // Send no Content-Length: the body ends where the server closes the connection.
    bool withoutLength = false;
    // Send the head and this many bytes of the body, the rest only after
    // release() (or nothing more at the server's end).
    std::optional<std::size_t> heldAfterBodyBytes;

    static ScriptedReply json(int status, std::string body) {
        ScriptedReply reply;
        reply.status = status;
        reply.body = std::move(body);
        reply.headers = {{"Content-Type", "application/json"}};
        return reply;
    }
};

struct RecordedRequest {
    std::string method;
    std::string target;  // the request line's path
    std::vector<std::pair<std::string, std::string>> headers;  // in order, names as sent
    std::string body;
    int connection = 0;  // which accepted connection carried it, from 1

    // The value of the header of that name (any case), none when absent.
    std::optional<std::string> header(const std::string& name) const;
};

// The certificates of one test process: a test authority with a certificate
// for localhost, 127.0.0.1 and ::1, the same authority's certificate for an
// unrelated host, and a second, unrelated authority.
struct TestCertificateFiles {
    std::filesystem::path authority;           // PEM of the test authority
    std::filesystem::path unrelatedAuthority;  // PEM of an authority that signed nothing here
};
const TestCertificateFiles& testCertificateFiles();

class TestHttpsServer {
public:
    enum class Mode {
        plain,       // http
        tls,         // https with the certificate for localhost, 127.0.0.1 and ::1
        tlsOtherHost // https with a certificate of the test authority for another host
    };

    explicit TestHttpsServer(Mode mode = Mode::tls);
    ~TestHttpsServer();
    TestHttpsServer(const TestHttpsServer&) = delete;
    TestHttpsServer& operator=(const TestHttpsServer&) = delete;

    int port() const { return port_; }
    // "https://127.0.0.1:<port>" (or http), without a final slash.
    std::string baseUrl() const;

    // The reply to `method` on `target` (the request line's path) from now on;
    // an unscripted request gets 404 with an empty body.
    void reply(const std::string& method, const std::string& target, ScriptedReply reply);
    // Lets every held reply go, now and later.
    void release();

    // Answers what no scripted reply matches (none: 404), for servers whose
    // replies depend on the request. It runs on the connection's thread after
    // the request was recorded, without the server's lock, so it may wait; the
    // server's end waits for it to return.
    using Responder = std::function<std::optional<ScriptedReply>(const RecordedRequest&)>;
    void respond(Responder responder);

    std::vector<RecordedRequest> requests() const;
    // Waits until `count` requests were read; false when `limit` passed first.
    bool waitForRequests(std::size_t count, std::chrono::milliseconds limit = std::chrono::seconds(10)) const;
    int connectionCount() const;

private:
    struct Tls;
    void acceptLoop();
    void serve(int fd, int connection);

    Mode mode_;
    std::unique_ptr<Tls> tls_;
    int listenFd_ = -1;
    int wakePipe_[2] = {-1, -1};
    int port_ = 0;

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::map<std::pair<std::string, std::string>, ScriptedReply> script_;
    Responder responder_;
    std::vector<RecordedRequest> requests_;
    std::vector<int> openFds_;
    std::vector<std::thread> connections_;
    int connectionCount_ = 0;
    bool released_ = false;
    bool stopping_ = false;
    std::thread acceptor_;
};

}  // namespace quenby::testing
