// Handles each arriving datagram: updates the roster and decides whether the window is to come back.
#pragma once

#include "core/presence/freshness.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QObject>
#include <QString>

#include <functional>

class QTimer;
class RosterModule;
class UdpEndpoint;

class IncomingHandler : public QObject
{
    Q_OBJECT
public:
    // Follows every datagram that the endpoint announces.
    IncomingHandler(UdpEndpoint *endpoint, RosterModule *roster, QObject *parent = nullptr);

    // The state of the "Alert Me " option.
    void setAlertEnabled(bool enabled);
    bool alertEnabled() const { return m_alertEnabled; }

    // Datagrams whose sender the test refuses change nothing and are only counted; none is refused without
    // it.
    void setSenderFilter(std::function<bool(const QHostAddress &)> accept);
    quint64 droppedCount() const { return m_dropped; }

    // While on, a listed name whose hellos repeat and then stop for three of their intervals goes as if it
    // had said goodbye. Off, no clock is read and no timer runs.
    void setExpiryEnabled(bool enabled);
    bool expiryEnabled() const { return m_expiryEnabled; }

    // The whole decision for one datagram's text; the sender is where it came from, when known.
    void handleText(const QString &text, const QHostAddress &sender = QHostAddress());

signals:
    // The main window is to be set to normal and made visible.
    void alertRequested();
    // A hello added this roster key; a farewell took a listed key out.
    void nameArrived(const QString &key);
    void nameLeft(const QString &key);

private:
    void datagramArrived();
    void takeLeave(const QString &key);
    void expire();
    void scheduleExpiry();

    UdpEndpoint *m_endpoint;
    RosterModule *m_roster;
    bool m_alertEnabled = false;
    std::function<bool(const QHostAddress &)> m_accept;
    quint64 m_dropped = 0;
    // The datagram being handled came from the endpoint, whose sender has not been asked for yet.
    bool m_senderUnread = false;
    bool m_expiryEnabled = false;
    Freshness m_freshness;
    QElapsedTimer m_clock;
    QTimer *m_expiry = nullptr;
    qint64 m_expiryDue = Freshness::Never;
};
