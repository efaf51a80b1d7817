// The keys pinned to contact addresses, kept in the contact file in a table of their own (pins).
#include "core/contacts/pins.h"

#include "core/contacts/contactslog.h"
#include "core/contacts/peopledatabase.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>

QString Pins::addressKey(const QHostAddress &address)
{
    bool mapped = false;
    const quint32 ipv4 = address.toIPv4Address(&mapped);
    if (mapped)
        return QHostAddress(ipv4).toString();
    QHostAddress plain(address);
    plain.setScopeId(QString());
    return plain.toString();
}

Pins::Pins(PeopleDatabase *database) : m_database(database) {}

bool Pins::fail(const QString &what, const QString &reason)
{
    m_error =
        tr("%1 in the contact file %2: %3.").arg(what, PeopleDatabase::shownPath(m_database->path()), reason);
    qCWarning(lcContacts).noquote() << m_error;
    return false;
}

// Read again only when the connection moved to another file: every change is made through this object.
void Pins::catchUp()
{
    // The cache is reread only when the database's generation differs from the one last read.
    if (m_readGeneration == m_database->generation())
        return;
    m_readGeneration = m_database->generation();
    // Pointers handed out by find() point into m_pins, which is cleared next, so the revision must
    // move.
    ++m_revision;
    m_pins.clear();
    m_tableKnown = false;
    QSqlQuery query(m_database->connection());
    // A failed read leaves m_tableKnown false, so ensureTable() runs CREATE TABLE at the first
    // pin.
    if (!query.exec(QStringLiteral("SELECT Address, PublicKey, Counter FROM pins"))) {
        // No table yet is no pin yet; it is made with the first one.
        if (!query.lastError().databaseText().contains(QLatin1String("no such table")))
            fail(tr("The pinned keys cannot be read"), PeopleDatabase::reasonOf(query.lastError()));
        return;
    }
    m_tableKnown = true;
    while (query.next()) {
        Pin pin;
        pin.publicKey = query.value(1).toByteArray();
        pin.counter = query.value(2).toULongLong();
        m_pins.insert(query.value(0).toString(), pin);
    }
}

// Whether the table exists comes from the last catchUp() or from an earlier success here, so the
// CREATE statement runs at most once per file read.
bool Pins::ensureTable()
{
    if (m_tableKnown)
        return true;
    QSqlQuery query(m_database->connection());
    if (!query.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS pins (Address TEXT PRIMARY KEY NOT NULL, "
                                   "PublicKey BLOB NOT NULL, Counter INTEGER NOT NULL DEFAULT 0)")))
        return fail(tr("The table of pinned keys cannot be made"),
                    PeopleDatabase::reasonOf(query.lastError()));
    m_tableKnown = true;
    return true;
}

const Pins::Pin *Pins::find(const QHostAddress &address)
{
    return find(addressKey(address));
}

const Pins::Pin *Pins::find(const QString &addressKey)
{
    catchUp();
    const auto found = m_pins.constFind(addressKey);
    return found == m_pins.constEnd() ? nullptr : &*found;
}

const QHash<QString, Pins::Pin> &Pins::all()
{
    catchUp();
    return m_pins;
}

quint64 Pins::revision()
{
    catchUp();
    return m_revision;
}

bool Pins::pin(const QHostAddress &address, const QByteArray &publicKey, quint64 counter)
{
    catchUp();
    QString error;
    if (!m_database->checkFile(&error))
        return fail(tr("The key cannot be pinned"), error);
    // Catching up again after checkFile() means that if the check changed the generation, the pins
    // and m_tableKnown belong to the file now open before the table is ensured and written.
    catchUp();
    if (!ensureTable())
        return false;
    const QString key = addressKey(address);
    QSqlQuery query(m_database->connection());
    query.prepare(
        QStringLiteral("INSERT OR REPLACE INTO pins (Address, PublicKey, Counter) VALUES (?, ?, ?)"));
    query.addBindValue(key);
    query.addBindValue(publicKey);
    query.addBindValue(qint64(counter));
    if (!query.exec())
        return fail(tr("The key cannot be pinned"), PeopleDatabase::reasonOf(query.lastError()));
    // Inserting can reallocate the hash and invalidate pins found before, hence the new revision.
    m_pins.insert(key, Pin{publicKey, counter});
    ++m_revision;
    return true;
}

// Unlike pin() and forget(), this neither checks the file nor makes the table; an address with no
// pin returns false without setting lastError().
bool Pins::setCounter(const QHostAddress &address, quint64 counter)
{
    catchUp();
    const QString key = addressKey(address);
    const auto found = m_pins.find(key);
    if (found == m_pins.end())
        return false;
    QSqlQuery query(m_database->connection());
    // The WHERE clause only raises the stored counter: stored 10 with counter 7 stays 10, with 12
    // becomes 12.
    query.prepare(QStringLiteral("UPDATE pins SET Counter = ? WHERE Address = ? AND Counter < ?"));
    query.addBindValue(qint64(counter));
    query.addBindValue(key);
    query.addBindValue(qint64(counter));
    if (!query.exec())
        return fail(tr("The last counter of a pinned key cannot be kept"),
                    PeopleDatabase::reasonOf(query.lastError()));
    // The cached counter follows the same rule, so it is never lowered even when the row in the
    // file was not touched.
    found->counter = std::max(found->counter, counter);
    return true;
}

bool Pins::forget(const QString &addressKey)
{
    catchUp();
    QString error;
    if (!m_database->checkFile(&error))
        return fail(tr("The pin cannot be forgotten"), error);
    catchUp();
    ++m_revision;
    // With no table in the file, no pin was ever stored there, so dropping it from memory is
    // enough.
    if (!m_tableKnown) {
        m_pins.remove(addressKey);
        return true;
    }
    QSqlQuery query(m_database->connection());
    query.prepare(QStringLiteral("DELETE FROM pins WHERE Address = ?"));
    query.addBindValue(addressKey);
    if (!query.exec())
        return fail(tr("The pin cannot be forgotten"), PeopleDatabase::reasonOf(query.lastError()));
    m_pins.remove(addressKey);
    ++m_revision;
    return true;
}
