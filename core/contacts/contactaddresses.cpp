// The addresses of every row of the contact table, kept in memory and read again only when the file changed.
#include "core/contacts/contactaddresses.h"

#include "core/contacts/contactslog.h"
#include "core/net/address.h"

#include <QSqlError>
#include <QSqlQuery>

ContactAddresses::ContactAddresses(PeopleDatabase *database) : m_database(database) {}

bool ContactAddresses::keyOf(const QHostAddress &host, Key *key)
{
    if (host.isNull())
        return false;
    // An IPv4 address comes out in its IPv4-mapped form, so both notations meet under one key.
    const Q_IPV6ADDR bytes = host.toIPv6Address();
    std::memcpy(key->bytes.data(), bytes.c, key->bytes.size());
    return true;
}

bool ContactAddresses::contains(const QHostAddress &host)
{
    return find(host) != nullptr;
}

const ContactAddresses::Contact *ContactAddresses::find(const QHostAddress &host)
{
    Key key;
    if (!keyOf(host, &key))
        return nullptr;
    catchUp();
    const auto found = m_contacts.constFind(key);
    return found == m_contacts.constEnd() ? nullptr : &*found;
}

void ContactAddresses::invalidate()
{
    m_checked.invalidate();
}

int ContactAddresses::size()
{
    catchUp();
    return int(m_contacts.size());
}

void ContactAddresses::catchUp()
{
    if (m_checked.isValid() && !m_checked.hasExpired(CheckEveryMs))
        return;
    m_checked.start();
    // Looked up for datagrams as they come: a file another program holds locked is read again later.
    const PeopleDatabase::NoWait noWait(m_database);
    QString error;
    if (!m_database->checkFile(&error)) {
        qCDebug(lcContacts).noquote() << "contact addresses kept as last read:" << error;
        return;
    }
    const ContentStamp stamp = m_database->contentStamp();
    if (stamp.isValid() && stamp == m_stamp)
        return;
    if (read())
        m_stamp = stamp;
}

bool ContactAddresses::read()
{
    QSqlQuery query(m_database->connection());
    query.setForwardOnly(true);
    if (!query.exec(QStringLiteral("SELECT Ip, Person FROM people ORDER BY %1").arg(m_database->rowKey()))) {
        qCDebug(lcContacts).noquote()
            << "contact addresses kept as last read:"
            << m_database->describe(QStringLiteral("read the contacts"), query.lastError());
        return false;
    }
    QHash<Key, Contact> contacts;
    while (query.next()) {
        const QString ip = query.value(0).toString().trimmed();
        Key key;
        if (!keyOf(ContactAddress::addressOf(ip), &key) || contacts.contains(key))
            continue;
        contacts.insert(key, Contact{ip, query.value(1).toString()});
    }
    if (query.lastError().isValid()) {
        qCDebug(lcContacts).noquote()
            << "contact addresses kept as last read:"
            << m_database->describe(QStringLiteral("read the contacts"), query.lastError());
        return false;
    }
    m_contacts.swap(contacts);
    qCDebug(lcContacts) << "contact addresses read:" << m_contacts.size();
    return true;
}
