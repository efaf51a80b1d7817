// Follows the login manager on the system bus: the computer going to sleep and waking, and the session being
// locked and unlocked. Before sleep it holds a delay lock, let go only once the sleep has been told.
#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>

class LoginManagerInterface;
class LoginSessionInterface;

class LoginWatcher : public QObject
{
    Q_OBJECT
public:
    // On the system bus; without it, or without a login manager on it, it says so once in the log and
    // reports nothing.
    explicit LoginWatcher(QObject *parent = nullptr);
    LoginWatcher(const QDBusConnection &bus, QObject *parent = nullptr);
    ~LoginWatcher() override;

    // While on, sleep waits (a few seconds at most, as the login manager allows) until aboutToSleep() has
    // been handled.
    void setHoldsSleepLock(bool on);
    bool holdsSleepLock() const { return m_lockFd >= 0; }

signals:
    // Once per sleep, however often it is announced; the sleep proceeds when the handlers have returned.
    void aboutToSleep();
    void wokeUp();
    void sessionLocked();
    void sessionUnlocked();

private:
    void prepareForSleep(bool start);
    void takeSleepLock();
    void releaseSleepLock();
    void followSession(const QString &path);
    void unavailable(const QString &reason);

    QDBusConnection m_bus;
    LoginManagerInterface *m_manager = nullptr;
    LoginSessionInterface *m_session = nullptr;
    bool m_wantsLock = false;
    bool m_asking = false;
    bool m_sleeping = false;
    bool m_toldUnavailable = false;
    int m_lockFd = -1;
};
