// SPDX-License-Identifier: MIT
#include "log/Logging.h"
#include "platform/InstanceChannel.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLoggingCategory>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>

#include <sys/socket.h>
#include <unistd.h>

namespace {

// The one request there is; anything else is dropped.
const QByteArray CallWord = QByteArrayLiteral("orvane:come-forward\n");
// The running copy takes the lock a moment before it listens.
constexpr int ConnectPatienceMs = 3000;
constexpr int ConnectRetryMs = 100;
// A caller that connects and says nothing is not waited for.
constexpr int SilentCallerMs = 2000;

QString socketPath(const QString& settingsFolder) {
    const QByteArray id = QFile::encodeName(settingsFolder) + '\0' + QByteArray::number(::getuid());
    const QByteArray hash =
        QCryptographicHash::hash(id, QCryptographicHash::Sha256).toHex().left(32);
    // The person's own runtime folder (mode 0700): nobody else can reach a socket there.
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty())
        folder = QDir::tempPath();
    return folder + QStringLiteral("/orvane-") + QString::fromLatin1(hash) +
           QStringLiteral(".sock");
}

bool fromThisUser(QLocalSocket* socket) {
    ucred peer{};
    socklen_t size = sizeof peer;
    return ::getsockopt(static_cast<int>(socket->socketDescriptor()), SOL_SOCKET, SO_PEERCRED,
                        &peer, &size) == 0 &&
           peer.uid == ::getuid();
}

class LinuxInstanceChannel final : public InstanceChannel {
public:
    explicit LinuxInstanceChannel(const QString& settingsFolder)
        : m_path(socketPath(settingsFolder)) {}

    bool listen(std::function<void()> onCall) override {
        m_onCall = std::move(onCall);
        m_server.setSocketOptions(QLocalServer::UserAccessOption);
        if (!m_server.listen(m_path)) {
            // Left by a copy that crashed: whoever holds the lock owns the name.
            QLocalServer::removeServer(m_path);
            if (!m_server.listen(m_path)) {
                qCWarning(lcInstance, "a second start cannot call this window forward: %s",
                          qUtf8Printable(m_server.errorString()));
                return false;
            }
        }
        QObject::connect(&m_server, &QLocalServer::newConnection, &m_server, [this] {
            while (QLocalSocket* socket = m_server.nextPendingConnection())
                serve(socket);
        });
        return true;
    }

    bool callForward(std::int64_t) override {
        QLocalSocket socket;
        const QDeadlineTimer patience(ConnectPatienceMs);
        for (;;) {
            socket.connectToServer(m_path);
            if (socket.waitForConnected(ConnectPatienceMs))
                break;
            if (patience.hasExpired()) {
                qCWarning(lcInstance, "cannot reach the running copy: %s",
                          qUtf8Printable(socket.errorString()));
                return false;
            }
            QThread::msleep(ConnectRetryMs);
        }
        socket.write(CallWord);
        const bool sent = socket.waitForBytesWritten(ConnectPatienceMs);
        socket.disconnectFromServer();
        return sent;
    }

private:
    void serve(QLocalSocket* socket) {
        QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (!fromThisUser(socket)) {
            socket->abort();
            return;
        }
        socket->setReadBufferSize(CallWord.size());
        QTimer::singleShot(SilentCallerMs, socket, [socket] { socket->abort(); });
        const auto read = [this, socket] {
            if (socket->bytesAvailable() < CallWord.size())
                return;
            const bool called = socket->read(CallWord.size()) == CallWord;
            socket->abort();
            if (called && m_onCall)
                m_onCall();
        };
        QObject::connect(socket, &QLocalSocket::readyRead, socket, read);
        read();
    }

    QString m_path;
    QLocalServer m_server;
    std::function<void()> m_onCall;
};

} // namespace

std::unique_ptr<InstanceChannel> createInstanceChannel(const QString& settingsFolder) {
    return std::make_unique<LinuxInstanceChannel>(settingsFolder);
}
