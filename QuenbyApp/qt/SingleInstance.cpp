#include "QuenbyApp/qt/SingleInstance.h"

#include <QLocalSocket>

#include <cerrno>
#include <exception>
#include <thread>

#include <signal.h>

#include "QuenbyApp/common/AmbrelLog.h"

namespace quenby::app {

namespace {

bool processExists(pid_t pid) { return ::kill(pid, 0) == 0 || errno != ESRCH; }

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

SingleInstance::~SingleInstance() { server_.close(); }

QString SingleInstance::socketPath() const {
    return QString::fromStdString((directory_ / kSocketName).string());
}

bool SingleInstance::listen() {
    if (!isPrimary()) return false;
    // Holding the lock means any socket file left behind belongs to a dead copy.
    QLocalServer::removeServer(socketPath());
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_.listen(socketPath())) {
        AmbrelLog::lifecycle().error("Could not listen for later launches: " +
                                     privateValue(server_.errorString().toStdString()));
        return false;
    }
    connect(&server_, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = server_.nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
                const QByteArray line = socket->readLine().trimmed();
                if (line == kShowCommand) emit showRequested();
                socket->disconnectFromServer();
            });
        }
    });
    return true;
}

bool SingleInstance::notifyPrimary(int timeoutMs) const {
    // A bare name would be looked for in the shared temporary folder.
    if (directory_.empty()) return false;
    QLocalSocket socket;
    socket.connectToServer(socketPath());
    if (!socket.waitForConnected(timeoutMs)) return false;
    socket.write(QByteArray(kShowCommand) + "\n");
    const bool written = socket.waitForBytesWritten(timeoutMs);
    socket.disconnectFromServer();
    return written;
}

}  // namespace quenby::app
