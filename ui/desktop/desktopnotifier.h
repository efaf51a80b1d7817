// Tells the desktop's notification service (org.freedesktop.Notifications) who came and who went.
#pragma once

#include <QDBusConnection>
#include <QObject>

#include <optional>

class DesktopNotifier : public QObject
{
    Q_OBJECT
public:
    // Talks to the service on the session bus, where desktops run it. The bus is reached at the first notice,
    // so that a start never waits for it.
    explicit DesktopNotifier(QObject *parent = nullptr);
    explicit DesktopNotifier(const QDBusConnection &bus, QObject *parent = nullptr);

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

    std::optional<QDBusConnection> m_bus;
    bool m_enabled = true;
    bool m_failureReported = false;
};
