// Say Hello and Exit: one datagram with the own name to every contact address, in table order.
#include "core/presence/announcer.h"

#include "core/contacts/contactaddresses.h"
#include "core/contacts/contactstore.h"
#include "core/net/address.h"
#include "core/net/udpendpoint.h"
#include "core/presence/presencelog.h"

#include <QHostAddress>
#include <QSysInfo>

#include <algorithm>

QString Announcer::systemComputerName()
{
    const QString name = QSysInfo::machineHostName();
    return name.trimmed().isEmpty() ? QStringLiteral("Unnamed computer") : name;
}

Announcer::Announcer(ContactStore *store, UdpEndpoint *endpoint, const QString &computerName,
                     ContactAddresses *addresses)
    : m_store(store), m_endpoint(endpoint), m_addresses(addresses), m_computerName(computerName)
{
    catchUpWithFile();
    if (!m_readError.isEmpty())
        qCDebug(lcPresence).noquote() << "the contacts could not be read at start:" << m_readError;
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
    return m_ownName.isEmpty() ? m_computerName : m_ownName;
}

void Announcer::ownNameStored(const QString &name)
{
    m_ownName = name;
}

void Announcer::catchUpWithFile()
{
    const PeopleDatabase *database = m_store->database();
    // Taken before the rows are read, so that a change made while reading shows at the next press.
    const FileStamp stamp = database->fileStamp();
    if (m_read && stamp.tellsNothingChangedSince(m_readStamp) && database->generation() == m_readGeneration)
        return;
    readFirstRows();
    m_readStamp = stamp;
    m_readGeneration = database->generation();
}

// A read that fails keeps what the last one found: a broken file must not keep the others from being told.
void Announcer::readFirstRows()
{
    QVector<ContactStore::Row> rows;
    m_read = m_store->readFirstRows(MaxAddresses, &rows);
    if (!m_read) {
        m_readError = m_store->lastError();
        qCDebug(lcPresence).noquote() << "the contacts could not be read again; the addresses and the name"
                                      << "last read stay:" << m_readError;
        return;
    }
    m_everRead = true;
    m_readError.clear();
    m_count = int(rows.size());
    const int ip = m_store->columnIndex(QStringLiteral("Ip"));
    for (int i = 0; i < MaxAddresses; ++i) {
        // A row without an address clears its position, so nothing left by an earlier read is sent to in
        // its place.
        QString address = i < m_count ? rows.at(i).values.value(ip).toString().trimmed() : QString();
        auto &host = m_hosts[static_cast<std::size_t>(i)];
        auto &known = m_ipList[static_cast<std::size_t>(i)];
        if (address != known || address.isEmpty()) {
            host = address.isEmpty() ? QHostAddress() : ContactAddress::addressOf(address);
            m_destinations[static_cast<std::size_t>(i)] = m_endpoint->destinationOf(host);
            known = std::move(address);
        }
    }
    // The first row, just read for its address, holds the own name too; a stored null is no name.
    const int notifyName = m_store->columnIndex(QStringLiteral("NotifyName"));
    m_ownName = rows.isEmpty() ? QString() : rows.first().values.value(notifyName).toString();
}

int Announcer::announce(PresenceMessage::Kind kind)
{
    m_readError.clear();
    catchUpWithFile();
    const QString name = senderName();
    if (m_message.isNull() || kind != m_messageKind || name != m_messageName) {
        m_message = PresenceMessage::compose(kind, name);
        m_payload = PresenceMessage::encode(m_message);
        m_messageName = name;
        m_messageKind = kind;
    }
    const bool logging = lcPresence().isDebugEnabled();
    std::array<const UdpEndpoint::Destination *, MaxAddresses> destinations;
    std::array<int, MaxAddresses> positions;
    int count = 0;
    for (int i = 0; i < m_count; ++i) {
        const auto at = static_cast<std::size_t>(i);
        if (m_ipList[at].isEmpty()) {
            if (logging)
                qCDebug(lcPresence).noquote() << "contact" << i + 1 << "has no address: not told";
        } else if (m_hosts[at].isNull()) {
            if (logging)
                qCDebug(lcPresence).noquote() << "contact" << i + 1 << "not told:" << loggedText(m_ipList[at])
                                              << "is not an IP address";
        } else {
            destinations[std::size_t(count)] = &m_destinations[at];
            positions[std::size_t(count)] = i;
            ++count;
        }
    }
    std::array<bool, MaxAddresses> handed;
    const int sent = m_endpoint->sendEncodedToEach(destinations.data(), count, m_payload, handed.data());
    if (m_companion && count > 0) {
        const QByteArray companion = m_companion(kind, m_payload.mid(3));
        std::array<bool, MaxAddresses> companionHanded;
        if (!companion.isEmpty())
            m_endpoint->sendEncodedToEach(destinations.data(), count, companion, companionHanded.data());
    }
    if (logging) {
        for (int j = 0; j < count; ++j) {
            const QString host = m_hosts[std::size_t(positions[std::size_t(j)])].toString();
            if (handed[std::size_t(j)])
                qCDebug(lcPresence).noquote() << "sent" << loggedText(m_message) << "to" << host;
            else
                qCDebug(lcPresence).noquote() << "could not send" << loggedText(m_message) << "to" << host;
        }
    }
    return sent;
}

bool Announcer::answerHello(const QHostAddress &sender, qint64 nowMs)
{
    // Every row counts here, not only the first 20: the answer goes to one address that wrote to us.
    const ContactAddresses::Contact *contact = m_addresses ? m_addresses->find(sender) : nullptr;
    if (!contact)
        return false;
    // A sender address is easily forged: however many hellos come, one contact hears one answer per gap,
    // so a flood is never turned into a larger one towards somebody else.
    const auto last = m_answered.constFind(contact->ip);
    if (last != m_answered.constEnd() && nowMs - *last < AnswerGapMs) {
        qCDebug(lcPresence).noquote()
            << "not answered:" << contact->ip << "was answered" << nowMs - *last << "ms ago";
        return false;
    }
    if (m_answered.size() > 1024) {
        for (auto it = m_answered.begin(); it != m_answered.end();)
            it = nowMs - *it >= AnswerGapMs ? m_answered.erase(it) : std::next(it);
    }
    m_answered.insert(contact->ip, nowMs);
    // Sent to the address as the table has it, as Say Hello would.
    const QString message = PresenceMessage::compose(PresenceMessage::Kind::Hello, senderName());
    if (!m_endpoint->setRemoteHost(contact->ip) || !m_endpoint->sendText(message))
        return false;
    if (m_companion) {
        const QByteArray companion =
            m_companion(PresenceMessage::Kind::Hello, PresenceMessage::encode(message).mid(3));
        if (!companion.isEmpty())
            m_endpoint->sendEncoded(companion);
    }
    return true;
}
