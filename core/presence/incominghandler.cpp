// Handles each arriving datagram: updates the roster and decides whether the window is to come back.
#include "core/presence/incominghandler.h"

#include "core/clock/clock.h"
#include "core/net/presencemessage.h"
#include "core/net/udpendpoint.h"
#include "core/presence/presencelog.h"
#include "core/presence/rostermodule.h"

#include <algorithm>

// Without a clock, the system clock is used. Each datagram the endpoint reports goes to
// datagramArrived().
IncomingHandler::IncomingHandler(UdpEndpoint *endpoint, RosterModule *roster, Clock *clock, QObject *parent)
    : QObject(parent), m_endpoint(endpoint), m_roster(roster), m_clock(clock ? clock : Clock::system())
{
    connect(endpoint, &UdpEndpoint::dataArrived, this, &IncomingHandler::datagramArrived);
}

void IncomingHandler::setAlertEnabled(bool enabled)
{
    m_alertEnabled = enabled;
}

// An empty function means no sender is checked, and every datagram is taken.
void IncomingHandler::setSenderFilter(std::function<bool(const QHostAddress &)> accept)
{
    m_accept = std::move(accept);
}

// Switching either way drops all timing, so no deadline crosses the change. The timer is made on
// the first enable and kept; disabling only stops it.
void IncomingHandler::setExpiryEnabled(bool enabled)
{
    if (enabled == m_expiryEnabled)
        return;
    m_expiryEnabled = enabled;
    m_freshness.clear();
    m_answerers.clear();
    if (enabled) {
        if (!m_expiry) {
            m_expiry = m_clock->createTimer(this, Clock::Precision::VeryCoarse);
            connect(m_expiry, &ClockTimer::timeout, this, &IncomingHandler::expire);
        }
    } else if (m_expiry) {
        m_expiry->stop();
        m_expiryDue = Freshness::Never;
    }
}

void IncomingHandler::datagramArrived()
{
    // The sender is only looked at when someone asks: without a filter a datagram costs what it always did.
    QHostAddress sender;
    if (m_accept) {
        sender = m_endpoint->senderAddress();
        if (!m_accept(sender)) {
            ++m_dropped;
            qCDebug(lcPresence).noquote()
                << "dropped a datagram from" << sender.toString() << "(no contact has that address);"
                << m_dropped << "dropped so far";
            return;
        }
    }
    // The gate sees the raw payload and the sender, which is null unless the filter read it. When
    // it returns true, it has taken the datagram and no text is handled.
    if (m_gate && m_gate(m_endpoint->readPayload(), sender))
        return;
    // While set, handleText fetches the sender from the endpoint only when needed. This is valid
    // only while this datagram is current, so it is cleared right after.
    m_senderUnread = sender.isNull();
    handleText(m_endpoint->readText(), sender);
    m_senderUnread = false;
}

void IncomingHandler::setGate(Gate gate)
{
    m_gate = std::move(gate);
}

void IncomingHandler::handleTextWithInterval(const QString &text, const QHostAddress &sender,
                                             qint64 intervalMs)
{
    // The interval holds for this one call only, so the hello branch uses heardEvery; -1 brings
    // back guessing from gaps.
    m_knownIntervalMs = intervalMs;
    handleText(text, sender);
    m_knownIntervalMs = -1;
}

void IncomingHandler::handleText(const QString &text, const QHostAddress &sender)
{
    m_roster->setIncomingText(text);
    const PresenceMessage::Parts parts = PresenceMessage::split(text);
    // The sender is read for the log only while the log is on.
    const auto from = [&]() -> QString {
        const QHostAddress address = !sender.isNull() ? sender
                                     : m_senderUnread ? m_endpoint->senderAddress()
                                                      : QHostAddress();
        return address.isNull() ? QString() : QStringLiteral(" from ") + address.toString();
    };
    switch (PresenceMessage::recognise(parts.marker)) {
    case PresenceMessage::Kind::Farewell: {
        qCDebug(lcPresence).noquote()
            << QStringLiteral("received a farewell") + from() + QLatin1Char(':') << loggedText(text);
        takeLeave(parts.key);
        break;
    }
    case PresenceMessage::Kind::Hello: {
        // The sender of a datagram is read only for a name that came with it.
        QString added;
        // The roster gets the sender as a function, so the address is fetched only when it needs
        // one.
        const AddResult result = m_roster->addName(
            parts.key,
            [this, &sender] { return m_senderUnread ? m_endpoint->senderAddress() : sender; }, &added);
        qCDebug(lcPresence).noquote()
            << QStringLiteral("received a hello") + from() + QLatin1Char(':') << loggedText(text) << "-"
            << (result == AddResult::Added    ? "added"
                : result == AddResult::Listed ? "already listed"
                                              : "not listed: the roster is full");
        if (m_expiryEnabled && result != AddResult::Full && !parts.key.isEmpty()) {
            // When the name was added, the key the roster reports is used for timing; otherwise
            // the received key is used.
            const QString key = result == AddResult::Added ? added : parts.key.toString();
            const qint64 now = m_clock->nowMs();
            if (m_knownIntervalMs >= 0)
                m_freshness.heardEvery(key, now, m_knownIntervalMs);
            else
                m_freshness.heard(key, now);
            // A name heard within AnswerWithinMs after the own hello is taken as one answering it.
            if (m_ownHelloAt >= 0 && now - m_ownHelloAt <= AnswerWithinMs)
                m_answerers.insert(key);
            scheduleExpiry();
        }
        // The alert fires for a new name and for a name the full roster turned away, but not for
        // one already listed.
        if (result != AddResult::Listed && m_alertEnabled)
            emit alertRequested();
        if (result == AddResult::Added)
            emit nameArrived(added);
        break;
    }
    case PresenceMessage::Kind::Other:
        qCDebug(lcPresence).noquote() << QStringLiteral("received") + from() + QLatin1Char(':')
                                      << loggedText(text) << "- ignored: not a hello or a farewell";
        break;
    }
}

// The result is -1 when the key is empty or not listed from this sender. It is also -1 when the
// name would only now join the answerers, or when its record has a deadline or a different
// interval. With a record of 60000 and no deadline, intervalMs 60000 gives 60000 and 120000 gives
// -1. The result is 0 while expiry is off.
qint64 IncomingHandler::helloEffect(QStringView key, const QHostAddress &sender, qint64 intervalMs) const
{
    // The sender of a name not listed is null.
    if (key.isEmpty() || !m_roster->sender(key).isEqual(sender, QHostAddress::TolerantConversion))
        return -1;
    if (!m_expiryEnabled)
        return 0;
    const QString owned = key.toString();
    if (m_ownHelloAt >= 0 && m_clock->nowMs() - m_ownHelloAt <= AnswerWithinMs && !m_answerers.contains(owned))
        return -1;
    const Freshness::Heard *heard = m_freshness.find(key);
    if (!heard || heard->deadline != Freshness::Never || heard->interval != intervalMs)
        return -1;
    return heard->interval;
}

// Timing is forgotten even for a name that is not listed, and only then is the roster asked to
// remove it.
void IncomingHandler::takeLeave(QStringView key)
{
    // A farewell brings the window back before the name goes, listed or not.
    if (m_alertEnabled)
        emit alertRequested();
    if (m_expiryEnabled) {
        const QString owned = key.toString();
        m_freshness.forget(owned);
        m_answerers.remove(owned);
    }
    QString removed;
    if (m_roster->removeName(key, &removed))
        emit nameLeft(removed);
}

void IncomingHandler::expire()
{
    // The due time is cleared first, so scheduleExpiry() arms for whatever expires next.
    m_expiryDue = Freshness::Never;
    for (const QString &key : m_freshness.takeExpired(m_clock->nowMs())) {
        qCDebug(lcPresence).noquote() << "no hello from" << loggedText(key) << "in time: taken as gone";
        takeLeave(key);
    }
    scheduleExpiry();
}

void IncomingHandler::ownHelloSent()
{
    // This opens the AnswerWithinMs window used by handleText and helloEffect.
    m_ownHelloAt = m_clock->nowMs();
}

// After a sleep, a listed name must be heard again soon. An answerer gets AnswerWithinMs when a
// hello was sent. A repeating name gets one and a half intervals, so 60000 gives now plus 90000.
// Other names get no deadline.
void IncomingHandler::recheckAfterSleep(bool helloSent)
{
    if (!m_expiryEnabled)
        return;
    const qint64 now = m_clock->nowMs();
    for (const QString &key : m_roster->names()) {
        if (helloSent && m_answerers.contains(key))
            m_freshness.expectBy(key, now + AnswerWithinMs, now);
        else if (m_freshness.repeats(key))
            m_freshness.expectBy(key, now + m_freshness.intervalOf(key) * 3 / 2, now);
    }
    // The timer may stand at a later expiry.
    m_expiryDue = Freshness::Never;
    // The timer is stopped, because scheduleExpiry() would otherwise keep a later time it already
    // holds.
    if (m_expiry)
        m_expiry->stop();
    scheduleExpiry();
}

// One timer for the earliest expiry: armed again only when that comes sooner than the one already set.
void IncomingHandler::scheduleExpiry()
{
    // This runs only while expiry is on, so the timer exists. A timer due at 90000 is moved for a
    // next of 60000 and kept for 120000; a time already past fires at once.
    const qint64 next = m_freshness.nextExpiry();
    if (next == Freshness::Never || (m_expiry->isActive() && m_expiryDue <= next))
        return;
    m_expiryDue = next;
    m_expiry->start(std::max<qint64>(next - m_clock->nowMs(), 0));
}
