// The addresses of every row of the contact table, kept in memory and read again only when the file changed.
#pragma once

#include "core/contacts/peopledatabase.h"

#include <QElapsedTimer>
#include <QHash>
#include <QHostAddress>
#include <QString>

#include <array>
#include <cstring>

class ContactAddresses
{
public:
    // The file's change stamp is looked at no more often than this, and only when a look-up is made.
    static constexpr qint64 CheckEveryMs = 1000;

    struct Contact
    {
        // The row's Ip as the table holds it (spaces around it aside), and its Person.
        QString ip;
        QString person;
    };

    // Reads through the database's connection, which must outlive this set.
    explicit ContactAddresses(PeopleDatabase *database);

    // Whether some row's Ip names the host; an IPv4-mapped IPv6 address is the IPv4 address it carries.
    bool contains(const QHostAddress &host);
    // The first row in natural order whose Ip names the host; null when none does.
    const Contact *find(const QHostAddress &host);
    // The next look-up reads the file's stamp, however soon it comes.
    void invalidate();
    // How many distinct addresses the rows hold.
    int size();

private:
    struct Key
    {
        std::array<quint8, 16> bytes{};
        friend bool operator==(const Key &a, const Key &b) { return a.bytes == b.bytes; }
        friend size_t qHash(const Key &key, size_t seed)
        {
            return qHashBits(key.bytes.data(), key.bytes.size(), seed);
        }
    };
    static bool keyOf(const QHostAddress &host, Key *key);
    void catchUp();
    bool read();

    PeopleDatabase *m_database;
    QHash<Key, Contact> m_contacts;
    ContentStamp m_stamp;
    QElapsedTimer m_checked;
};
