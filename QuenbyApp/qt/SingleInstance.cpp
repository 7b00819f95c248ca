#include "QuenbyApp/qt/SingleInstance.h"

#include <QLocalSocket>

#include <exception>

#include "QuenbyApp/common/AmbrelLog.h"

namespace quenby::app {

SingleInstance::SingleInstance(std::optional<std::filesystem::path> directory, QObject* parent)
    : QObject(parent), directory_(directory.value_or(paths::runtimeDirectory())) {
    try {
        std::filesystem::create_directories(directory_);
        lock_ = InstanceLock::tryAcquire(directory_ / kLockFileName);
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
    QLocalSocket socket;
    socket.connectToServer(socketPath());
    if (!socket.waitForConnected(timeoutMs)) return false;
    socket.write(QByteArray(kShowCommand) + "\n");
    const bool written = socket.waitForBytesWritten(timeoutMs);
    socket.disconnectFromServer();
    return written;
}

}  // namespace quenby::app
