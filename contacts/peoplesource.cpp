// A data source over the table people: record source, current row, reading, editing and deleting rows.
#include "contacts/peoplesource.h"

#include "contacts/peopledatabase.h"

#include <QAtomicInt>
#include <QDir>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

namespace {

QString naturalOrderQuery()
{
    // The plain table source is read in ascending ID order.
    return QStringLiteral("SELECT * FROM people ORDER BY ID");
}

// A stored null stays a null of its column's type; a read never turns it into an empty text.
QVariant nullSafe(const QVariant &value)
{
    // An invalid value becomes a null QVariant of type QString, so isNull() stays true and every
    // empty cell has the same type.
    if (!value.isValid())
        return QVariant(QMetaType::fromType<QString>());
    return value;
}

// Reads the first `columns` values by position, so the row lines up with m_columns.
QVector<QVariant> rowOf(const QSqlQuery &query, int columns)
{
    QVector<QVariant> row;
    row.reserve(columns);
    for (int i = 0; i < columns; ++i)
        row << nullSafe(query.value(i));
    return row;
}

} // namespace

QString PeopleSource::tableSource()
{
    return QStringLiteral("people");
}

QString PeopleSource::sortedSource()
{
    return QStringLiteral("SELECT * FROM people ORDER BY Person");
}

// Nothing is read until open(); the record source starts as the plain table.
PeopleSource::PeopleSource(const QString &databasePath, QObject *parent)
    : QObject(parent), m_path(databasePath), m_recordSource(tableSource())
{
}

PeopleSource::~PeopleSource()
{
    close();
}

bool PeopleSource::open(QString *error)
{
    // A second open() on an open source does nothing and succeeds.
    if (isOpen())
        return true;
    QString reason;
    // The file, folder and table are checked or created first; on refusal no connection is made.
    if (!PeopleDatabase::ensure(m_path, &reason)) {
        m_lastError = reason;
        if (error)
            *error = reason;
        return false;
    }

    static QAtomicInt counter;
    // Unique connection names let several sources, and the check connections of ensure(), exist
    // side by side.
    m_connectionName = QStringLiteral("tavrin-people-%1").arg(counter.fetchAndAddRelaxed(1));
    m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connectionName);
    m_db.setDatabaseName(m_path);
    // Waits for a moment when the other data source is writing, instead of failing at once.
    m_db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=3000"));
    bool ok = m_db.open();
    if (!ok) {
        failQuery(tr("the file cannot be opened"), m_db.lastError().text());
    } else {
        // WAL lets both data sources read while one writes; FULL makes a stored row survive even a crash.
        QSqlQuery query(m_db);
        ok = query.exec(QStringLiteral("PRAGMA journal_mode=WAL")) &&
             query.exec(QStringLiteral("PRAGMA synchronous=FULL"));
        if (!ok)
            failQuery(tr("the file cannot be prepared for sharing"), query.lastError().text());
    }
    // A failed first read also makes open() fail.
    if (ok)
        ok = refresh();
    if (!ok) {
        // close() resets the source, so the reason is kept aside and set again for lastError() and
        // *error.
        const QString reason = m_lastError;
        close();
        m_lastError = reason;
        if (error)
            *error = reason;
    }
    return ok;
}

bool PeopleSource::isOpen() const
{
    return m_db.isOpen();
}

void PeopleSource::close()
{
    // An empty connection name means never opened or already closed, so a second close() and the
    // destructor's call do nothing.
    if (m_connectionName.isEmpty())
        return;
    m_db.close();
    // The handle is dropped before removeDatabase, so no copy of the connection is still held.
    m_db = QSqlDatabase();
    QSqlDatabase::removeDatabase(m_connectionName);
    m_connectionName.clear();
    m_columns.clear();
    m_rows.clear();
    m_current = -1;
    cancelUpdate();
}

bool PeopleSource::setRecordSource(const QString &source)
{
    // Only the two fixed texts are accepted; the new source takes effect at the next refresh(),
    // which the caller has to make.
    if (source != tableSource() && source != sortedSource())
        return fail(tr("The record source \"%1\" is not one of the known sources.").arg(source));
    m_recordSource = source;
    return true;
}

QString PeopleSource::recordSource() const
{
    return m_recordSource;
}

bool PeopleSource::refresh()
{
    if (!requireOpen())
        return false;
    cancelUpdate();
    QSqlQuery query(m_db);
    query.setForwardOnly(true);
    // Any other record source is the sorted one, since setRecordSource lets through only these
    // two.
    const QString text = m_recordSource == tableSource() ? naturalOrderQuery() : sortedSource();
    if (!query.exec(text))
        return failQuery(tr("the rows cannot be read"), query.lastError().text());

    const QSqlRecord record = query.record();
    QStringList columns;
    for (int i = 0; i < record.count(); ++i)
        columns << record.fieldName(i);
    // Rows are read into locals and stored only when the whole read succeeds, so a failed refresh
    // keeps the rows and current row already loaded.
    QVector<QVector<QVariant>> rows;
    while (query.next())
        rows << rowOf(query, columns.size());
    if (query.lastError().isValid())
        return failQuery(tr("the rows cannot be read"), query.lastError().text());

    m_columns = columns;
    m_rows = rows;
    // After a refresh the current row is the first one, or -1 when the table is empty.
    m_current = m_rows.isEmpty() ? -1 : 0;
    return true;
}

bool PeopleSource::moveFirst()
{
    return moveTo(0);
}

bool PeopleSource::moveLast()
{
    // With no rows this asks for row -1 and fails with "There are no rows."
    return moveTo(m_rows.size() - 1);
}

bool PeopleSource::moveNext()
{
    if (m_current < 0)
        return fail(tr("There is no current row to move on from."));
    // Moving past the last row fails and leaves the current row where it was.
    return moveTo(m_current + 1);
}

bool PeopleSource::moveTo(int row)
{
    if (row < 0 || row >= m_rows.size())
        return fail(m_rows.isEmpty() ? tr("There are no rows.") : tr("There is no row %1.").arg(row));
    // A pending edit or addition is dropped only when the move succeeds.
    cancelUpdate();
    m_current = row;
    return true;
}

int PeopleSource::recordCount() const
{
    return m_rows.size();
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
        // Errors go through the const fail(), which records the text; the invalid QVariant
        // returned marks the failure, since stored nulls come back as valid null QString variants.
        fail(tr("There is no current row to read %1 from.").arg(column));
        return {};
    }
    return valueAt(m_current, column);
}

QVariant PeopleSource::valueAt(int row, const QString &column) const
{
    if (row < 0 || row >= m_rows.size()) {
        fail(tr("There is no row %1.").arg(row));
        return {};
    }
    // Column names match without regard to case.
    const int index = columnIndex(column);
    if (index < 0) {
        fail(tr("The table people has no column %1.").arg(column));
        return {};
    }
    return m_rows.at(row).at(index);
}

bool PeopleSource::edit()
{
    if (!requireOpen())
        return false;
    // Editing needs a current row; addNew() does not.
    if (m_current < 0)
        return fail(tr("There is no current row to edit."));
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

bool PeopleSource::setValue(const QString &column, const QVariant &value)
{
    if (m_editMode == EditMode::None)
        return fail(tr("No row is being edited or added, so %1 cannot be set.").arg(column));
    // The stored spelling is used, so setting "ip" to A and then "Ip" to B leaves one pending
    // entry, Ip = B.
    const QString name = canonicalColumn(column);
    if (name.isEmpty())
        return fail(tr("The table people has no column %1.").arg(column));
    // ID is assigned by the database, on insert as well as on edit.
    if (name.compare(QLatin1String("ID"), Qt::CaseInsensitive) == 0)
        return fail(tr("The column ID is assigned by the database and cannot be set."));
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
    if (m_editMode == EditMode::None)
        return fail(tr("No row is being edited or added, so there is nothing to store."));

    QStringList names;
    // Column names are quoted by the driver before they go into the SQL text; values are always
    // bound, never placed in the text.
    for (const QString &column : std::as_const(m_pendingColumns))
        names << m_db.driver()->escapeIdentifier(column, QSqlDriver::FieldName);

    QSqlQuery query(m_db);
    qint64 id = -1;
    if (m_editMode == EditMode::Editing) {
        id = idAt(m_current);
        // An edit with no values set runs no statement, yet still rereads the row and emits
        // changed().
        if (!names.isEmpty()) {
            // With pending Person and Ip, joining on " = ?, " gives UPDATE people SET "Person" =
            // ?, "Ip" = ? WHERE ID = ?, with the values bound in setValue order and the ID last.
            query.prepare(QStringLiteral("UPDATE people SET %1 = ? WHERE ID = ?")
                              .arg(names.join(QLatin1String(" = ?, "))));
            for (const QVariant &value : std::as_const(m_pendingValues))
                query.addBindValue(value);
            query.addBindValue(id);
            if (!query.exec())
                return failQuery(tr("the row cannot be stored"), query.lastError().text());
            // No row matched the ID, so the row was deleted from the file after it was loaded.
            if (query.numRowsAffected() < 1)
                return fail(tr("The row cannot be stored: it is no longer in the file."));
        }
    } else {
        if (names.isEmpty()) {
            // An addition with no values set inserts a row of column defaults.
            query.prepare(QStringLiteral("INSERT INTO people DEFAULT VALUES"));
        } else {
            QStringList marks;
            for (int i = 0; i < names.size(); ++i)
                marks << QStringLiteral("?");
            // Two pending columns give INSERT INTO people ("Person", "Ip") VALUES (?, ?).
            query.prepare(QStringLiteral("INSERT INTO people (%1) VALUES (%2)")
                              .arg(names.join(QLatin1String(", ")), marks.join(QLatin1String(", "))));
            for (const QVariant &value : std::as_const(m_pendingValues))
                query.addBindValue(value);
        }
        if (!query.exec())
            return failQuery(tr("the new row cannot be stored"), query.lastError().text());
        // lastInsertId() is SQLite's rowid, so the new row is read back by rowid and its ID is
        // then taken from the row read.
        id = query.lastInsertId().toLongLong();
    }
    query.finish();

    // The stored row is shown as the file now holds it: changed in place, or added after the loaded rows.
    QVector<QVariant> stored;
    // If the row cannot be read back the store still succeeds, but the loaded rows stay as they
    // were.
    const bool reread =
        readRow(m_editMode == EditMode::Adding ? QStringLiteral("rowid") : QStringLiteral("ID"), id, &stored);
    const int idColumn = columnIndex(QStringLiteral("ID"));
    if (reread && m_editMode == EditMode::Adding && idColumn >= 0)
        id = stored.at(idColumn).toLongLong();
    if (m_editMode == EditMode::Editing) {
        if (reread)
            m_rows[m_current] = stored;
    } else if (reread) {
        // A new row is appended after the loaded rows whatever the record source's order; it
        // becomes current only when there was no current row.
        m_rows << stored;
        if (m_current < 0)
            m_current = m_rows.size() - 1;
    }
    // Kept so goToLastModified() can find the row again later.
    m_lastModifiedId = id;
    m_hasLastModified = true;
    m_editMode = EditMode::None;
    m_pendingColumns.clear();
    m_pendingValues.clear();
    emit changed();
    return true;
}

void PeopleSource::cancelUpdate()
{
    // Drops pending values without touching the file; refresh, a successful move, edit, addNew,
    // deleteCurrent and close all call it.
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
    if (m_current < 0)
        return fail(tr("There is no current row to delete."));
    cancelUpdate();
    const qint64 id = idAt(m_current);

    // The own name lives in the first row: when that row goes, its NotifyName moves to the new first row.
    QSqlQuery query(m_db);
    // The driver text is read before finish() and the ROLLBACK run; with no driver text the plain
    // message is kept.
    const auto abandon = [&](const QString &what) {
        const QString text = query.lastError().text();
        query.finish();
        QSqlQuery(m_db).exec(QStringLiteral("ROLLBACK"));
        return text.isEmpty() ? fail(what) : failQuery(what, text);
    };
    // The deletion and the moving of the own name form one write transaction, so either both
    // happen or neither does.
    if (!query.exec(QStringLiteral("BEGIN IMMEDIATE")))
        return failQuery(tr("the row cannot be deleted"), query.lastError().text());
    if (!query.exec(QStringLiteral("SELECT ID, NotifyName FROM people ORDER BY ID LIMIT 1")))
        return abandon(tr("the row cannot be deleted"));
    if (!query.next())
        return abandon(tr("The row cannot be deleted: it is no longer in the file."));
    // Compared with the lowest ID in the file, not the first loaded row, so the sorted record
    // source makes no difference.
    const bool deletingFirst = query.value(0).toLongLong() == id;
    const QVariant ownName = nullSafe(query.value(1));
    query.finish();

    qint64 nextFirstId = -1;
    // Example: IDs 3, 5 and 9 with the own name on 3; deleting 3 first writes that NotifyName into
    // row 5, then deletes 3. Deleting the only row moves nothing.
    if (deletingFirst) {
        query.prepare(QStringLiteral("SELECT ID FROM people WHERE ID > ? ORDER BY ID LIMIT 1"));
        query.addBindValue(id);
        if (!query.exec())
            return abandon(tr("the row cannot be deleted"));
        if (query.next())
            nextFirstId = query.value(0).toLongLong();
        query.finish();
        if (nextFirstId >= 0) {
            query.prepare(QStringLiteral("UPDATE people SET NotifyName = ? WHERE ID = ?"));
            query.addBindValue(ownName);
            query.addBindValue(nextFirstId);
            if (!query.exec())
                return abandon(tr("the own name cannot be kept"));
        }
    }
    query.prepare(QStringLiteral("DELETE FROM people WHERE ID = ?"));
    query.addBindValue(id);
    if (!query.exec())
        return abandon(tr("the row cannot be deleted"));
    // Zero rows affected means another connection already deleted it; the transaction is rolled
    // back.
    if (query.numRowsAffected() < 1)
        return abandon(tr("The row cannot be deleted: it is no longer in the file."));
    if (!query.exec(QStringLiteral("COMMIT")))
        return abandon(tr("the deletion cannot be written to the file"));

    // The loaded rows change only after the COMMIT succeeded.
    m_rows.remove(m_current);
    const int notifyColumn = columnIndex(QStringLiteral("NotifyName"));
    // Looked up after the removal, so the index already fits the shortened list; under the sorted
    // source the new first row can be anywhere.
    const int movedTo = rowOfId(nextFirstId);
    if (nextFirstId >= 0 && movedTo >= 0 && notifyColumn >= 0)
        m_rows[movedTo][notifyColumn] = ownName;
    // Deleting the last loaded row makes the row before it current; deleting the only row leaves
    // -1.
    if (m_current >= m_rows.size())
        m_current = m_rows.size() - 1;
    // The remembered row is forgotten when it is the one deleted.
    if (m_hasLastModified && m_lastModifiedId == id)
        m_hasLastModified = false;
    emit changed();
    return true;
}

bool PeopleSource::goToLastModified()
{
    if (!m_hasLastModified)
        return fail(tr("No row has been added or changed yet."));
    // Found by ID among the loaded rows, so it still works after a refresh reorders them, as long
    // as the row is loaded.
    const int row = rowOfId(m_lastModifiedId);
    if (row < 0)
        return fail(tr("The row last added or changed is not among the loaded rows."));
    return moveTo(row);
}

QString PeopleSource::ownName() const
{
    if (!requireOpen())
        return {};
    QSqlQuery query(m_db);
    // Read from the file, not the loaded rows, so it sees changes by other connections; an empty
    // table or a NULL NotifyName gives an empty string.
    if (!query.exec(QStringLiteral("SELECT NotifyName FROM people ORDER BY ID LIMIT 1"))) {
        failQuery(tr("the own name cannot be read"), query.lastError().text());
        return {};
    }
    return query.next() ? query.value(0).toString() : QString();
}

QString PeopleSource::lastError() const
{
    return m_lastError;
}

QString PeopleSource::databasePath() const
{
    return m_path;
}

bool PeopleSource::requireOpen() const
{
    if (isOpen())
        return true;
    return fail(tr("The contact database %1 is not open.").arg(QDir::toNativeSeparators(m_path)));
}

bool PeopleSource::fail(const QString &message) const
{
    m_lastError = message;
    return false;
}

bool PeopleSource::failQuery(const QString &what, const QString &driverText) const
{
    // Gives one sentence naming the file, what failed and the driver's text after a colon.
    return fail(
        tr("In the contact database %1 %2: %3.").arg(QDir::toNativeSeparators(m_path), what, driverText));
}

int PeopleSource::columnIndex(const QString &column) const
{
    for (int i = 0; i < m_columns.size(); ++i) {
        // The first column matching without regard to case wins.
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

bool PeopleSource::readRow(const QString &keyColumn, qint64 key, QVector<QVariant> *row)
{
    QSqlQuery query(m_db);
    query.setForwardOnly(true);
    // keyColumn goes into the SQL text itself; the callers pass only the fixed names rowid and ID.
    query.prepare(QStringLiteral("SELECT * FROM people WHERE %1 = ?").arg(keyColumn));
    query.addBindValue(key);
    // Fails when the statement fails or no row has that key; values are taken by position,
    // m_columns.size() of them, so the result must have the columns of the last refresh.
    if (!query.exec() || !query.next())
        return false;
    *row = rowOf(query, m_columns.size());
    return true;
}

int PeopleSource::rowOfId(qint64 id) const
{
    const int index = columnIndex(QStringLiteral("ID"));
    if (index < 0)
        return -1;
    for (int i = 0; i < m_rows.size(); ++i) {
        // The isNull check keeps a NULL ID, which toLongLong turns into 0, from matching id 0.
        if (m_rows.at(i).at(index).toLongLong() == id && !m_rows.at(i).at(index).isNull())
            return i;
    }
    return -1;
}

qint64 PeopleSource::idAt(int row) const
{
    const int index = columnIndex(QStringLiteral("ID"));
    // Gives -1 when there is no ID column or the row is out of range.
    return index < 0 || row < 0 || row >= m_rows.size() ? -1 : m_rows.at(row).at(index).toLongLong();
}
