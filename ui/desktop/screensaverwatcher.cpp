// Follows the desktop's screen saver on the session bus: its lock coming on and going off.
#include "ui/desktop/screensaverwatcher.h"

#include "ui/common/shelllog.h"

#include <QDBusAbstractInterface>

// Proxy for one screen saver object; ActiveChanged is subscribed on the bus by its name once
// connected.
class ScreenSaverInterface : public QDBusAbstractInterface
{
    Q_OBJECT
public:
    ScreenSaverInterface(const QString &service, const QString &path, const char *interface,
                         const QDBusConnection &bus, QObject *parent)
        : QDBusAbstractInterface(service, path, interface, bus, parent)
    {
    }
signals:
    void ActiveChanged(bool active);
};

ScreenSaverWatcher::ScreenSaverWatcher(QObject *parent)
    : ScreenSaverWatcher(QDBusConnection::sessionBus(), parent)
{
}

ScreenSaverWatcher::ScreenSaverWatcher(const QDBusConnection &bus, QObject *parent) : QObject(parent)
{
    // No proxies are made, so locked and unlocked are never emitted.
    if (!bus.isConnected()) {
        qCDebug(lcShell) << "no session bus: the screen lock is not followed";
        return;
    }
    // The common name, and GNOME's own, which its shell uses instead.
    struct Source
    {
        const char *service;
        const char *path;
    };
    // All three are connected without checking which exist; whichever emits reaches activeChanged.
    for (const Source &source : {Source{"org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver"},
                                 Source{"org.freedesktop.ScreenSaver", "/ScreenSaver"},
                                 Source{"org.gnome.ScreenSaver", "/org/gnome/ScreenSaver"}}) {
        // The service name doubles as the interface name.
        auto *saver = new ScreenSaverInterface(QLatin1String(source.service), QLatin1String(source.path),
                                               source.service, bus, this);
        connect(saver, &ScreenSaverInterface::ActiveChanged, this, &ScreenSaverWatcher::activeChanged);
    }
}

void ScreenSaverWatcher::activeChanged(bool active)
{
    // The same state reported twice, as by two sources at once, emits nothing more.
    if (active == m_active)
        return;
    m_active = active;
    qCDebug(lcShell) << (active ? "the screen is locked" : "the screen is unlocked");
    if (active)
        emit locked();
    else
        emit unlocked();
}

#include "screensaverwatcher.moc"
