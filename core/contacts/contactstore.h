// The contact file as its callers use it: the first rows, the own name, rows by key, and storing, adding and
// deleting one row by its key.
#pragma once

#include "core/contacts/peopledatabase.h"

#include <QHash>
#include <QObject>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

class QSqlError;

class ContactStore : public QObject
{
    Q_OBJECT
public:
    enum class Order
    {
        // The order in which the file keeps the rows: a new row comes last, after the own name.
        Natural,
        // As "SELECT * FROM people ORDER BY Person": an empty Person first, equal names in natural order.
        ByPerson
    };

    // A row as read: the key that tells it apart from every other row of the file, even when IDs repeat or
    // are null, and its values in the order of columnNames(). A stored null is a valid but null QVariant.
    struct Row
    {
        qint64 key = -1;
        QVector<QVariant> values;
    };

    // A row as a caller read it, to be changed later: the file it was read from, its key, and the values read
    // with it by column, which the row must still hold for a change to land on it (another program may have
    // deleted it and given its key to another row, or changed it). No columns when its values were never
    // read.
    struct RowRef
    {
        int generation = -1;
        qint64 key = -1;
        QStringList columns;
        QVector<QVariant> values;
    };
    // What the file, read now, holds under a row's key.
    enum class RowState
    {
        AsRead,
        Changed, // another row, or the row with other values
        Deleted,
        Unknown // the file cannot be read, or the row was read from another file
    };

    // A store on a connection of its own to the file.
    explicit ContactStore(const QString &databasePath, QObject *parent = nullptr);
    // A store sharing the connection of the database, which it does not own and which must outlive it.
    explicit ContactStore(PeopleDatabase *database, QObject *parent = nullptr);
    ~ContactStore() override;

    bool open(QString *error = nullptr);
    bool isOpen() const;
    void close();

    PeopleDatabase *database() const { return m_database; }
    QString databasePath() const;
    QString lastError() const { return m_lastError; }

    // Moves to the file now at the path when another program replaced or deleted it (told through the
    // database's fileNotice); false when the file at the path cannot be used.
    bool checkFile();
    // Counts the files the connection has been on: keys read under one generation name nothing in another.
    int generation() const;

    // The table's columns as last read from the file.
    QStringList columnNames() const { return m_columns; }
    // The position of a column, found without regard to case, or -1.
    int columnIndex(const QString &column) const;

    // The first count rows in natural order, whole, in one read.
    bool readFirstRows(int count, QVector<Row> *rows);
    // The keys of the rows in the order, every one or the first limit; the columns are read again with them.
    bool readKeys(Order order, int limit, QVector<qint64> *keys);
    // How many rows the file holds; the columns are read again with them.
    bool countRows(int *count);
    // A run of keys in the order, leaving out the excluded keys: limit keys after the first offset ones, or,
    // counted from the end, the limit keys before the last offset ones (still given in the order).
    bool readKeyPage(Order order, const QVector<qint64> &excluded, int offset, int limit, bool fromEnd,
                     QVector<qint64> *keys);
    // How many rows, leaving out the excluded keys, come before the row with the key in the order; -1 when no
    // row has the key.
    bool countBefore(Order order, qint64 key, const QVector<qint64> &excluded, int *before);
    // The values of the rows with these keys; a key whose row is no longer in the file gets an empty entry.
    bool readRows(const QVector<qint64> &keys, QHash<qint64, QVector<QVariant>> *rows);

    // NotifyName of the first row in natural order as stored: null when it holds no value, invalid when there
    // is no row or it cannot be read. Read again only when something was stored in the file since.
    QVariant ownName();
    enum class OwnNameResult
    {
        Stored,
        NoRow,
        Failed
    };
    OwnNameResult setOwnName(const QString &name);

    // The row read with these values, in the order of columnNames(), from the file in use now.
    RowRef rowRef(qint64 key, const QVector<QVariant> &values) const;

    // Stores the values, by column name, into the row. On success *stored holds the row as the file now has
    // it (empty when it cannot be read back).
    bool storeRow(const RowRef &row, const QHash<QString, QVariant> &values,
                  QVector<QVariant> *stored = nullptr);
    // Adds a row with the values and returns its key, or -1. ID is given by the database. Refused when the
    // caller's rows were read from another file than the one in use (generation), as storing would be.
    qint64 insertRow(int generation, const QHash<QString, QVariant> &values);
    // Deletes the row. The own name lives in the first row: when that row goes, its NotifyName moves to the
    // new first row, whose key is then put in *ownNameMovedTo (else -1).
    bool deleteRow(const RowRef &row, qint64 *ownNameMovedTo = nullptr);
    RowState rowState(const RowRef &row);
    // True when the file, read now, no longer holds the row as read (another program deleted or changed it);
    // false when it does or when that cannot be told.
    bool isRowGone(const RowRef &row);

signals:
    // A row was stored, added or deleted through this store.
    void changed();

private:
    bool requireOpen();
    bool fail(const QString &message);
    bool failQuery(const QString &what, const QSqlError &error);
    bool refuseOtherFile(const RowRef &row, const QString &message);
    QString rowCondition(const RowRef &row, QVariantList *bound) const;
    QString notAsReadMessage(const RowRef &row, bool deleting);
    bool settableColumns(const QHash<QString, QVariant> &values, QStringList *names, QVariantList *bound);
    QString canonicalColumn(const QString &column) const;
    bool readColumns();
    void indexPersons();
    QString selectedColumns() const;
    QSqlDatabase db() const;

    PeopleDatabase *m_database;
    bool m_ownsDatabase = false;
    bool m_open = false;
    QStringList m_columns;
    QString m_lastError;
    ContentStamp m_ownNameStamp;
    // The file the index for the order by Person was last made sure of in.
    int m_personIndexGeneration = -1;
    QVariant m_ownName;
};
