// Handles each arriving datagram: updates the roster and decides whether the window is to come back.
#pragma once

#include "core/presence/freshness.h"

#include <QHostAddress>
#include <QObject>
#include <QSet>
#include <QString>

#include <functional>

class Clock;
class ClockTimer;
class RosterModule;
class UdpEndpoint;

class IncomingHandler : public QObject
{
    Q_OBJECT
public:
    // A copy that answers hellos does so within this time.
    static constexpr qint64 AnswerWithinMs = 5000;

    // Follows every datagram that the endpoint announces. Time is read from the clock (the system's without
    // one), which must outlive the handler.
    IncomingHandler(UdpEndpoint *endpoint, RosterModule *roster, Clock *clock = nullptr,
                    QObject *parent = nullptr);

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

    // This copy said hello to all its contacts just now: hellos that come back soon are answers.
    void ownHelloSent();
    // This copy slept and heard nothing meanwhile. While expiry is on, a listed name whose hellos repeat must
    // be heard again within half as much again as its interval, and, when this copy has just said hello
    // again, a name whose copy answered its hellos before must answer within AnswerWithinMs; otherwise it
    // goes as if it had said goodbye. Any other name stays.
    void recheckAfterSleep(bool helloSent);

    // What a hello for the listed key from the sender, saying it repeats every intervalMs, would do: -1 when
    // it would change something beyond when the name expires (it is not listed from there, it would be an
    // answer, it would lift a deadline or change the interval), 0 when nothing at all, otherwise the
    // interval whose three silent ones end the name and which the hello would push.
    qint64 helloEffect(QStringView key, const QHostAddress &sender, qint64 intervalMs) const;

    // The whole decision for one datagram's text; the sender is where it came from, when known.
    void handleText(const QString &text, const QHostAddress &sender = QHostAddress());
    // The same for a hello whose sender said, in a signed companion, that it repeats every intervalMs (0:
    // never): while expiry is on, that interval decides when the name goes.
    void handleTextWithInterval(const QString &text, const QHostAddress &sender, qint64 intervalMs);

    // Each datagram that passes the sender filter goes to the gate first, with its bytes and its sender when
    // already read: when the gate takes it (true), it is handled later through handleText, or never.
    using Gate = std::function<bool(const QByteArray &payload, const QHostAddress &sender)>;
    void setGate(Gate gate);

signals:
    // The main window is to be set to normal and made visible.
    void alertRequested();
    // A hello added this roster key; a farewell took a listed key out.
    void nameArrived(const QString &key);
    void nameLeft(const QString &key);

private:
    void datagramArrived();
    void takeLeave(QStringView key);
    void expire();
    void scheduleExpiry();

    UdpEndpoint *m_endpoint;
    RosterModule *m_roster;
    bool m_alertEnabled = false;
    std::function<bool(const QHostAddress &)> m_accept;
    Gate m_gate;
    // The interval the hello being handled came with, or -1.
    qint64 m_knownIntervalMs = -1;
    quint64 m_dropped = 0;
    // The datagram being handled came from the endpoint, whose sender has not been asked for yet.
    bool m_senderUnread = false;
    bool m_expiryEnabled = false;
    Freshness m_freshness;
    Clock *m_clock;
    ClockTimer *m_expiry = nullptr;
    qint64 m_expiryDue = Freshness::Never;
    qint64 m_ownHelloAt = -1;
    // Listed names whose copies answered this copy's hellos.
    QSet<QString> m_answerers;
};
