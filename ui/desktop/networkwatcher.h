// Tells when the computer's network comes back after it was down, from the kernel's own address and link
// events: no polling, and nothing at all while nothing changes.
#pragma once

#include <QObject>

class QSocketNotifier;
class QTimer;

class NetworkWatcher : public QObject
{
    Q_OBJECT
public:
    // The network is taken as up while some interface other than loopback is up and has an address.
    static bool isUp();

    explicit NetworkWatcher(QObject *parent = nullptr);
    ~NetworkWatcher() override;

    bool isActive() const { return m_fd >= 0; }

signals:
    // The network is up again after being down; a burst of events settles first.
    void back();

private:
    void readEvents();
    void settle();

    int m_fd = -1;
    QSocketNotifier *m_notifier = nullptr;
    QTimer *m_settle = nullptr;
    bool m_up = false;
};
