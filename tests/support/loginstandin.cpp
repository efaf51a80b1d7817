// A login manager and a screen saver for tests, on private buses: the signals a desktop sends on sleep, wake,
// lock and unlock, sent when told, and sleep held back by delay locks as the real login manager does it.

// Serves org.freedesktop.login1 on the system bus (DBUS_SYSTEM_BUS_ADDRESS) and org.freedesktop.ScreenSaver
// on the session bus. Takes one command a line on standard input:
//   sleep | wake | lock | unlock | saver on | saver off
// and tells on standard output, one line each:
//   ready | session | inhibit <who> <what> <mode> | slept <locks let go> <UDP datagrams sent in this network>
//   | woke | done <command>
// "slept" comes once every delay lock is let go (or after 5 seconds, as logind's longest delay), with the UDP
// counter read at that moment: what was sent before the locks went is in it.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QDBusUnixFileDescriptor>
#include <QFile>
#include <QObject>
#include <QSocketNotifier>
#include <QTextStream>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {
void tell(const QString &line)
{
    QTextStream(stdout) << line << Qt::endl;
}

// The namespace's count of UDP datagrams sent, as the kernel keeps it.
QString udpSent()
{
    QFile snmp(QStringLiteral("/proc/net/snmp"));
    if (!snmp.open(QIODevice::ReadOnly))
        return QStringLiteral("?");
    // Files under /proc tell no size, so they are read to the end in one go.
    const QStringList lines = QString::fromLatin1(snmp.readAll()).split(QLatin1Char('\n'));
    QStringList names;
    for (const QString &line : lines) {
        const QStringList fields = line.simplified().split(QLatin1Char(' '));
        if (fields.value(0) != QLatin1String("Udp:"))
            continue;
        if (names.isEmpty()) {
            names = fields;
            continue;
        }
        return fields.value(int(names.indexOf(QStringLiteral("OutDatagrams"))));
    }
    return QStringLiteral("?");
}
} // namespace

class Manager : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")
public:
    using QObject::QObject;

    // Waits until every delay lock is let go, or 5 seconds; returns how many went.
    int waitForDelayLocks()
    {
        int released = 0;
        for (int remaining = 5000; !m_delayLocks.empty() && remaining > 0; remaining -= 10) {
            std::vector<pollfd> fds;
            for (const int fd : m_delayLocks)
                fds.push_back({fd, POLLIN, 0});
            ::poll(fds.data(), fds.size(), 10);
            for (const pollfd &p : fds) {
                if (p.revents & (POLLHUP | POLLERR)) {
                    ::close(p.fd);
                    m_delayLocks.erase(std::find(m_delayLocks.begin(), m_delayLocks.end(), p.fd));
                    ++released;
                }
            }
        }
        return released;
    }

public slots:
    QDBusUnixFileDescriptor Inhibit(const QString &what, const QString &who, const QString &,
                                    const QString &mode)
    {
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0)
            return {};
        m_delayLocks.push_back(ends[0]);
        QDBusUnixFileDescriptor lock(ends[1]);
        ::close(ends[1]);
        tell(QStringLiteral("inhibit %1 %2 %3").arg(who, what, mode));
        return lock;
    }
    QDBusObjectPath GetSessionByPID(uint)
    {
        tell(QStringLiteral("session"));
        return QDBusObjectPath(QStringLiteral("/org/freedesktop/login1/session/c1"));
    }
    QDBusObjectPath GetSession(const QString &) { return GetSessionByPID(0); }

signals:
    void PrepareForSleep(bool start);

private:
    std::vector<int> m_delayLocks;
};

class Session : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Session")
public:
    using QObject::QObject;
signals:
    void Lock();
    void Unlock();
};

class ScreenSaver : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")
public:
    using QObject::QObject;
signals:
    void ActiveChanged(bool active);
};

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QDBusConnection system = QDBusConnection::systemBus();
    QDBusConnection session = QDBusConnection::sessionBus();
    if (!system.isConnected() || !session.isConnected()) {
        std::fputs("loginstandin: needs a system bus and a session bus\n", stderr);
        return 1;
    }
    Manager manager;
    Session loginSession;
    ScreenSaver saver;
    const auto all = QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals;
    if (!system.registerObject(QStringLiteral("/org/freedesktop/login1"), &manager, all) ||
        !system.registerObject(QStringLiteral("/org/freedesktop/login1/session/c1"), &loginSession, all) ||
        !system.registerService(QStringLiteral("org.freedesktop.login1")) ||
        !session.registerObject(QStringLiteral("/org/freedesktop/ScreenSaver"), &saver, all) ||
        !session.registerService(QStringLiteral("org.freedesktop.ScreenSaver"))) {
        std::fputs("loginstandin: cannot take the names on the buses\n", stderr);
        return 1;
    }

    QTextStream in(stdin);
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        const QString command = in.readLine();
        if (command.isNull()) {
            app.quit();
            return;
        }
        if (command == QLatin1String("sleep")) {
            emit manager.PrepareForSleep(true);
            const int released = manager.waitForDelayLocks();
            tell(QStringLiteral("slept %1 %2").arg(released).arg(udpSent()));
            return;
        }
        if (command == QLatin1String("wake")) {
            emit manager.PrepareForSleep(false);
            tell(QStringLiteral("woke"));
            return;
        }
        if (command == QLatin1String("lock"))
            emit loginSession.Lock();
        else if (command == QLatin1String("unlock"))
            emit loginSession.Unlock();
        else if (command == QLatin1String("saver on"))
            emit saver.ActiveChanged(true);
        else if (command == QLatin1String("saver off"))
            emit saver.ActiveChanged(false);
        tell(QStringLiteral("done ") + command);
    });
    tell(QStringLiteral("ready"));
    return app.exec();
}

#include "loginstandin.moc"
