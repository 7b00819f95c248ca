#include "support/TestHttpsServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <cctype>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <stdexcept>

#include "support/TempDir.h"

namespace quenby::testing {

namespace {

struct KeyFree {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct CertFree {
    void operator()(X509* c) const { X509_free(c); }
};
using KeyPtr = std::unique_ptr<EVP_PKEY, KeyFree>;
using CertPtr = std::unique_ptr<X509, CertFree>;

void check(bool ok, const char* what) {
    if (!ok) throw std::runtime_error(std::string("test certificates: ") + what);
}

struct Identity {
    KeyPtr key;
    CertPtr cert;
};

void addExtension(X509* cert, X509* issuer, int nid, const char* value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    check(ext != nullptr, "extension");
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
}

// An authority when `issuer` is none, else a server certificate it signs for `names`.
Identity makeIdentity(const std::string& commonName, const Identity* issuer, const char* names) {
    Identity id;
    id.key.reset(EVP_EC_gen("P-256"));
    check(id.key != nullptr, "key");
    id.cert.reset(X509_new());
    X509* cert = id.cert.get();
    X509_set_version(cert, 2);
    static long serial = 1;
    ASN1_INTEGER_set(X509_get_serialNumber(cert), serial++);
    X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert), 30L * 24 * 3600);
    X509_set_pubkey(cert, id.key.get());
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName.c_str()),
                               -1, -1, 0);
    X509* issuerCert = issuer ? issuer->cert.get() : cert;
    X509_set_issuer_name(cert, X509_get_subject_name(issuerCert));
    addExtension(cert, issuerCert, NID_subject_key_identifier, "hash");
    addExtension(cert, issuerCert, NID_authority_key_identifier, "keyid:always");
    if (issuer == nullptr) {
        addExtension(cert, issuerCert, NID_basic_constraints, "critical,CA:TRUE");
        addExtension(cert, issuerCert, NID_key_usage, "critical,keyCertSign,cRLSign");
    } else {
        addExtension(cert, issuerCert, NID_basic_constraints, "critical,CA:FALSE");
        addExtension(cert, issuerCert, NID_key_usage, "critical,digitalSignature");
        addExtension(cert, issuerCert, NID_ext_key_usage, "serverAuth");
        addExtension(cert, issuerCert, NID_subject_alt_name, names);
    }
    check(X509_sign(cert, issuer ? issuer->key.get() : id.key.get(), EVP_sha256()) > 0, "sign");
    return id;
}

void writePem(const std::filesystem::path& path, X509* cert) {
    FILE* file = std::fopen(path.c_str(), "w");
    check(file != nullptr, "write");
    PEM_write_X509(file, cert);
    std::fclose(file);
}

struct Certificates {
    TempDir dir;
    Identity authority = makeIdentity("Ambrel Test Authority", nullptr, nullptr);
    Identity unrelated = makeIdentity("Unrelated Test Authority", nullptr, nullptr);
    Identity local = makeIdentity("localhost", &authority, "DNS:localhost,IP:127.0.0.1,IP:::1");
    Identity otherHost = makeIdentity("service.example", &authority, "DNS:service.example");
    TestCertificateFiles files;

    Certificates() {
        files.authority = dir / "authority.pem";
        files.unrelatedAuthority = dir / "unrelated-authority.pem";
        writePem(files.authority, authority.cert.get());
        writePem(files.unrelatedAuthority, unrelated.cert.get());
    }
};

Certificates& certificates() {
    static Certificates made;
    return made;
}

const char* reason(int status) {
    switch (status) {
    case 200: return "OK";
    case 302: return "Found";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 429: return "Too Many Requests";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    default: return "Status";
    }
}

bool sameName(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

}  // namespace

const TestCertificateFiles& testCertificateFiles() { return certificates().files; }

std::optional<std::string> RecordedRequest::header(const std::string& name) const {
    for (const auto& [key, value] : headers) {
        if (sameName(key, name)) return value;
    }
    return std::nullopt;
}

struct TestHttpsServer::Tls {
    SSL_CTX* ctx = nullptr;
    ~Tls() { SSL_CTX_free(ctx); }
};

TestHttpsServer::TestHttpsServer(Mode mode) : mode_(mode) {
    // A client that stops reading mid-reply must not end the test program.
    std::signal(SIGPIPE, SIG_IGN);
    if (mode != Mode::plain) {
        const Identity& id = mode == Mode::tls ? certificates().local : certificates().otherHost;
        tls_ = std::make_unique<Tls>();
        tls_->ctx = SSL_CTX_new(TLS_server_method());
        check(tls_->ctx != nullptr, "context");
        check(SSL_CTX_use_certificate(tls_->ctx, id.cert.get()) == 1, "server certificate");
        check(SSL_CTX_use_PrivateKey(tls_->ctx, id.key.get()) == 1, "server key");
    }
    listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    if (listenFd_ < 0 || ::bind(listenFd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listenFd_, 64) != 0) {
        throw std::runtime_error("test server: cannot listen");
    }
    socklen_t length = sizeof address;
    ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    if (::pipe2(wakePipe_, O_CLOEXEC) != 0) throw std::runtime_error("test server: pipe");
    acceptor_ = std::thread([this] { acceptLoop(); });
}

TestHttpsServer::~TestHttpsServer() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        for (int fd : openFds_) ::shutdown(fd, SHUT_RDWR);
    }
    changed_.notify_all();
    [[maybe_unused]] auto written = ::write(wakePipe_[1], "x", 1);
    acceptor_.join();
    std::vector<std::thread> connections;
    {
        std::lock_guard lock(mutex_);
        connections.swap(connections_);
    }
    for (auto& thread : connections) thread.join();
    ::close(listenFd_);
    ::close(wakePipe_[0]);
    ::close(wakePipe_[1]);
}

std::string TestHttpsServer::baseUrl() const {
    return std::string(mode_ == Mode::plain ? "http" : "https") + "://127.0.0.1:" + std::to_string(port_);
}

void TestHttpsServer::reply(const std::string& method, const std::string& target, ScriptedReply reply) {
    std::lock_guard lock(mutex_);
    script_[{method, target}] = std::move(reply);
}

void TestHttpsServer::respond(Responder responder) {
    std::lock_guard lock(mutex_);
    responder_ = std::move(responder);
}

void TestHttpsServer::release() {
    {
        std::lock_guard lock(mutex_);
        released_ = true;
    }
    changed_.notify_all();
}

std::vector<RecordedRequest> TestHttpsServer::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

bool TestHttpsServer::waitForRequests(std::size_t count, std::chrono::milliseconds limit) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return requests_.size() >= count; });
}

int TestHttpsServer::connectionCount() const {
    std::lock_guard lock(mutex_);
    return connectionCount_;
}

void TestHttpsServer::acceptLoop() {
    for (;;) {
        pollfd fds[2] = {{listenFd_, POLLIN, 0}, {wakePipe_[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) continue;
        if (fds[1].revents != 0) return;
        const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        std::lock_guard lock(mutex_);
        if (stopping_) {
            ::close(fd);
            return;
        }
        openFds_.push_back(fd);
        const int connection = ++connectionCount_;
        connections_.emplace_back([this, fd, connection] { serve(fd, connection); });
    }
}

void TestHttpsServer::serve(int fd, int connection) {
    SSL* ssl = nullptr;
    if (tls_) {
        ssl = SSL_new(tls_->ctx);
        SSL_set_fd(ssl, fd);
        if (SSL_accept(ssl) != 1) {
            ERR_clear_error();
            SSL_free(ssl);
            ssl = nullptr;
        }
    }
    auto receive = [&](char* buffer, int size) -> int {
        if (tls_) return ssl ? SSL_read(ssl, buffer, size) : -1;
        return static_cast<int>(::recv(fd, buffer, static_cast<size_t>(size), 0));
    };
    auto sendAll = [&](const std::string& data) {
        size_t sent = 0;
        while (sent < data.size()) {
            const int chunk = static_cast<int>(std::min<size_t>(data.size() - sent, 1 << 16));
            const int n = tls_ ? SSL_write(ssl, data.data() + sent, chunk)
                               : static_cast<int>(::send(fd, data.data() + sent, static_cast<size_t>(chunk),
                                                         MSG_NOSIGNAL));
            if (n <= 0) return false;
            sent += static_cast<size_t>(n);
        }
        return true;
    };

    std::string buffer;
    // Reads into `buffer` until `enough`; false when the peer closed first.
    auto readUntil = [&](auto enough) {
        while (!enough()) {
            char chunk[16384];
            const int n = receive(chunk, sizeof chunk);
            if (n <= 0) return false;
            buffer.append(chunk, static_cast<size_t>(n));
        }
        return true;
    };
    const bool open = !tls_ || ssl != nullptr;
    while (open) {
        // One request: its head, then a body of Content-Length bytes.
        size_t headEnd = std::string::npos;
        if (!readUntil([&] { return (headEnd = buffer.find("\r\n\r\n")) != std::string::npos; })) break;
        RecordedRequest request;
        request.connection = connection;
        const std::string head = buffer.substr(0, headEnd);
        buffer.erase(0, headEnd + 4);
        size_t lineEnd = head.find("\r\n");
        const std::string requestLine = head.substr(0, lineEnd);
        const size_t firstSpace = requestLine.find(' ');
        const size_t secondSpace = requestLine.find(' ', firstSpace + 1);
        request.method = requestLine.substr(0, firstSpace);
        request.target = requestLine.substr(firstSpace + 1, secondSpace - firstSpace - 1);
        while (lineEnd != std::string::npos) {
            const size_t start = lineEnd + 2;
            lineEnd = head.find("\r\n", start);
            const std::string line = head.substr(start, lineEnd == std::string::npos ? std::string::npos
                                                                                     : lineEnd - start);
            const size_t colon = line.find(':');
            if (colon == std::string::npos) continue;
            std::string value = line.substr(colon + 1);
            value.erase(0, value.find_first_not_of(' '));
            request.headers.emplace_back(line.substr(0, colon), value);
        }
        const size_t length = std::stoul(request.header("Content-Length").value_or("0"));
        if (!readUntil([&] { return buffer.size() >= length; })) break;
        request.body = buffer.substr(0, length);
        buffer.erase(0, length);

        ScriptedReply reply;
        reply.status = 404;
        Responder responder;
        {
            std::unique_lock lock(mutex_);
            const auto found = script_.find({request.method, request.target});
            if (found != script_.end()) reply = found->second;
            else responder = responder_;
            requests_.push_back(request);
            changed_.notify_all();
            if (reply.held) changed_.wait(lock, [&] { return released_ || stopping_; });
            if (stopping_) break;
        }
        if (responder) {
            if (auto answer = responder(request)) reply = std::move(*answer);
            std::lock_guard lock(mutex_);
            if (stopping_) break;
        }
        if (reply.closeAfterRequest) break;
        std::string out = "HTTP/1.1 " + std::to_string(reply.status) + " " + reason(reply.status) + "\r\n";
        for (const auto& [name, value] : reply.headers) out += name + ": " + value + "\r\n";
        if (reply.withoutLength) out += "Connection: close\r\n\r\n";
        else out += "Content-Length: " + std::to_string(reply.body.size()) + "\r\n\r\n";
        const size_t first = std::min(reply.body.size(), reply.heldAfterBodyBytes.value_or(reply.body.size()));
        out.append(reply.body, 0, first);
        if (!sendAll(out)) break;
        if (first < reply.body.size()) {
            {
                std::unique_lock lock(mutex_);
                changed_.wait(lock, [&] { return released_ || stopping_; });
                if (stopping_) break;
            }
            if (!sendAll(reply.body.substr(first))) break;
        }
        if (reply.withoutLength) break;
    }
    if (ssl) {
        SSL_shutdown(ssl);
        SSL_free(ssl);
    }
    std::lock_guard lock(mutex_);
    openFds_.erase(std::remove(openFds_.begin(), openFds_.end(), fd), openFds_.end());
    ::close(fd);
}

}  // namespace quenby::testing
