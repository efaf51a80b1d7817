// The contact file as its callers use it: the first rows, the own name, rows by key, and storing, adding and
// deleting one row by its key.
#include "core/contacts/contactstore.h"

#include "core/contacts/contactslog.h"

#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include <algorithm>

namespace {

// A stored null stays a null of its column's type; a read never turns it into an empty text.
QVariant nullSafe(const QVariant &value)
{
    if (!value.isValid())
        return QVariant(QMetaType::fromType<QString>());
    return value;
}

// The row key comes first in every query that reads whole rows; the columns of the table follow it.
QVector<QVariant> valuesOf(const QSqlQuery &query, int columns)
{
    QVector<QVariant> values;
    values.reserve(columns);
    for (int i = 0; i < columns; ++i)
        values << nullSafe(query.value(i + 1));
    return values;
}

// The first column of every row the query gives, as keys; false when reading them failed.
bool readKeyColumn(QSqlQuery &query, QVector<qint64> *keys)
{
    while (query.next())
        *keys << query.value(0).toLongLong();
    return !query.lastError().isValid();
}

} // namespace

ContactStore::ContactStore(const QString &databasePath, QObject *parent)
    : QObject(parent), m_database(new PeopleDatabase(databasePath, this)), m_ownsDatabase(true)
{
}

ContactStore::ContactStore(PeopleDatabase *database, QObject *parent) : QObject(parent), m_database(database)
{
}

ContactStore::~ContactStore()
{
    close();
}

bool ContactStore::open(QString *error)
{
    if (isOpen())
        return true;
    QString reason;
    if (!m_database->open(&reason)) {
        m_lastError = reason;
        if (error)
            *error = reason;
        return false;
    }
    m_open = true;
    if (!readColumns()) {
        const QString failure = m_lastError;
        close();
        m_lastError = failure;
        if (error)
            *error = failure;
        return false;
    }
    return true;
}

bool ContactStore::isOpen() const
{
    return m_open;
}

void ContactStore::close()
{
    if (!m_open)
        return;
    m_open = false;
    // A shared connection stays open for the other stores; it may even be gone already at shutdown.
    if (m_ownsDatabase)
        m_database->close();
    m_columns.clear();
    m_ownNameStamp = {};
}

QString ContactStore::databasePath() const
{
    return m_database->path();
}

bool ContactStore::checkFile()
{
    if (!requireOpen())
        return false;
    QString error;
    return m_database->checkFile(&error) || fail(error);
}

int ContactStore::generation() const
{
    return m_database->generation();
}

int ContactStore::columnIndex(const QString &column) const
{
    for (int i = 0; i < m_columns.size(); ++i) {
        if (m_columns.at(i).compare(column, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

bool ContactStore::readColumns()
{
    QSqlQuery query(db());
    query.setForwardOnly(true);
    if (!query.exec(QStringLiteral("SELECT * FROM people LIMIT 0")))
        return failQuery(tr("read the contacts"), query.lastError());
    const QSqlRecord record = query.record();
    QStringList columns;
    for (int i = 0; i < record.count(); ++i)
        columns << record.fieldName(i);
    m_columns = columns;
    return true;
}

bool ContactStore::readFirstRows(int count, QVector<Row> *rows)
{
    if (!checkFile() || !readColumns())
        return false;
    QSqlQuery query(db());
    query.setForwardOnly(true);
    query.prepare(QStringLiteral("SELECT %1, %2 FROM people ORDER BY %1 LIMIT ?")
                      .arg(m_database->rowKey(), selectedColumns()));
    query.addBindValue(std::max(count, 0));
    if (!query.exec())
        return failQuery(tr("read the contacts"), query.lastError());
    QVector<Row> read;
    while (query.next())
        read.append({query.value(0).toLongLong(), valuesOf(query, int(m_columns.size()))});
    if (query.lastError().isValid())
        return failQuery(tr("read the contacts"), query.lastError());
    *rows = std::move(read);
    return true;
}

bool ContactStore::readKeys(Order order, int limit, QVector<qint64> *keys)
{
    if (!checkFile() || !readColumns())
        return false;
    const QString key = m_database->rowKey();
    QString text = order == Order::Natural
                       ? QStringLiteral("SELECT %1 FROM people ORDER BY %1").arg(key)
                       : QStringLiteral("SELECT %1 FROM people ORDER BY Person, %1").arg(key);
    if (limit > 0)
        text += QStringLiteral(" LIMIT %1").arg(limit);
    QSqlQuery query(db());
    query.setForwardOnly(true);
    if (!query.exec(text))
        return failQuery(tr("read the contacts"), query.lastError());
    QVector<qint64> read;
    if (!readKeyColumn(query, &read))
        return failQuery(tr("read the contacts"), query.lastError());
    *keys = std::move(read);
    return true;
}

namespace {

QString leavingOut(const QString &key, const QVector<qint64> &excluded)
{
    if (excluded.isEmpty())
        return {};
    QStringList keys;
    keys.reserve(excluded.size());
    for (const qint64 k : excluded)
        keys << QString::number(k);
    return QStringLiteral(" AND %1 NOT IN (%2)").arg(key, keys.join(QLatin1Char(',')));
}

} // namespace

bool ContactStore::countRows(int *count)
{
    if (!checkFile() || !readColumns())
        return false;
    QSqlQuery query(db());
    if (!query.exec(QStringLiteral("SELECT COUNT(*) FROM people")) || !query.next())
        return failQuery(tr("read the contacts"), query.lastError());
    *count = query.value(0).toInt();
    return true;
}

bool ContactStore::readKeyPage(Order order, const QVector<qint64> &excluded, int offset, int limit,
                               bool fromEnd, QVector<qint64> *keys)
{
    if (!checkFile())
        return false;
    const QString key = m_database->rowKey();
    const QString direction = fromEnd ? QStringLiteral(" DESC") : QString();
    QString sorted = key + direction;
    if (order == Order::ByPerson) {
        indexPersons();
        sorted = QStringLiteral("Person%1, %2").arg(direction, sorted);
    }
    QSqlQuery query(db());
    query.setForwardOnly(true);
    query.prepare(QStringLiteral("SELECT %1 FROM people WHERE 1%2 ORDER BY %3 LIMIT ? OFFSET ?")
                      .arg(key, leavingOut(key, excluded), sorted));
    query.addBindValue(std::max(limit, 0));
    query.addBindValue(std::max(offset, 0));
    if (!query.exec())
        return failQuery(tr("read the contacts"), query.lastError());
    QVector<qint64> read;
    if (!readKeyColumn(query, &read))
        return failQuery(tr("read the contacts"), query.lastError());
    if (fromEnd)
        std::reverse(read.begin(), read.end());
    *keys = std::move(read);
    return true;
}

bool ContactStore::countBefore(Order order, qint64 key, const QVector<qint64> &excluded, int *before)
{
    if (!checkFile())
        return false;
    const QString rowKey = m_database->rowKey();
    const QString others = leavingOut(rowKey, excluded);
    QSqlQuery query(db());
    query.setForwardOnly(true);
    query.prepare(QStringLiteral("SELECT Person IS NULL FROM people WHERE %1 = ?").arg(rowKey));
    query.addBindValue(key);
    if (!query.exec())
        return failQuery(tr("read the contacts"), query.lastError());
    if (!query.next()) {
        if (query.lastError().isValid())
            return failQuery(tr("read the contacts"), query.lastError());
        *before = -1;
        return true;
    }
    const bool nullPerson = query.value(0).toBool();
    query.finish();
    QString text;
    int keyMarks = 1;
    if (order == Order::Natural) {
        text = QStringLiteral("SELECT COUNT(*) FROM people WHERE %1 < ?%2").arg(rowKey, others);
    } else if (nullPerson) {
        indexPersons();
        text = QStringLiteral("SELECT COUNT(*) FROM people WHERE Person IS NULL AND %1 < ?%2")
                   .arg(rowKey, others);
    } else {
        indexPersons();
        // The name is compared as the file holds it, under the column's own collation, as ORDER BY does; a
        // null name sorts first.
        const QString person = QStringLiteral("(SELECT Person FROM people WHERE %1 = ?)").arg(rowKey);
        text = QStringLiteral("SELECT (SELECT COUNT(*) FROM people WHERE Person IS NULL%2) + "
                              "(SELECT COUNT(*) FROM people WHERE Person < %3%2) + "
                              "(SELECT COUNT(*) FROM people WHERE Person = %3 AND %1 < ?%2)")
                   .arg(rowKey, others, person);
        keyMarks = 3;
    }
    query.prepare(text);
    for (int i = 0; i < keyMarks; ++i)
        query.addBindValue(key);
    if (!query.exec() || !query.next())
        return failQuery(tr("read the contacts"), query.lastError());
    *before = query.value(0).toInt();
    return true;
}

// Pages in the order by Person are read through an index on it, made with the table, or once in a file made
// by another program or an earlier version. The index changes no row, and other programs and older SQLite
// versions read and keep it. When it cannot be made (another program holds the file, or the file is
// read-only) the pages are still read, only more slowly.
void ContactStore::indexPersons()
{
    const int generation = m_database->generation();
    if (m_personIndexGeneration == generation)
        return;
    m_personIndexGeneration = generation;
    QSqlQuery query(db());
    if (!query.exec(PeopleDatabase::personIndexStatement()))
        qCInfo(lcContacts) << "No index by Person, sorting by Person stays slow:" << query.lastError().text();
}

bool ContactStore::readRows(const QVector<qint64> &keys, QHash<qint64, QVector<QVariant>> *rows)
{
    if (!requireOpen())
        return false;
    if (keys.isEmpty())
        return true;
    QStringList marks;
    for (qsizetype i = 0; i < keys.size(); ++i)
        marks << QStringLiteral("?");
    QSqlQuery query(db());
    query.setForwardOnly(true);
    query.prepare(QStringLiteral("SELECT %1, %2 FROM people WHERE %1 IN (%3)")
                      .arg(m_database->rowKey(), selectedColumns(), marks.join(QLatin1Char(','))));
    for (const qint64 key : keys)
        query.addBindValue(key);
    if (!query.exec())
        return failQuery(tr("read the contacts"), query.lastError());
    const int columns = int(m_columns.size());
    // A row that another program has deleted since its key was read is known to be gone.
    for (const qint64 key : keys)
        rows->insert(key, {});
    while (query.next())
        rows->insert(query.value(0).toLongLong(), valuesOf(query, columns));
    if (query.lastError().isValid())
        return failQuery(tr("read the contacts"), query.lastError());
    return true;
}

QVariant ContactStore::ownName()
{
    if (!checkFile())
        return {};
    const ContentStamp stamp = m_database->contentStamp();
    if (stamp.isValid() && stamp == m_ownNameStamp)
        return m_ownName;
    m_ownNameStamp = {};
    QSqlQuery query(db());
    query.setForwardOnly(true);
    if (!query.exec(
            QStringLiteral("SELECT NotifyName FROM people ORDER BY %1 LIMIT 1").arg(m_database->rowKey()))) {
        failQuery(tr("read your name"), query.lastError());
        return {};
    }
    if (query.next()) {
        m_ownName = nullSafe(query.value(0));
    } else if (query.lastError().isValid()) {
        failQuery(tr("read your name"), query.lastError());
        return {};
    } else {
        m_ownName = QVariant();
    }
    m_ownNameStamp = stamp;
    return m_ownName;
}

ContactStore::OwnNameResult ContactStore::setOwnName(const QString &name)
{
    if (!checkFile())
        return OwnNameResult::Failed;
    QSqlQuery query(db());
    query.prepare(QStringLiteral("UPDATE people SET NotifyName = ? WHERE %1 = (SELECT MIN(%1) FROM people)")
                      .arg(m_database->rowKey()));
    query.addBindValue(name);
    if (!query.exec()) {
        failQuery(tr("store the change"), query.lastError());
        return OwnNameResult::Failed;
    }
    // An empty table has no first row to hold the name; that is no failure of the file.
    if (query.numRowsAffected() < 1)
        return OwnNameResult::NoRow;
    qCDebug(lcContacts).noquote() << "stored the own name in" << databasePath();
    emit changed();
    return OwnNameResult::Stored;
}

ContactStore::RowRef ContactStore::rowRef(qint64 key, const QVector<QVariant> &values) const
{
    return {m_database->generation(), key, m_columns.mid(0, values.size()), values};
}

// "key = ? AND column IS ? ..." for the row as read: IS, so that a null read matches only a null, and each
// value bound with the type it was read with, so that 5 and '5' stay apart where the column keeps both.
// NotifyName is left out: only the first row's counts, and "My Name" changes it while the grid's rows are
// shown, which must not make them count as changed.
QString ContactStore::rowCondition(const RowRef &row, QVariantList *bound) const
{
    const QSqlDriver *driver = db().driver();
    QString condition = QStringLiteral("%1 = ?").arg(m_database->rowKey());
    *bound << row.key;
    for (qsizetype i = 0; i < row.columns.size() && i < row.values.size(); ++i) {
        if (row.columns.at(i).compare(QLatin1String("NotifyName"), Qt::CaseInsensitive) == 0)
            continue;
        condition += QStringLiteral(" AND %1 IS ?")
                         .arg(driver->escapeIdentifier(row.columns.at(i), QSqlDriver::FieldName));
        *bound << row.values.at(i);
    }
    return condition;
}

// Why a change found no row as read: the row was deleted, or another program changed it or gave its key to
// another row.
QString ContactStore::notAsReadMessage(const RowRef &row, bool deleting)
{
    const QString path = PeopleDatabase::shownPath(databasePath());
    if (rowState(row) == RowState::Changed)
        return deleting ? tr("The row was not deleted: another program changed it in the contact file %1 "
                             "after it was read.")
                              .arg(path)
                        : tr("The row was not stored: another program changed it in the contact file %1 "
                             "after it was read.")
                              .arg(path);
    return deleting ? tr("The row cannot be deleted: it is no longer in the contact file %1.").arg(path)
                    : tr("The row cannot be stored: it is no longer in the contact file %1.").arg(path);
}

bool ContactStore::refuseOtherFile(const RowRef &row, const QString &message)
{
    if (!checkFile())
        return true;
    if (row.generation == m_database->generation())
        return false;
    fail(message.arg(PeopleDatabase::shownPath(databasePath())));
    return true;
}

bool ContactStore::storeRow(const RowRef &row, const QHash<QString, QVariant> &values,
                            QVector<QVariant> *stored)
{
    if (refuseOtherFile(
            row, tr("The contact file %1 is not the one the list was read from, so nothing was stored. "
                    "The list is read again from the file now in use: make the change again.")))
        return false;
    QStringList names;
    QVariantList bound;
    if (!settableColumns(values, &names, &bound))
        return false;
    if (names.isEmpty())
        return true;
    QSqlQuery query(db());
    const QString condition = rowCondition(row, &bound);
    query.prepare(QStringLiteral("UPDATE people SET %1 = ? WHERE %2")
                      .arg(names.join(QLatin1String(" = ?, ")), condition));
    for (const QVariant &value : std::as_const(bound))
        query.addBindValue(value);
    if (!query.exec())
        return failQuery(tr("store the change"), query.lastError());
    if (query.numRowsAffected() < 1) {
        query.finish();
        return fail(notAsReadMessage(row, false));
    }
    query.finish();
    if (stored) {
        QHash<qint64, QVector<QVariant>> read;
        *stored = readRows({row.key}, &read) ? read.value(row.key) : QVector<QVariant>();
    }
    qCDebug(lcContacts).noquote() << "stored row" << row.key
                                  << (QLatin1Char('(') + values.keys().join(QStringLiteral(", ")) +
                                      QLatin1Char(')'))
                                  << "in" << databasePath();
    emit changed();
    return true;
}

qint64 ContactStore::insertRow(int generation, const QHash<QString, QVariant> &values)
{
    if (refuseOtherFile(
            {generation, -1, {}, {}},
            tr("The contact file %1 is not the one the list was read from, so nothing was stored. "
               "The list is read again from the file now in use: make the change again.")))
        return -1;
    QStringList names;
    QVariantList bound;
    if (!settableColumns(values, &names, &bound))
        return -1;
    QStringList marks;
    for (qsizetype i = 0; i < names.size(); ++i)
        marks << QStringLiteral("?");
    // SQLite numbers a new row itself when ID is the table's key; otherwise it gets the next number.
    if (!m_database->idIsRowKey()) {
        names << QStringLiteral("ID");
        marks << QStringLiteral("(SELECT COALESCE(MAX(ID), 0) + 1 FROM people WHERE typeof(ID) = 'integer')");
    }
    QSqlQuery query(db());
    query.prepare(names.isEmpty()
                      ? QStringLiteral("INSERT INTO people DEFAULT VALUES")
                      : QStringLiteral("INSERT INTO people (%1) VALUES (%2)")
                            .arg(names.join(QLatin1String(", ")), marks.join(QLatin1String(", "))));
    for (const QVariant &value : std::as_const(bound))
        query.addBindValue(value);
    if (!query.exec()) {
        failQuery(tr("store the new contact"), query.lastError());
        return -1;
    }
    const qint64 key = query.lastInsertId().toLongLong();
    qCDebug(lcContacts).noquote() << "added row" << key << "in" << databasePath();
    emit changed();
    return key;
}

bool ContactStore::deleteRow(const RowRef &row, qint64 *ownNameMovedTo)
{
    if (ownNameMovedTo)
        *ownNameMovedTo = -1;
    if (refuseOtherFile(
            row, tr("The contact file %1 is not the one the list was read from, so nothing was deleted. "
                    "The list is read again from the file now in use: delete again if you still "
                    "want to.")))
        return false;
    const QString key = m_database->rowKey();
    QSqlQuery query(db());
    const auto abandon = [&](const QString &what, bool withReason) {
        const QSqlError error = query.lastError();
        query.finish();
        QSqlQuery(db()).exec(QStringLiteral("ROLLBACK"));
        return withReason ? failQuery(what, error) : fail(what);
    };
    if (!query.exec(QStringLiteral("BEGIN IMMEDIATE")))
        return failQuery(tr("delete the row"), query.lastError());
    if (!query.exec(QStringLiteral("SELECT %1, NotifyName FROM people ORDER BY %1 LIMIT 1").arg(key)))
        return abandon(tr("delete the row"), true);
    if (!query.next()) {
        abandon(QString(), false);
        return fail(notAsReadMessage(row, true));
    }
    const bool deletingFirst = query.value(0).toLongLong() == row.key;
    const QVariant ownName = nullSafe(query.value(1));
    query.finish();

    qint64 nextFirstKey = -1;
    if (deletingFirst) {
        query.prepare(QStringLiteral("SELECT %1 FROM people WHERE %1 > ? ORDER BY %1 LIMIT 1").arg(key));
        query.addBindValue(row.key);
        if (!query.exec())
            return abandon(tr("delete the row"), true);
        if (query.next())
            nextFirstKey = query.value(0).toLongLong();
        query.finish();
        if (nextFirstKey >= 0) {
            query.prepare(QStringLiteral("UPDATE people SET NotifyName = ? WHERE %1 = ?").arg(key));
            query.addBindValue(ownName);
            query.addBindValue(nextFirstKey);
            if (!query.exec())
                return abandon(tr("keep your name while deleting the first row"), true);
        }
    }
    QVariantList bound;
    query.prepare(QStringLiteral("DELETE FROM people WHERE %1").arg(rowCondition(row, &bound)));
    for (const QVariant &value : std::as_const(bound))
        query.addBindValue(value);
    if (!query.exec())
        return abandon(tr("delete the row"), true);
    if (query.numRowsAffected() < 1) {
        abandon(QString(), false);
        return fail(notAsReadMessage(row, true));
    }
    if (!query.exec(QStringLiteral("COMMIT")))
        return abandon(tr("delete the row"), true);
    if (ownNameMovedTo)
        *ownNameMovedTo = nextFirstKey;
    qCDebug(lcContacts).noquote() << "deleted row" << row.key << "in" << databasePath();
    emit changed();
    return true;
}

ContactStore::RowState ContactStore::rowState(const RowRef &row)
{
    if (!isOpen() || row.generation != m_database->generation() || row.key < 0)
        return RowState::Unknown;
    QVariantList bound;
    const QString condition = rowCondition(row, &bound);
    // The key alone finds the row; the whole condition tells whether it is still the row read.
    QSqlQuery query(db());
    query.setForwardOnly(true);
    query.prepare(
        QStringLiteral("SELECT (%1) FROM people WHERE %2 = ?").arg(condition, m_database->rowKey()));
    for (const QVariant &value : std::as_const(bound))
        query.addBindValue(value);
    query.addBindValue(row.key);
    if (!query.exec())
        return RowState::Unknown;
    if (query.next())
        return query.value(0).toInt() == 1 ? RowState::AsRead : RowState::Changed;
    return query.lastError().isValid() ? RowState::Unknown : RowState::Deleted;
}

bool ContactStore::isRowGone(const RowRef &row)
{
    const RowState state = rowState(row);
    return state == RowState::Changed || state == RowState::Deleted;
}

bool ContactStore::requireOpen()
{
    // A closed connection under an open store is one that checkFile may open again.
    if (isOpen())
        return true;
    return fail(tr("The contact file %1 is not open.").arg(PeopleDatabase::shownPath(databasePath())));
}

bool ContactStore::fail(const QString &message)
{
    qCDebug(lcContacts).noquote() << "refused:" << message;
    m_lastError = message;
    return false;
}

bool ContactStore::failQuery(const QString &what, const QSqlError &error)
{
    return fail(m_database->describe(what, error));
}

// The columns to set, as the file names them, and their values; refused for a column the table lacks and for
// ID, which the database gives.
bool ContactStore::settableColumns(const QHash<QString, QVariant> &values, QStringList *names,
                                   QVariantList *bound)
{
    const QSqlDriver *driver = db().driver();
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        const QString name = canonicalColumn(it.key());
        if (name.isEmpty())
            return fail(QStringLiteral("The table people has no column %1.").arg(it.key()));
        if (name.compare(QLatin1String("ID"), Qt::CaseInsensitive) == 0)
            return fail(QStringLiteral("The column ID is assigned by the database and cannot be set."));
        *names << driver->escapeIdentifier(name, QSqlDriver::FieldName);
        *bound << it.value();
    }
    return true;
}

QString ContactStore::canonicalColumn(const QString &column) const
{
    const int index = columnIndex(column);
    return index < 0 ? QString() : m_columns.at(index);
}

// The columns by name, as last read: a query for "*" would change its shape under a reader when another
// program adds a column, and Qt's SQLite driver does not follow that.
QString ContactStore::selectedColumns() const
{
    const QSqlDriver *driver = db().driver();
    QStringList names;
    for (const QString &column : m_columns)
        names << driver->escapeIdentifier(column, QSqlDriver::FieldName);
    return names.join(QLatin1String(", "));
}

QSqlDatabase ContactStore::db() const
{
    return m_database->connection();
}
