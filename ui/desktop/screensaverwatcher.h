// Follows the desktop's screen saver on the session bus: its lock coming on and going off.
#pragma once

#include <QDBusConnection>
#include <QList>
#include <QObject>

class QDBusAbstractInterface;

class ScreenSaverWatcher : public QObject
{
    Q_OBJECT
public:
    // On the session bus; without one it reports nothing.
    explicit ScreenSaverWatcher(QObject *parent = nullptr);
    ScreenSaverWatcher(const QDBusConnection &bus, QObject *parent = nullptr);

signals:
    // Once per change, whichever of the desktop's services tells it and however often.
    void locked();
    void unlocked();

private:
    void activeChanged(bool active);

    bool m_active = false;
};
