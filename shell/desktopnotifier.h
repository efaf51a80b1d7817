// Tells the desktop's notification service (org.freedesktop.Notifications) who came and who went.
#pragma once

#include <QDBusConnection>
#include <QObject>

class DesktopNotifier : public QObject
{
    Q_OBJECT
public:
    // Talks to the service on the given bus; the session bus is where desktops run it.
    explicit DesktopNotifier(const QDBusConnection &bus = QDBusConnection::sessionBus(),
                             QObject *parent = nullptr);

    bool isEnabled() const { return m_enabled; }

public slots:
    void setEnabled(bool enabled);
    // Each takes a roster key as it arrived; the leading space of the key is not shown.
    void personArrived(const QString &key);
    void personLeft(const QString &key);

signals:
    // The service refused or was not there; reported once per run, the program works on without it.
    void failed(const QString &reason);

private:
    void notify(const QString &summary);

    QDBusConnection m_bus;
    bool m_enabled = true;
    bool m_failureReported = false;
};
