// Say Hello and Exit: one datagram with the own name to every contact address, in table order.
#include "core/presence/announcer.h"

#include "core/contacts/contactaddresses.h"
#include "core/contacts/peoplesource.h"
#include "core/net/address.h"
#include "core/net/safename.h"
#include "core/net/udpendpoint.h"
#include "core/presence/presencelog.h"

#include <QHostAddress>
#include <QSysInfo>

#include <algorithm>

namespace {
QString logged(const QString &text)
{
    return QLatin1Char('"') + plainLine(text, 200) + QLatin1Char('"');
}
} // namespace

QString Announcer::systemComputerName()
{
    const QString name = QSysInfo::machineHostName();
    return name.trimmed().isEmpty() ? QStringLiteral("Unnamed computer") : name;
}

Announcer::Announcer(PeopleSource *source, UdpEndpoint *endpoint, const QString &computerName,
                     ContactAddresses *addresses)
    : m_source(source), m_endpoint(endpoint), m_addresses(addresses), m_computerName(computerName)
{
}

int Announcer::sayHello()
{
    return announce(PresenceMessage::Kind::Hello);
}

int Announcer::sayGoodbye()
{
    return announce(PresenceMessage::Kind::Farewell);
}

QString Announcer::senderName() const
{
    const QString own = m_source->ownName();
    return own.isEmpty() ? m_computerName : own;
}

// Each step that fails is passed over and the next one runs: a broken row or address must not keep
// the others from being told.
int Announcer::collectAddresses()
{
    m_source->refresh();
    m_source->moveLast();
    const int count = std::min(std::max(m_source->recordCount(), 0), MaxAddresses);
    m_source->moveFirst();
    for (int i = 0; i < count; ++i) {
        // A row without an address clears its position, so nothing left by an earlier
        // announcement is sent to in its place.
        m_ipList[static_cast<std::size_t>(i)] = m_source->value(QStringLiteral("ip")).toString().trimmed();
        m_source->moveNext();
    }
    return count;
}

int Announcer::announce(PresenceMessage::Kind kind)
{
    const int count = collectAddresses();
    m_source->moveFirst();
    // The first row, just read for its address, holds the own name too.
    QString own = m_source->ownNameAsRead();
    if (own.isNull())
        own = m_source->ownName();
    const QString message = PresenceMessage::compose(kind, own.isEmpty() ? m_computerName : own);
    int sent = 0;
    for (int i = 0; i < count; ++i) {
        const QString &address = m_ipList[static_cast<std::size_t>(i)];
        if (address.isEmpty()) {
            qCDebug(lcPresence).noquote() << "contact" << i + 1 << "has no address: not told";
            continue;
        }
        auto &parsedText = m_parsedText[static_cast<std::size_t>(i)];
        auto &parsedHost = m_parsedHost[static_cast<std::size_t>(i)];
        if (parsedText != address) {
            parsedText = address;
            parsedHost = ContactAddress::addressOf(address);
        }
        if (!m_endpoint->setRemoteHost(parsedHost)) {
            qCDebug(lcPresence).noquote()
                << "contact" << i + 1 << "not told:" << logged(address) << "is not an IP address";
            continue;
        }
        if (m_endpoint->sendText(message)) {
            ++sent;
            qCDebug(lcPresence).noquote() << "sent" << logged(message) << "to" << parsedHost.toString();
        } else {
            qCDebug(lcPresence).noquote()
                << "could not send" << logged(message) << "to" << parsedHost.toString();
        }
    }
    return sent;
}

bool Announcer::answerHello(const QHostAddress &sender)
{
    // Every row counts here, not only the first 20: the answer goes to one address that wrote to us.
    const ContactAddresses::Contact *contact = m_addresses ? m_addresses->find(sender) : nullptr;
    if (!contact)
        return false;
    // Sent to the address as the table has it, as Say Hello would.
    const QString message = PresenceMessage::compose(PresenceMessage::Kind::Hello, senderName());
    return m_endpoint->setRemoteHost(contact->ip) && m_endpoint->sendText(message);
}
