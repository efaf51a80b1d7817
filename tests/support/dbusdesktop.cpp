// For tests on a private session bus: runs dbusdesk, reads what it tells, calls the bus as a panel would.
#include "dbusdesktop.h"

#include <QDBusPendingCall>
#include <QDeadlineTimer>
#include <QTest>

bool DBusDesktop::onPrivateBus()
{
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS") || qEnvironmentVariableIsEmpty("TAVRIN_DBUSDESK") ||
        !QDBusConnection::sessionBus().isConnected())
        return false;
    // The call goes to the bus daemon itself. If it fails, the arguments are empty, so names is
    // empty and the check below returns false.
    const QDBusMessage activatable = QDBusConnection::sessionBus().call(QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("ListActivatableNames")));
    const QStringList names = activatable.arguments().value(0).toStringList();
    // Only a list holding exactly the bus daemon's own name passes. Any other activatable name
    // means the bus could start services on demand, so those names are warned about and false is
    // returned.
    if (names != QStringList{QStringLiteral("org.freedesktop.DBus")}) {
        qWarning("the session bus can start services: %s", qPrintable(names.join(QLatin1Char(' '))));
        return false;
    }
    return true;
}

DBusDesktop::~DBusDesktop()
{
    stop();
}

bool DBusDesktop::start(QString *error, const QStringList &arguments)
{
    // dbusdesk's standard error is forwarded to the test's own, while standard output stays piped
    // for lines() to read.
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(qEnvironmentVariable("TAVRIN_DBUSDESK"), arguments);
    if (!m_process.waitForStarted(5000)) {
        *error = QStringLiteral("dbusdesk does not start: ") + m_process.errorString();
        return false;
    }
    // dbusdesk tells "ready" only after both objects and both services are registered, so an empty
    // result means it exited or failed within waitForLine's default 5000 ms.
    if (waitForLine(QStringLiteral("ready")).isEmpty()) {
        *error = QStringLiteral("dbusdesk did not offer its services");
        return false;
    }
    return true;
}

void DBusDesktop::stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.terminate();
    // The process gets 3 seconds to end after terminate(), then it is killed, and the wait after
    // kill() has no timeout of its own.
    if (!m_process.waitForFinished(3000)) {
        m_process.kill();
        m_process.waitForFinished();
    }
}

QStringList DBusDesktop::lines()
{
    // Output can end partway through a line. Bytes after the last LF stay in m_pending until the
    // rest arrives: "ready\nite" adds "ready" and keeps "ite".
    m_pending += m_process.readAllStandardOutput();
    int end;
    // m_lines is never cleared, so waitForLine also finds lines told before it began, and count
    // covers everything since start.
    while ((end = int(m_pending.indexOf('\n'))) >= 0) {
        m_lines.append(QString::fromUtf8(m_pending.left(end)));
        m_pending.remove(0, end + 1);
    }
    return m_lines;
}

QString DBusDesktop::waitForLine(const QString &prefix, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    do {
        for (const QString &line : lines()) {
            if (line.startsWith(prefix))
                return line;
        }
        // qWait runs the event loop between scans, so timers, bus traffic and queued signals of
        // the test proceed while it waits.
        QTest::qWait(20);
    } while (!deadline.hasExpired());
    return QString();
}

int DBusDesktop::count(const QString &prefix)
{
    int found = 0;
    for (const QString &line : lines())
        found += line.startsWith(prefix) ? 1 : 0;
    return found;
}

QDBusMessage DBusDesktop::call(const QDBusMessage &message, int timeoutMs)
{
    // A connection apart from the one the program under test uses, so that its calls are real bus traffic.
    QDBusConnection panel =
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("panel"));
    QDBusPendingCall pending = panel.asyncCall(message, timeoutMs);
    // The deadline runs one second past the call's own D-Bus timeout, so the pending call normally
    // ends with its own reply or timeout error before this loop gives up.
    const QDeadlineTimer deadline(timeoutMs + 1000);
    while (!pending.isFinished() && !deadline.hasExpired())
        QTest::qWait(10);
    return pending.reply();
}
