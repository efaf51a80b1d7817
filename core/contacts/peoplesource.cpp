// A data source over the table people: record source, current row, reading, editing and deleting rows.
#include "core/contacts/peoplesource.h"

#include "core/contacts/contactslog.h"
#include "core/contacts/peopledatabase.h"

#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include <algorithm>
#include <utility>

namespace {

// A stored null stays a null of its column's type; a read never turns it into an empty text.
QVariant nullSafe(const QVariant &value)
{
    // Any value read is made valid: an invalid one becomes a null QString. Callers can then tell a
    // stored null (valid but null) from the invalid QVariant that valueAt returns on failure, and
    // ownNameAsRead relies on this.
    if (!value.isValid())
        return QVariant(QMetaType::fromType<QString>());
    return value;
}

// The row key comes first in every query; the columns of the table follow it.
QVector<QVariant> rowOf(const QSqlQuery &query, int columns)
{
    // Query column 0 holds the row key, so table column i sits at query index i + 1. With 5
    // columns, query values 1 to 5 fill row entries 0 to 4.
    QVector<QVariant> row;
    row.reserve(columns);
    for (int i = 0; i < columns; ++i)
        row << nullSafe(query.value(i + 1));
    return row;
}

// Rows read together when one of them is first asked for, and how many contents are kept at most.
constexpr int PageRows = 128;
// 32 pages of 128 rows, so 4096 rows. rowAt drops every kept row before it reads a page that would
// go past this.
constexpr int KeptRows = 32 * PageRows;

} // namespace

// Only this text and sortedSource are accepted as record sources. refresh compares against them to
// pick the row order and never runs either text itself.
QString PeopleSource::tableSource()
{
    return QStringLiteral("people");
}

QString PeopleSource::sortedSource()
{
    return QStringLiteral("SELECT * FROM people ORDER BY Person");
}

// This source owns the database it creates, so close also closes the connection.
PeopleSource::PeopleSource(const QString &databasePath, QObject *parent)
    : QObject(parent), m_database(new PeopleDatabase(databasePath, this)), m_ownsDatabase(true),
      m_recordSource(tableSource())
{
}

// This source shares a database given by the caller; close leaves its connection open.
PeopleSource::PeopleSource(PeopleDatabase *database, QObject *parent)
    : QObject(parent), m_database(database), m_recordSource(tableSource())
{
}

PeopleSource::~PeopleSource()
{
    close();
}

// m_open is set before refresh because refresh starts with requireOpen. If the first read fails,
// the source goes back to closed and reports that read's error.
bool PeopleSource::open(QString *error)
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
    if (!refresh()) {
        const QString failure = m_lastError;
        close();
        m_lastError = failure;
        if (error)
            *error = failure;
        return false;
    }
    return true;
}

bool PeopleSource::isOpen() const
{
    return m_open;
}

// Every stamp is reset as well as the rows, so after a reopen the cached stamps cannot match and
// nothing read earlier is reused.
void PeopleSource::close()
{
    if (!m_open)
        return;
    m_open = false;
    // A shared connection stays open for the other sources; it may even be gone already at shutdown.
    if (m_ownsDatabase)
        m_database->close();
    m_columns.clear();
    m_rows.clear();
    m_rowKeys.clear();
    m_current = -1;
    m_readStamp = {};
    m_ownNameStamp = {};
    cancelUpdate();
}

// An unknown text is refused and the source stays as it was. A new source takes effect at the next
// refresh, since refresh compares m_readSource.
bool PeopleSource::setRecordSource(const QString &source)
{
    if (source != tableSource() && source != sortedSource())
        return fail(QStringLiteral("The record source \"%1\" is not one of the known sources.").arg(source));
    m_recordSource = source;
    return true;
}

QString PeopleSource::recordSource() const
{
    return m_recordSource;
}

// A negative limit becomes 0, and 0 means no limit: refresh adds LIMIT only when the limit is
// above 0.
void PeopleSource::setRowLimit(int limit)
{
    m_rowLimit = std::max(limit, 0);
}

// Reads every row key but only the first page of contents. With 300 rows it keeps 300 keys and
// reads rows 0 to 127; rowAt fetches the rest page by page. If the content stamp, source and limit
// all match the last read, the loaded rows are kept and only the current row goes back to the
// first.
bool PeopleSource::refresh()
{
    if (!requireOpen())
        return false;
    cancelUpdate();
    if (!checkFile())
        return false;
    const ContentStamp stamp = m_database->contentStamp();
    if (stamp.isValid() && stamp == m_readStamp && m_readSource == m_recordSource &&
        m_readLimit == m_rowLimit) {
        m_current = m_rowKeys.isEmpty() ? -1 : 0;
        return true;
    }
    // Cleared before reading, so a read that fails midway leaves no stamp that could later match
    // and skip a needed read.
    m_readStamp = {};
    const QString key = m_database->rowKey();
    QSqlQuery query(db());
    query.setForwardOnly(true);
    // LIMIT 0 yields the column names from the result's record without reading any row.
    if (!query.exec(QStringLiteral("SELECT * FROM people LIMIT 0")))
        return failQuery(tr("read the contacts"), query.lastError());
    const QSqlRecord record = query.record();
    QStringList columns;
    for (int i = 0; i < record.count(); ++i)
        columns << record.fieldName(i);
    query.finish();

    // Natural order is the order in which SQLite keeps the rows: a new row comes last, after the own name.
    QString text = m_recordSource == tableSource()
                       ? QStringLiteral("SELECT %1 FROM people ORDER BY %1").arg(key)
                       : QStringLiteral("SELECT %1 FROM people ORDER BY Person, %1").arg(key);
    if (m_rowLimit > 0)
        text += QStringLiteral(" LIMIT %1").arg(m_rowLimit);
    if (!query.exec(text))
        return failQuery(tr("read the contacts"), query.lastError());
    QVector<qint64> keys;
    while (query.next())
        keys << query.value(0).toLongLong();
    if (query.lastError().isValid())
        return failQuery(tr("read the contacts"), query.lastError());
    query.finish();

    // readRows builds rows with m_columns.size(), so the new column list must be in place first.
    // On failure the old list comes back, so it matches the old rows that are still kept.
    const QStringList oldColumns = std::exchange(m_columns, columns);
    QHash<qint64, QVector<QVariant>> rows;
    if (!readRows(keys.mid(0, PageRows), &rows)) {
        m_columns = oldColumns;
        return false;
    }

    m_rows = rows;
    m_rowKeys = keys;
    // Ties the keys to the file they were read from; isStale compares this with the database's
    // generation once checkFile has moved to another file.
    m_generation = m_database->generation();
    m_current = m_rowKeys.isEmpty() ? -1 : 0;
    m_readStamp = stamp;
    m_readSource = m_recordSource;
    m_readLimit = m_rowLimit;
    return true;
}

bool PeopleSource::moveFirst()
{
    return moveTo(0);
}

bool PeopleSource::moveLast()
{
    return moveTo(recordCount() - 1);
}

// On the last row this fails through missRow ("There is no row N.") and is not logged, which is
// how a walk over the rows ends.
bool PeopleSource::moveNext()
{
    if (m_current < 0)
        return missRow(QStringLiteral("There is no current row to move on from."));
    return moveTo(m_current + 1);
}

// Moving, even to the same row, drops any pending edit or addition.
bool PeopleSource::moveTo(int row)
{
    if (row < 0 || row >= recordCount())
        return missRow(m_rowKeys.isEmpty() ? QStringLiteral("There are no rows.")
                                           : QStringLiteral("There is no row %1.").arg(row));
    cancelUpdate();
    m_current = row;
    return true;
}

int PeopleSource::recordCount() const
{
    return int(m_rowKeys.size());
}

int PeopleSource::currentRow() const
{
    return m_current;
}

QStringList PeopleSource::columnNames() const
{
    return m_columns;
}

QVariant PeopleSource::value(const QString &column) const
{
    if (m_current < 0) {
        missRow(QStringLiteral("There is no current row to read %1 from.").arg(column));
        return {};
    }
    return valueAt(m_current, column);
}

// Column names match without regard to case. Every failure returns an invalid QVariant and sets
// lastError; a row not yet loaded is read here through rowAt.
QVariant PeopleSource::valueAt(int row, const QString &column) const
{
    if (row < 0 || row >= recordCount()) {
        missRow(QStringLiteral("There is no row %1.").arg(row));
        return {};
    }
    const int index = columnIndex(column);
    if (index < 0) {
        fail(QStringLiteral("The table people has no column %1.").arg(column));
        return {};
    }
    const QVector<QVariant> *contents = rowAt(row);
    return contents ? contents->at(index) : QVariant();
}

// Same as valueAt, but the column is given by its position in columnNames.
QVariant PeopleSource::valueInColumn(int row, int column) const
{
    if (row < 0 || row >= recordCount() || column < 0 || column >= m_columns.size()) {
        fail(QStringLiteral("There is no row %1 or no column %2.").arg(row).arg(column));
        return {};
    }
    const QVector<QVariant> *contents = rowAt(row);
    return contents ? contents->at(column) : QVariant();
}

// Any values already pending are dropped, so setValue calls must come after edit or addNew.
bool PeopleSource::edit()
{
    if (!requireOpen())
        return false;
    if (m_current < 0)
        return fail(QStringLiteral("There is no current row to edit."));
    cancelUpdate();
    m_editMode = EditMode::Editing;
    return true;
}

bool PeopleSource::addNew()
{
    if (!requireOpen())
        return false;
    cancelUpdate();
    m_editMode = EditMode::Adding;
    return true;
}

// Values are kept under the table's spelling of the column. Setting "person" and then "Person"
// leaves one pending Person with the second value. ID is refused because update, or SQLite, gives
// it.
bool PeopleSource::setValue(const QString &column, const QVariant &value)
{
    if (m_editMode == EditMode::None)
        return fail(QStringLiteral("No row is being edited or added, so %1 cannot be set.").arg(column));
    const QString name = canonicalColumn(column);
    if (name.isEmpty())
        return fail(QStringLiteral("The table people has no column %1.").arg(column));
    if (name.compare(QLatin1String("ID"), Qt::CaseInsensitive) == 0)
        return fail(QStringLiteral("The column ID is assigned by the database and cannot be set."));
    const qsizetype at = m_pendingColumns.indexOf(name);
    if (at >= 0) {
        m_pendingValues[at] = value;
    } else {
        m_pendingColumns << name;
        m_pendingValues << value;
    }
    return true;
}

bool PeopleSource::update()
{
    if (!requireOpen())
        return false;
    // The loaded rows change here along with the file.
    m_readStamp = {};
    if (m_editMode == EditMode::None)
        return fail(tr("No row is being edited or added, so there is nothing to store."));
    if (!checkFile())
        return false;
    // After checkFile has moved to another file, the loaded keys name rows of the old file, so the
    // store is refused.
    if (isStale())
        return fail(tr("The contact file %1 is not the one the list was read from, so nothing was stored. "
                       "The list is read again from the file now in use: make the change again.")
                        .arg(PeopleDatabase::shownPath(databasePath())));

    QSqlDatabase connection = db();
    QStringList names;
    // Names are escaped by the driver because they are put into the statement text; only values go
    // through bind markers.
    for (const QString &column : std::as_const(m_pendingColumns))
        names << connection.driver()->escapeIdentifier(column, QSqlDriver::FieldName);

    const QString key = m_database->rowKey();
    QSqlQuery query(connection);
    qint64 rowKey = -1;
    if (m_editMode == EditMode::Editing) {
        rowKey = m_rowKeys.at(m_current);
        // With pending Person and Phone the statement reads UPDATE people SET Person = ?, Phone =
        // ? WHERE key = ? AND ID IS ?. Names are escaped, and key is the row key name. When
        // nothing is pending, no statement runs, but the row is still read again and changed is
        // emitted.
        if (!names.isEmpty()) {
            // The ID read with the row guards against a row key that another program has given to another
            // row since (a VACUUM renumbers rows of a table without an INTEGER PRIMARY KEY).
            query.prepare(QStringLiteral("UPDATE people SET %1 = ? WHERE %2 = ? AND ID IS ?")
                              .arg(names.join(QLatin1String(" = ?, ")), key));
            for (const QVariant &value : std::as_const(m_pendingValues))
                query.addBindValue(value);
            query.addBindValue(rowKey);
            // IS rather than = so a row whose ID is null still matches its own null.
            query.addBindValue(valueAt(m_current, QStringLiteral("ID")));
            if (!query.exec())
                return failQuery(tr("store the change"), query.lastError());
            // No row matched, so the key or the ID no longer belongs to the row that was read.
            if (query.numRowsAffected() < 1)
                return fail(tr("The row cannot be stored: it is no longer in the contact file %1.")
                                .arg(PeopleDatabase::shownPath(databasePath())));
        }
    } else {
        QStringList values;
        for (int i = 0; i < names.size(); ++i)
            values << QStringLiteral("?");
        // SQLite numbers a new row itself when ID is the table's key; otherwise it gets the next number.
        if (!m_database->idIsRowKey()) {
            names << QStringLiteral("ID");
            values << QStringLiteral(
                "(SELECT COALESCE(MAX(ID), 0) + 1 FROM people WHERE typeof(ID) = 'integer')");
        }
        // With nothing set and ID as the row key there is no column to name, so DEFAULT VALUES is
        // used.
        query.prepare(names.isEmpty()
                          ? QStringLiteral("INSERT INTO people DEFAULT VALUES")
                          : QStringLiteral("INSERT INTO people (%1) VALUES (%2)")
                                .arg(names.join(QLatin1String(", ")), values.join(QLatin1String(", "))));
        for (const QVariant &value : std::as_const(m_pendingValues))
            query.addBindValue(value);
        if (!query.exec())
            return failQuery(tr("store the new contact"), query.lastError());
        // For SQLite, lastInsertId is the row key of the new row, which readRow then reads back.
        rowKey = query.lastInsertId().toLongLong();
    }
    query.finish();

    // The stored row is shown as the file now holds it: changed in place, or added after the loaded rows.
    QVector<QVariant> stored;
    // If the stored row cannot be read back, it is not shown, yet the store still counts as done.
    // A new row always goes to the end of the list, whatever the order, and becomes current only
    // when there was none.
    if (readRow(rowKey, &stored)) {
        m_rows.insert(rowKey, stored);
        if (m_editMode == EditMode::Adding) {
            m_rowKeys << rowKey;
            if (m_current < 0)
                m_current = recordCount() - 1;
        }
    }
    qCDebug(lcContacts).noquote() << "stored row" << rowKey
                                  << (QLatin1Char('(') + m_pendingColumns.join(QStringLiteral(", ")) +
                                      QLatin1Char(')'))
                                  << "in" << databasePath();
    // Remembered for goToLastModified, and forgotten by deleteCurrent when that row is deleted.
    m_lastModifiedKey = rowKey;
    m_hasLastModified = true;
    m_editMode = EditMode::None;
    m_pendingColumns.clear();
    m_pendingValues.clear();
    emit changed();
    return true;
}

void PeopleSource::cancelUpdate()
{
    m_editMode = EditMode::None;
    m_pendingColumns.clear();
    m_pendingValues.clear();
}

PeopleSource::EditMode PeopleSource::editMode() const
{
    return m_editMode;
}

bool PeopleSource::deleteCurrent()
{
    if (!requireOpen())
        return false;
    // Cleared first, so the next refresh reads the file again whether or not the deletion
    // succeeds.
    m_readStamp = {};
    if (m_current < 0)
        return fail(tr("There is no current row to delete."));
    cancelUpdate();
    if (!checkFile())
        return false;
    if (isStale())
        return fail(tr("The contact file %1 is not the one the list was read from, so nothing was deleted. "
                       "The list is read again from the file now in use: delete again if you still want to.")
                        .arg(PeopleDatabase::shownPath(databasePath())));
    const qint64 rowKey = m_rowKeys.at(m_current);
    const QVariant id = valueAt(m_current, QStringLiteral("ID"));
    const QString key = m_database->rowKey();
    const QString gone = tr("The row cannot be deleted: it is no longer in the contact file %1.")
                             .arg(PeopleDatabase::shownPath(databasePath()));

    // The own name lives in the first row: when that row goes, its NotifyName moves to the new first row.
    QSqlQuery query(db());
    // Takes the error before finish clears it, then rolls back on a separate query. Any NotifyName
    // already moved is undone together with the deletion.
    const auto abandon = [&](const QString &what, bool withReason) {
        const QSqlError error = query.lastError();
        query.finish();
        QSqlQuery(db()).exec(QStringLiteral("ROLLBACK"));
        return withReason ? failQuery(what, error) : fail(what);
    };
    // IMMEDIATE takes the write lock at once, so no other writer can change which row is first
    // between the check below and the DELETE.
    if (!query.exec(QStringLiteral("BEGIN IMMEDIATE")))
        return failQuery(tr("delete the row"), query.lastError());
    if (!query.exec(QStringLiteral("SELECT %1, NotifyName FROM people ORDER BY %1 LIMIT 1").arg(key)))
        return abandon(tr("delete the row"), true);
    if (!query.next())
        return abandon(gone, false);
    // The first row in row key order holds the own name, whatever order the list is shown in.
    const bool deletingFirst = query.value(0).toLongLong() == rowKey;
    const QVariant ownName = nullSafe(query.value(1));
    query.finish();

    qint64 nextFirstKey = -1;
    if (deletingFirst) {
        // The next higher key becomes the new first row. When there is none, because the only row
        // is being deleted, the name goes with that row.
        query.prepare(QStringLiteral("SELECT %1 FROM people WHERE %1 > ? ORDER BY %1 LIMIT 1").arg(key));
        query.addBindValue(rowKey);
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
    // The ID read with the row guards against a row key reused for another row, as in update.
    query.prepare(QStringLiteral("DELETE FROM people WHERE %1 = ? AND ID IS ?").arg(key));
    query.addBindValue(rowKey);
    query.addBindValue(id);
    if (!query.exec())
        return abandon(tr("delete the row"), true);
    // No row deleted means it is already gone; rolling back also undoes the NotifyName move.
    if (query.numRowsAffected() < 1)
        return abandon(gone, false);
    if (!query.exec(QStringLiteral("COMMIT")))
        return abandon(tr("delete the row"), true);

    // The loaded copy is brought in line with the file without reading it again. The new first row
    // gets the moved name only if its contents are loaded; find(-1) finds nothing when no name
    // moved.
    m_rows.remove(rowKey);
    m_rowKeys.remove(m_current);
    const int notifyColumn = columnIndex(QStringLiteral("NotifyName"));
    const auto movedTo = m_rows.find(nextFirstKey);
    if (nextFirstKey >= 0 && movedTo != m_rows.end() && notifyColumn >= 0 && !movedTo->isEmpty())
        (*movedTo)[notifyColumn] = ownName;
    // Deleting the last of 5 rows (row 4) makes row 3 current; deleting the only row makes it -1.
    if (m_current >= recordCount())
        m_current = recordCount() - 1;
    if (m_hasLastModified && m_lastModifiedKey == rowKey)
        m_hasLastModified = false;
    qCDebug(lcContacts).noquote() << "deleted row" << rowKey << "in" << databasePath();
    emit changed();
    return true;
}

bool PeopleSource::goToLastModified()
{
    if (!m_hasLastModified)
        return fail(tr("No row has been added or changed yet."));
    // Searches only the loaded keys, so a row left out by a row limit, or dropped by a refresh,
    // cannot be gone to.
    const int row = rowOfKey(m_lastModifiedKey);
    if (row < 0)
        return fail(tr("The row last added or changed is not among the loaded rows."));
    return moveTo(row);
}

// Reads the file directly rather than the loaded rows, and reuses the last answer while the
// content stamp is unchanged. An invalid stamp never reuses it. An empty table gives an empty
// name.
QString PeopleSource::ownName() const
{
    if (!requireOpen())
        return {};
    if (!m_database->isOpen()) {
        fail(tr("The contact file %1 is not open.").arg(PeopleDatabase::shownPath(databasePath())));
        return {};
    }
    const ContentStamp stamp = m_database->contentStamp();
    if (stamp.isValid() && stamp == m_ownNameStamp)
        return m_ownName;
    // Cleared before the query, so a failed read does not leave the old name counting as current.
    m_ownNameStamp = {};
    QSqlQuery query(db());
    if (!query.exec(
            QStringLiteral("SELECT NotifyName FROM people ORDER BY %1 LIMIT 1").arg(m_database->rowKey()))) {
        failQuery(tr("read your name"), query.lastError());
        return {};
    }
    if (query.next())
        m_ownName = query.value(0).toString();
    else if (query.lastError().isValid()) {
        failQuery(tr("read your name"), query.lastError());
        return {};
    } else
        m_ownName.clear();
    m_ownNameStamp = stamp;
    return m_ownName;
}

// Answers from the loaded rows alone, and only in natural order after a complete read, where row 0
// is the first row of the file. A null QString means unknown; an empty one means no name is
// stored.
QString PeopleSource::ownNameAsRead() const
{
    if (m_recordSource != tableSource() || m_rowKeys.isEmpty() || !m_readStamp.isValid())
        return QString();
    const QVariant name = valueAt(0, QStringLiteral("NotifyName"));
    if (!name.isValid())
        return QString();
    // A stored null is no name: empty, not null.
    return name.isNull() ? QStringLiteral("") : name.toString();
}

// Scans the whole column in row key order and returns the first value that accept takes. It
// returns an invalid QVariant when none is taken, setting lastError only when the read fails. The
// loaded rows are not touched.
QVariant PeopleSource::findValue(const QString &column, const std::function<bool(const QVariant &)> &accept)
{
    if (!requireOpen() || !checkFile())
        return {};
    const QString name = canonicalColumn(column);
    if (name.isEmpty()) {
        fail(QStringLiteral("The table people has no column %1.").arg(column));
        return {};
    }
    QSqlQuery query(db());
    query.setForwardOnly(true);
    if (!query.exec(
            QStringLiteral("SELECT %1 FROM people ORDER BY %2")
                .arg(db().driver()->escapeIdentifier(name, QSqlDriver::FieldName), m_database->rowKey()))) {
        failQuery(tr("read the contacts"), query.lastError());
        return {};
    }
    while (query.next()) {
        const QVariant value = nullSafe(query.value(0));
        if (accept(value))
            return value;
    }
    if (query.lastError().isValid())
        failQuery(tr("read the contacts"), query.lastError());
    return {};
}

QString PeopleSource::lastError() const
{
    return m_lastError;
}

QString PeopleSource::databasePath() const
{
    return m_database->path();
}

// True once checkFile has moved the connection to another file since the last complete refresh.
bool PeopleSource::isStale() const
{
    return m_generation != m_database->generation();
}

// Gives -1 for a row outside the list instead of failing.
qint64 PeopleSource::rowKeyAt(int row) const
{
    return row < 0 || row >= m_rowKeys.size() ? -1 : m_rowKeys.at(row);
}

bool PeopleSource::requireOpen() const
{
    // A closed connection under an open source is one that checkFile may open again.
    if (isOpen())
        return true;
    return fail(tr("The contact file %1 is not open.").arg(PeopleDatabase::shownPath(databasePath())));
}

// A successful check may still have moved to another file and raised the generation, so callers
// that write must test isStale afterwards.
bool PeopleSource::checkFile()
{
    QString error;
    return m_database->checkFile(&error) || fail(error);
}

bool PeopleSource::fail(const QString &message) const
{
    qCDebug(lcContacts).noquote() << "refused:" << message;
    m_lastError = message;
    return false;
}

// Walking past the last row is how a walk ends, not a refusal: told to the caller, not to the log.
bool PeopleSource::missRow(const QString &message) const
{
    m_lastError = message;
    return false;
}

bool PeopleSource::failQuery(const QString &what, const QSqlError &error) const
{
    return fail(m_database->describe(what, error));
}

QSqlDatabase PeopleSource::db() const
{
    return m_database->connection();
}

// Linear search without regard to case; -1 when the table has no such column.
int PeopleSource::columnIndex(const QString &column) const
{
    for (int i = 0; i < m_columns.size(); ++i) {
        if (m_columns.at(i).compare(column, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

QString PeopleSource::canonicalColumn(const QString &column) const
{
    const int index = columnIndex(column);
    return index < 0 ? QString() : m_columns.at(index);
}

// One IN query with a marker per key; rowAt and refresh pass at most one page of 128 keys. Each
// key asked for is first entered as an empty row, so a key with no row in the file stays marked as
// gone and is not asked for again.
bool PeopleSource::readRows(const QVector<qint64> &keys, QHash<qint64, QVector<QVariant>> *rows) const
{
    if (keys.isEmpty())
        return true;
    QStringList marks;
    for (qsizetype i = 0; i < keys.size(); ++i)
        marks << QStringLiteral("?");
    QSqlQuery query(db());
    query.setForwardOnly(true);
    query.prepare(QStringLiteral("SELECT %1, * FROM people WHERE %1 IN (%2)")
                      .arg(m_database->rowKey(), marks.join(QLatin1Char(','))));
    for (const qint64 key : keys)
        query.addBindValue(key);
    if (!query.exec())
        return failQuery(tr("read the contacts"), query.lastError());
    // A row that another program has deleted since its key was read is known to be gone.
    for (const qint64 key : keys)
        rows->insert(key, {});
    while (query.next())
        rows->insert(query.value(0).toLongLong(), rowOf(query, int(m_columns.size())));
    if (query.lastError().isValid())
        return failQuery(tr("read the contacts"), query.lastError());
    return true;
}

// Reads a missing row's whole page at once. Row 300 gives first = 300 - 300 % 128 = 256, so rows
// 256 to 383, or to the last row, are read where not already kept. If that would keep more than
// KeptRows, the kept rows are dropped first, and the key is then looked up again.
const QVector<QVariant> *PeopleSource::rowAt(int row) const
{
    const qint64 key = m_rowKeys.at(row);
    auto found = m_rows.constFind(key);
    if (found == m_rows.constEnd()) {
        // Keys read from a file that is no longer the one in use would name other rows of the new file.
        if (isStale()) {
            fail(QStringLiteral("The contact file %1 is not the one the list was read from.")
                     .arg(PeopleDatabase::shownPath(databasePath())));
            return nullptr;
        }
        const int first = row - row % PageRows;
        QVector<qint64> keys;
        for (int i = first; i < std::min(first + PageRows, recordCount()); ++i) {
            if (!m_rows.contains(m_rowKeys.at(i)))
                keys << m_rowKeys.at(i);
        }
        if (m_rows.size() + keys.size() > KeptRows)
            m_rows.clear();
        if (!readRows(keys, &m_rows))
            return nullptr;
        found = m_rows.constFind(key);
    }
    // An empty row is one that readRows found missing from the file.
    if (found == m_rows.constEnd() || found->isEmpty()) {
        fail(QStringLiteral("The row is no longer in the contact file %1.")
                 .arg(PeopleDatabase::shownPath(databasePath())));
        return nullptr;
    }
    return &*found;
}

// Returns false without setting lastError, both on a failed query and on a missing row.
bool PeopleSource::readRow(qint64 key, QVector<QVariant> *row)
{
    QSqlQuery query(db());
    query.setForwardOnly(true);
    query.prepare(QStringLiteral("SELECT %1, * FROM people WHERE %1 = ?").arg(m_database->rowKey()));
    query.addBindValue(key);
    if (!query.exec() || !query.next())
        return false;
    *row = rowOf(query, m_columns.size());
    return true;
}

int PeopleSource::rowOfKey(qint64 key) const
{
    // Linear search over the loaded keys; a negative key is never looked for.
    return key < 0 ? -1 : int(m_rowKeys.indexOf(key));
}

// Answers true only when the query ran without error and found no row. It answers false whenever
// it cannot tell: closed, stale, out of range or a failed query. When the row's contents are
// loaded, its ID must match too, so a row key now used by another row counts as gone.
bool PeopleSource::isRowGone(int row) const
{
    if (!isOpen() || isStale() || row < 0 || row >= m_rowKeys.size())
        return false;
    const auto loaded = m_rows.constFind(m_rowKeys.at(row));
    const bool withId = loaded != m_rows.constEnd() && !loaded->isEmpty();
    QSqlQuery query(db());
    query.setForwardOnly(true);
    // As a change tells it: the row key, and the ID read with the row when it was read.
    query.prepare(QStringLiteral("SELECT 1 FROM people WHERE %1 = ?%2")
                      .arg(m_database->rowKey(), withId ? QStringLiteral(" AND ID IS ?") : QString()));
    query.addBindValue(m_rowKeys.at(row));
    if (withId)
        query.addBindValue(loaded->value(columnIndex(QStringLiteral("ID"))));
    if (!query.exec())
        return false;
    return !query.next() && !query.lastError().isValid();
}
