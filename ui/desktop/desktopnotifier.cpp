// Tells the desktop's notification service (org.freedesktop.Notifications) who came and who went.
#include "ui/desktop/desktopnotifier.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>

DesktopNotifier::DesktopNotifier(QObject *parent) : QObject(parent) {}

DesktopNotifier::DesktopNotifier(const QDBusConnection &bus, QObject *parent) : QObject(parent), m_bus(bus) {}

void DesktopNotifier::setEnabled(bool enabled)
{
    m_enabled = enabled;
}

void DesktopNotifier::personArrived(const QString &key)
{
    notify(tr("%1 is here").arg(key.trimmed()));
}

void DesktopNotifier::personLeft(const QString &key)
{
    notify(tr("%1 has left").arg(key.trimmed()));
}

void DesktopNotifier::notify(const QString &summary)
{
    if (!m_enabled)
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
    QVariantMap hints;
    hints.insert(QStringLiteral("desktop-entry"), QStringLiteral("tavrin"));
    // The summary is shown as plain text by the service; the body, which may be marked up, stays empty.
    call << QStringLiteral("TAVRIN") << uint(0) << QStringLiteral("tavrin") << summary << QString()
         << QStringList() << hints << int(-1);
    // Never wait for the service on the user-interface thread.
    if (!m_bus)
        m_bus = QDBusConnection::sessionBus();
    auto *watcher = new QDBusPendingCallWatcher(m_bus->asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *finished) {
        finished->deleteLater();
        const QDBusPendingReply<uint> reply = *finished;
        if (!reply.isError() || m_failureReported)
            return;
        m_failureReported = true;
        emit failed(tr("Desktop notifications cannot be shown: %1").arg(reply.error().message()));
    });
}
