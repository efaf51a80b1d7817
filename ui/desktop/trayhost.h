// Whether the session has a notification area to hold an icon, followed by the desktop's events alone.
#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>

#include <cstdint>

class QDBusServiceWatcher;
class StatusNotifierWatcher;

class TrayHost : public QObject, public QAbstractNativeEventFilter
{
    Q_OBJECT

public:
    // Looks once at what is there now, then learns of every change by events: nothing is asked again while
    // nothing changes.
    explicit TrayHost(QObject *parent = nullptr);
    ~TrayHost() override;

    // A client owns the X11 tray's manager selection of the default screen (only on X11).
    bool hasX11Tray() const { return m_x11Owner != 0; }
    // A StatusNotifierWatcher on the session bus reports a host that shows icons.
    bool hasDBusHost() const { return m_dbusHost; }

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;

signals:
    // Either of the two changed.
    void changed();

private:
    void watchX11();
    void followX11Owner();
    void watchDBus();
    void askDBusWatcher();
    void setDBusHost(bool present);

    // The X11 connection's atoms and the tray's owner window; all 0 off X11.
    uint32_t m_selection = 0;
    uint32_t m_manager = 0;
    uint32_t m_x11Owner = 0;
    bool m_dbusHost = false;
    QDBusServiceWatcher *m_dbusWatcher = nullptr;
    StatusNotifierWatcher *m_watcherProxy = nullptr;
};
