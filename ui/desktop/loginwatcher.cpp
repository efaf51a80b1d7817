// Follows the login manager on the system bus: the computer going to sleep and waking, and the session being
// locked and unlocked. Before sleep it holds a delay lock, let go only once the sleep has been told.
#include "ui/desktop/loginwatcher.h"

#include "ui/common/shelllog.h"

#include <QDBusAbstractInterface>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusUnixFileDescriptor>

#include <fcntl.h>
#include <unistd.h>

namespace {
const QString LoginService = QStringLiteral("org.freedesktop.login1");
} // namespace

// Proxy for the login manager object; declaring PrepareForSleep as a signal lets Qt's D-Bus layer
// subscribe to the bus signal of the same name once something connects to it.
class LoginManagerInterface : public QDBusAbstractInterface
{
    Q_OBJECT
public:
    LoginManagerInterface(const QDBusConnection &bus, QObject *parent)
        : QDBusAbstractInterface(LoginService, QStringLiteral("/org/freedesktop/login1"),
                                 "org.freedesktop.login1.Manager", bus, parent)
    {
    }
signals:
    // Sent with true before sleep and with false after waking.
    void PrepareForSleep(bool start);
};

// Proxy for one session object, whose path comes from the manager's reply in the constructor.
class LoginSessionInterface : public QDBusAbstractInterface
{
    Q_OBJECT
public:
    LoginSessionInterface(const QString &path, const QDBusConnection &bus, QObject *parent)
        : QDBusAbstractInterface(LoginService, path, "org.freedesktop.login1.Session", bus, parent)
    {
    }
signals:
    void Lock();
    void Unlock();
};

LoginWatcher::LoginWatcher(QObject *parent) : LoginWatcher(QDBusConnection::systemBus(), parent) {}

LoginWatcher::LoginWatcher(const QDBusConnection &bus, QObject *parent) : QObject(parent), m_bus(bus)
{
    // No proxy is made here, so m_manager stays null and takeSleepLock never asks for a lock.
    if (!m_bus.isConnected()) {
        unavailable(QStringLiteral("there is no system bus (%1)").arg(m_bus.lastError().message()));
        return;
    }
    m_manager = new LoginManagerInterface(m_bus, this);
    connect(m_manager, &LoginManagerInterface::PrepareForSleep, this, &LoginWatcher::prepareForSleep);

    // The session by its id where the login manager gave one, else the session this process runs in.
    const QString id = qEnvironmentVariable("XDG_SESSION_ID");
    // Asked asynchronously so that construction never waits on the login manager; the answer
    // arrives later through the watcher.
    const QDBusPendingCall call =
        id.isEmpty() ? m_manager->asyncCall(QStringLiteral("GetSessionByPID"), uint(::getpid()))
                     : m_manager->asyncCall(QStringLiteral("GetSession"), id);
    auto *watcher = new QDBusPendingCallWatcher(call, this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *finished) {
        const QDBusPendingReply<QDBusObjectPath> reply = *finished;
        finished->deleteLater();
        if (reply.isError()) {
            // ServiceUnknown means no login manager on the bus, which is reported once; any other
            // error only leaves the lock and unlock of the session unfollowed.
            if (reply.error().type() == QDBusError::ServiceUnknown)
                unavailable(reply.error().message());
            else
                qCDebug(lcShell) << "no login session to follow:" << reply.error().message();
            return;
        }
        followSession(reply.value().path());
    });
}

LoginWatcher::~LoginWatcher()
{
    releaseSleepLock();
}

void LoginWatcher::setHoldsSleepLock(bool on)
{
    // Remembered so that waking can take the lock again, and so that an Inhibit answer arriving
    // after it was switched off is thrown away.
    m_wantsLock = on;
    // During sleep the lock is not asked for; waking takes it for the next sleep.
    if (on && !m_sleeping)
        takeSleepLock();
    else if (!on)
        releaseSleepLock();
}

void LoginWatcher::prepareForSleep(bool start)
{
    // A repeated announcement with the same value is dropped, which keeps aboutToSleep to once per
    // sleep.
    if (start == m_sleeping)
        return;
    m_sleeping = start;
    if (start) {
        qCDebug(lcShell) << "the computer goes to sleep";
        // Handlers on direct connections run before emit returns, so the lock below is let go only
        // after them.
        emit aboutToSleep();
        // Everything told, the sleep may go on.
        releaseSleepLock();
    } else {
        qCDebug(lcShell) << "the computer woke up";
        // The lock was given up before sleeping, so it is asked for again for the next one.
        if (m_wantsLock)
            takeSleepLock();
        emit wokeUp();
    }
}

void LoginWatcher::takeSleepLock()
{
    // With no manager, a lock already held or an answer still pending nothing is asked, so there
    // is at most one request and one held descriptor.
    if (!m_manager || m_lockFd >= 0 || m_asking)
        return;
    m_asking = true;
    const QDBusPendingCall call =
        m_manager->asyncCall(QStringLiteral("Inhibit"), QStringLiteral("sleep"), QStringLiteral("TAVRIN"),
                             tr("Saying goodbye to your contacts"), QStringLiteral("delay"));
    auto *watcher = new QDBusPendingCallWatcher(call, this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *finished) {
        // Cleared before anything else, so a later call can ask again even when this answer was an
        // error.
        m_asking = false;
        const QDBusPendingReply<QDBusUnixFileDescriptor> reply = *finished;
        finished->deleteLater();
        if (reply.isError()) {
            if (reply.error().type() == QDBusError::ServiceUnknown)
                unavailable(reply.error().message());
            else
                qCWarning(lcShell).noquote()
                    << tr("Sleep cannot be delayed for the goodbye: %1").arg(reply.error().message());
            return;
        }
        // A copy of its own, so that the lock goes exactly when it is closed here.
        const int fd =
            reply.value().isValid() ? ::fcntl(reply.value().fileDescriptor(), F_DUPFD_CLOEXEC, 0) : -1;
        if (fd < 0)
            return;
        // Things may have changed while waiting: switched off, gone to sleep, or a lock already
        // held; closing the new copy at once frees that lock.
        if (!m_wantsLock || m_sleeping || m_lockFd >= 0) {
            ::close(fd);
            return;
        }
        m_lockFd = fd;
        qCDebug(lcShell) << "holding a delay lock on sleep";
    });
}

void LoginWatcher::releaseSleepLock()
{
    if (m_lockFd < 0)
        return;
    ::close(m_lockFd);
    // -1 marks no lock, which holdsSleepLock reads.
    m_lockFd = -1;
}

void LoginWatcher::followSession(const QString &path)
{
    // Any earlier proxy goes first, so lock and unlock are followed for one session only; deleting
    // null does nothing.
    delete m_session;
    m_session = new LoginSessionInterface(path, m_bus, this);
    connect(m_session, &LoginSessionInterface::Lock, this, &LoginWatcher::sessionLocked);
    connect(m_session, &LoginSessionInterface::Unlock, this, &LoginWatcher::sessionUnlocked);
    qCDebug(lcShell) << "following the login session" << path;
}

void LoginWatcher::unavailable(const QString &reason)
{
    // Only the first reason reaches the log.
    if (m_toldUnavailable)
        return;
    m_toldUnavailable = true;
    qCDebug(lcShell).noquote() << "sleep and the session lock are not followed:" << reason;
}

#include "loginwatcher.moc"
