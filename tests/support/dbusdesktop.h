// For tests on a private session bus: runs dbusdesk, reads what it tells, calls the bus as a panel would.
#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QProcess>
#include <QStringList>

class DBusDesktop
{
public:
    // True when this process runs on a private bus that with-session-bus made: one that can start no service
    // this machine has installed.
    static bool onPrivateBus();

    ~DBusDesktop();

    // Starts dbusdesk (its path in TAVRIN_DBUSDESK) with its arguments and waits until it offers its
    // services.
    bool start(QString *error, const QStringList &arguments = {});
    void stop();

    // Every line dbusdesk has told so far.
    QStringList lines();
    // Waits (running the event loop) until a line starting with prefix is told; returns it or an empty text.
    QString waitForLine(const QString &prefix, int timeoutMs = 5000);
    // How many lines starting with prefix were told.
    int count(const QString &prefix);

    // A method call from a connection of its own, as a panel makes it; the event loop runs while it waits.
    static QDBusMessage call(const QDBusMessage &message, int timeoutMs = 5000);

private:
    QProcess m_process;
    QStringList m_lines;
    QByteArray m_pending;
};
