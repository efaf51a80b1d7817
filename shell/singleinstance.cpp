// One copy per user and desktop session: a later start hands over to the running copy through a local socket.
#include "shell/singleinstance.h"

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>

namespace {
const QByteArray ShowRequest("show\n");
constexpr int HandOverTimeoutMs = 2000;
} // namespace

QString SingleInstance::defaultSocketPath(quint16 port)
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty())
        folder = QDir::tempPath();
    if (port != PresencePort)
        return folder + QStringLiteral("/tavrin-%1.socket").arg(port);
    return folder + QStringLiteral("/tavrin.socket");
}

SingleInstance::SingleInstance(const QString &socketPath, QObject *parent) : QObject(parent), m_socketPath(socketPath)
{
}

bool SingleInstance::handOverToRunningCopy()
{
    QLocalSocket socket;
    socket.connectToServer(m_socketPath);
    if (!socket.waitForConnected(HandOverTimeoutMs))
        return false;
    socket.write(ShowRequest);
    if (!socket.waitForBytesWritten(HandOverTimeoutMs))
        return false;
    // The running copy closes the connection once it has taken the request.
    socket.waitForDisconnected(HandOverTimeoutMs);
    return true;
}

bool SingleInstance::listen(QString *error)
{
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    // Nobody answered on the socket, so whatever is left there belongs to a copy that has ended.
    QLocalServer::removeServer(m_socketPath);
    if (!m_server->listen(m_socketPath)) {
        if (error)
            *error = tr("The socket %1 cannot be made: %2").arg(m_socketPath, m_server->errorString());
        return false;
    }
    connect(m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket *client = m_server->nextPendingConnection()) {
            connect(client, &QLocalSocket::disconnected, client, &QObject::deleteLater);
            connect(client, &QLocalSocket::readyRead, this, [this, client] {
                if (!client->canReadLine())
                    return;
                if (client->readLine() == ShowRequest)
                    emit activationRequested();
                client->disconnectFromServer();
            });
        }
    });
    return true;
}
