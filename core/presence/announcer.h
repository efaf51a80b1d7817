// Say Hello and Exit: one datagram with the own name to every contact address, in table order.
#pragma once

#include "core/contacts/peopledatabase.h"
#include "core/net/presencemessage.h"
#include "core/net/udpendpoint.h"

#include <QHash>
#include <QHostAddress>
#include <QString>

#include <array>
#include <functional>

class ContactAddresses;
class ContactStore;

class Announcer
{
public:
    static constexpr int MaxAddresses = 20;

    // The computer's network name as the system reports it, or a fixed readable name when it reports none.
    static QString systemComputerName();

    // One contact is answered at most once in this time, however many hellos come from its address.
    static constexpr qint64 AnswerGapMs = 5000;

    // Answers go to the addresses in the set, which must outlive the announcer; without one nobody is
    // answered. The contacts and the own name are read once here, so that this copy knows who it is from
    // the start.
    Announcer(ContactStore *store, UdpEndpoint *endpoint, const QString &computerName,
              ContactAddresses *addresses = nullptr);

    // Each returns the number of datagrams handed to the system or queued for it (see UdpEndpoint::sendText).
    // When the contacts cannot be read again, the addresses and the name last read are used, and
    // lastReadError() tells why.
    int sayHello();
    int sayGoodbye();
    // Why the last announcement could not read the contacts again; empty when it could (or had no need to).
    QString lastReadError() const { return m_readError; }
    // Whether the contacts were ever read: until then nobody can be told.
    bool hasRead() const { return m_everRead; }
    // The own hello to this one address, when some contact has it (any row, looked up in memory without
    // waiting for the file), at most once per AnswerGapMs for that contact; the time is on any steady clock
    // in milliseconds. True when it was handed to the system.
    bool answerHello(const QHostAddress &sender, qint64 nowMs);

    // Makes the signed companion that goes after each hello and farewell to the same addresses, from the kind
    // and the message's roster key in UTF-8; without one, or when it gives nothing, none goes.
    using CompanionMaker = std::function<QByteArray(PresenceMessage::Kind kind, const QByteArray &keyUtf8)>;
    void setCompanionMaker(CompanionMaker maker) { m_companion = std::move(maker); }

    // The name this copy announces: the own name as last read or stored, or the computer name where the file
    // holds none. A read that fails never changes it.
    QString senderName() const;
    QString computerName() const { return m_computerName; }
    // The own name was stored through this copy: it is the name from now on.
    void ownNameStored(const QString &name);

    const std::array<QString, MaxAddresses> &ipList() const { return m_ipList; }

private:
    int announce(PresenceMessage::Kind kind);
    // Reads the first rows again, unless the file's stamp shows that nothing was stored since the last read.
    void catchUpWithFile();
    void readFirstRows();

    ContactStore *m_store;
    UdpEndpoint *m_endpoint;
    ContactAddresses *m_addresses;
    QString m_computerName;
    std::array<QString, MaxAddresses> m_ipList;
    // Each position's address as last read from the table, what it names (null when nothing) and where the
    // endpoint sends to reach it.
    std::array<QHostAddress, MaxAddresses> m_hosts;
    std::array<UdpEndpoint::Destination, MaxAddresses> m_destinations;
    int m_count = 0;
    // The own name as last read or stored; empty where the file holds none.
    QString m_ownName;
    bool m_everRead = false;
    QString m_readError;
    // When each contact was last answered, by its address as the table has it.
    QHash<QString, qint64> m_answered;
    // What the last read was made under; a read that failed leaves m_read false.
    bool m_read = false;
    FileStamp m_readStamp;
    int m_readGeneration = -1;
    // The last message made, and the name and kind it was made for.
    QString m_message;
    QByteArray m_payload;
    QString m_messageName;
    PresenceMessage::Kind m_messageKind = PresenceMessage::Kind::Hello;
    CompanionMaker m_companion;
};
