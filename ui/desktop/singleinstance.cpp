// One copy per user and desktop session: a lock decides which copy runs, a local socket carries the
// hand-over.
#include "ui/desktop/singleinstance.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
const QByteArray ShowRequest("show\n");
const QByteArray ShowAnswer("ok\n");

// Only this user may write in the folder: it is a folder of this user's own, with no access for others.
// A link is followed only for the session's folder, which the system made; one in the temporary folder
// may have been put there by anyone.
bool isPrivateFolder(const QString &folder, bool followLink, QString *reason)
{
    struct stat info;
    const QByteArray name = QFile::encodeName(folder);
    if ((followLink ? ::stat(name.constData(), &info) : ::lstat(name.constData(), &info)) != 0) {
        *reason = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    if (!S_ISDIR(info.st_mode))
        *reason = QStringLiteral("it is not a folder");
    else if (info.st_uid != ::getuid())
        *reason = QStringLiteral("it belongs to another user");
    else if ((info.st_mode & 077) != 0)
        *reason = QStringLiteral("other users have access to it (mode %1)")
                      .arg(info.st_mode & 0777, 3, 8, QLatin1Char('0'));
    else
        return true;
    return false;
}

// The user id of the process at the other end of a local socket, or -1 when it cannot be told.
qint64 peerUser(const QLocalSocket &socket)
{
    ucred credentials{};
    socklen_t size = sizeof credentials;
    if (::getsockopt(int(socket.socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0)
        return -1;
    return credentials.uid;
}
} // namespace

QString SingleInstance::defaultFolder(QString *error)
{
    QString reason;
    const QString session = QFile::decodeName(qgetenv("XDG_RUNTIME_DIR"));
    if (QDir::isAbsolutePath(session) && isPrivateFolder(session, true, &reason))
        return QDir::cleanPath(session);
    if (!session.isEmpty())
        qWarning("The session folder %s is not used for the one-copy guard: %s", qPrintable(session),
                 qPrintable(reason.isEmpty() ? QStringLiteral("it is not an absolute path") : reason));

    // Named after the user id, so that each user has one of their own in the shared temporary folder.
    const QString own = QDir::tempPath() + QStringLiteral("/tavrin-%1").arg(::getuid());
    if (::mkdir(QFile::encodeName(own).constData(), S_IRWXU) != 0 && errno != EEXIST)
        reason = QString::fromLocal8Bit(std::strerror(errno));
    else if (isPrivateFolder(own, false, &reason))
        return own;
    if (error)
        *error =
            QStringLiteral("The folder %1 cannot be trusted for the one-copy guard: %2; starting without it")
                .arg(own, reason);
    return QString();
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
    // Without a folder of its own the port still keeps a second copy from running.
    if (m_folder.isEmpty())
        return true;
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
    // Only a copy of this user's own may send this one away.
    if (const qint64 peer = peerUser(socket); peer != qint64(::getuid())) {
        qWarning("The socket %s is held by user id %lld, not by this user; its answer is not trusted",
                 qPrintable(socketPath()), peer);
        return Answer::Silent;
    }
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
    if (m_folder.isEmpty()) {
        if (error)
            *error =
                QStringLiteral("There is no folder of this user's own for the socket of the one-copy guard");
        return false;
    }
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
                if (!client->canReadLine()) {
                    // A request is one short line: whatever grows past that is not one.
                    if (client->bytesAvailable() > MaxRequestBytes)
                        client->abort();
                    return;
                }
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
