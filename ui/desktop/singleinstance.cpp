// One copy per user and desktop session: a lock decides which copy runs, a local socket carries the
// hand-over.
#include "ui/desktop/singleinstance.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {
const QByteArray ShowRequest("show\n");
const QByteArray ShowAnswer("ok\n");
} // namespace

QString SingleInstance::defaultFolder()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    return folder.isEmpty() ? QDir::tempPath() : folder;
}

SingleInstance::SingleInstance(const QString &folder, quint16 port, QObject *parent)
    : QObject(parent), m_folder(folder),
      m_name(port == PresencePort ? QStringLiteral("tavrin") : QStringLiteral("tavrin-%1").arg(port))
{
}

SingleInstance::~SingleInstance()
{
    delete m_server;
    if (m_lockFd >= 0)
        ::close(m_lockFd);
}

QString SingleInstance::socketPath() const
{
    return m_folder + QLatin1Char('/') + m_name + QStringLiteral(".socket");
}

QString SingleInstance::lockPath() const
{
    return m_folder + QLatin1Char('/') + m_name + QStringLiteral(".lock");
}

bool SingleInstance::tryLock()
{
    if (m_lockFd < 0) {
        m_lockFd = ::open(QFile::encodeName(lockPath()).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (m_lockFd < 0) {
            // Without the lock the port still keeps a second copy from running, with a less friendly message.
            qWarning("The lock file %s cannot be opened: %s; starting without the one-copy lock",
                     qPrintable(lockPath()), std::strerror(errno));
            return true;
        }
    }
    // The system drops the lock when the process ends, however it ends.
    return ::flock(m_lockFd, LOCK_EX | LOCK_NB) == 0;
}

SingleInstance::Start SingleInstance::start()
{
    const QDeadlineTimer startUp(StartUpTimeoutMs);
    for (;;) {
        if (tryLock())
            return Start::Running;
        switch (askRunningCopy()) {
        case Answer::Taken:
            return Start::HandedOver;
        case Answer::Silent:
            return Start::NoAnswer;
        case Answer::NotListening:
            // The holder is starting up, or ending: ask again, or take the lock once it is free.
            if (startUp.hasExpired())
                return Start::NoAnswer;
            QThread::msleep(20);
            break;
        }
    }
}

SingleInstance::Answer SingleInstance::askRunningCopy()
{
    QLocalSocket socket;
    socket.connectToServer(socketPath());
    if (!socket.waitForConnected(AnswerTimeoutMs))
        return Answer::NotListening;
    const QDeadlineTimer answer(AnswerTimeoutMs);
    socket.write(ShowRequest);
    if (!socket.waitForBytesWritten(int(answer.remainingTime())))
        return Answer::Silent;
    while (!socket.canReadLine()) {
        if (answer.hasExpired() || !socket.waitForReadyRead(int(answer.remainingTime())))
            return socket.state() == QLocalSocket::ConnectedState ? Answer::Silent : Answer::NotListening;
    }
    return socket.readLine() == ShowAnswer ? Answer::Taken : Answer::Silent;
}

bool SingleInstance::listen(QString *error)
{
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    // This copy holds the lock, so whatever is left at the socket belongs to a copy that has ended.
    QLocalServer::removeServer(socketPath());
    if (!m_server->listen(socketPath())) {
        if (error)
            *error = tr("The socket %1 cannot be made: %2").arg(socketPath(), m_server->errorString());
        return false;
    }
    connect(m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket *client = m_server->nextPendingConnection()) {
            connect(client, &QLocalSocket::disconnected, client, &QObject::deleteLater);
            connect(client, &QLocalSocket::readyRead, this, [this, client] {
                if (!client->canReadLine())
                    return;
                if (client->readLine() == ShowRequest) {
                    client->write(ShowAnswer);
                    client->flush();
                    emit activationRequested();
                }
                client->disconnectFromServer();
            });
        }
    });
    return true;
}
