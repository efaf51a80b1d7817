// The keys pinned to contact addresses, kept in the contact file in a table of their own (pins).
#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QHash>
#include <QHostAddress>
#include <QString>

class PeopleDatabase;

class Pins
{
    Q_DECLARE_TR_FUNCTIONS(Pins)
public:
    static QString tableName() { return QStringLiteral("pins"); }

    struct Pin
    {
        QByteArray publicKey;
        // The highest counter accepted from the key, as last written; the running copy may know a higher one.
        quint64 counter = 0;
    };

    // The address as pins name it: an IPv4-mapped IPv6 address is the IPv4 address it carries; no scope.
    static QString addressKey(const QHostAddress &address);

    // Reads and writes through the database's connection, which must outlive the pins.
    explicit Pins(PeopleDatabase *database);

    // The pin of the address; null when it has none. Reads the table again when the file changed.
    const Pin *find(const QHostAddress &address);
    const Pin *find(const QString &addressKey);
    // Every pin, by address key.
    const QHash<QString, Pin> &all();
    // Changes whenever a pin found before may have moved or gone; while it stays, found pins stay valid.
    quint64 revision();

    // Each writes at once and returns false with lastError() when the file refuses; the table is made when
    // missing. pin() replaces a pin the address had.
    bool pin(const QHostAddress &address, const QByteArray &publicKey, quint64 counter);
    bool setCounter(const QHostAddress &address, quint64 counter);
    bool forget(const QString &addressKey);
    QString lastError() const { return m_error; }

private:
    void catchUp();
    bool ensureTable();
    bool fail(const QString &what, const QString &reason);

    PeopleDatabase *m_database;
    QHash<QString, Pin> m_pins;
    int m_readGeneration = -1;
    quint64 m_revision = 0;
    bool m_tableKnown = false;
    QString m_error;
};
