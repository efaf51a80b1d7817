// A data source over the table people: record source, current row, reading, editing and deleting rows.
#pragma once

#include "core/contacts/peopledatabase.h"

#include <QHash>
#include <QObject>
#include <QSqlDatabase>
#include <QSqlError>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include <functional>

class PeopleSource : public QObject
{
    Q_OBJECT
public:
    enum class EditMode
    {
        None,
        Editing,
        Adding
    };

    // The only two record sources ever run: the table in natural order, and the table sorted by Person.
    static QString tableSource();
    static QString sortedSource();

    // A source on a connection of its own to the file.
    explicit PeopleSource(const QString &databasePath, QObject *parent = nullptr);
    // A source sharing the connection of the database, which it does not own and which must outlive it.
    explicit PeopleSource(PeopleDatabase *database, QObject *parent = nullptr);
    ~PeopleSource() override;

    bool open(QString *error = nullptr);
    bool isOpen() const;
    void close();

    bool setRecordSource(const QString &source);
    QString recordSource() const;
    // Each refresh takes at most the first limit rows of the record source; 0 takes them all. Takes effect
    // at the next refresh.
    void setRowLimit(int limit);
    int rowLimit() const { return m_rowLimit; }
    // Reads which rows the record source holds and the contents of the first of them; the others are read
    // when first asked for, as the file holds them then. When nothing was stored in the file since the last
    // refresh, the rows already read are kept and only the current row goes back to the first.
    bool refresh();

    bool moveFirst();
    bool moveLast();
    bool moveNext();
    bool moveTo(int row);
    int recordCount() const;
    int currentRow() const;
    QStringList columnNames() const;

    // A stored null is a valid but null QVariant; failure (no such row or column) is an invalid QVariant.
    QVariant value(const QString &column) const;
    QVariant valueAt(int row, const QString &column) const;
    // The position of a column in the rows read, or -1; it holds until a refresh reads the file again.
    int columnIndex(const QString &column) const;
    // As valueAt, with the column given by its position.
    QVariant valueInColumn(int row, int column) const;
    // What tells the loaded row apart from every other row of the file, even when IDs repeat or are null.
    qint64 rowKeyAt(int row) const;
    // The loaded row with that key, or -1.
    int rowOfKey(qint64 key) const;
    // True when the file, read now, no longer holds the loaded row (another program deleted it); false when
    // it does or when that cannot be told.
    bool isRowGone(int row) const;

    bool edit();
    bool addNew();
    bool setValue(const QString &column, const QVariant &value);
    bool update();
    void cancelUpdate();
    EditMode editMode() const;

    bool deleteCurrent();
    bool goToLastModified();

    QString ownName() const;
    // The own name as the last refresh read it, with no further look at the file: NotifyName of the first row
    // in natural order. Null when the record source is sorted or holds no row; ownName() reads it then.
    QString ownNameAsRead() const;
    // The first value of the column, in natural order over the whole table, that the test accepts; read from
    // the file row by row without keeping the rows. Invalid when no row's value is accepted or on failure.
    QVariant findValue(const QString &column, const std::function<bool(const QVariant &)> &accept);
    QString lastError() const;
    QString databasePath() const;
    PeopleDatabase *database() const { return m_database; }
    // The file at the path is no longer the one the rows were read from: refresh before storing.
    bool isStale() const;

signals:
    void changed();

private:
    bool requireOpen() const;
    bool fail(const QString &message) const;
    bool missRow(const QString &message) const;
    bool failQuery(const QString &what, const QSqlError &error) const;
    bool checkFile();
    QString canonicalColumn(const QString &column) const;
    bool readRow(qint64 key, QVector<QVariant> *row);
    bool readRows(const QVector<qint64> &keys, QHash<qint64, QVector<QVariant>> *rows) const;
    // The loaded contents of the row, read with its neighbours when not yet loaded; null when it cannot be.
    const QVector<QVariant> *rowAt(int row) const;
    QSqlDatabase db() const;

    PeopleDatabase *m_database;
    bool m_ownsDatabase = false;
    bool m_open = false;
    int m_generation = 0;
    QString m_recordSource;
    QStringList m_columns;
    int m_rowLimit = 0;
    // The keys of the rows in the record source's order; the contents of those read so far, by key. A
    // row gone from the file since the keys were read has an empty entry.
    QVector<qint64> m_rowKeys;
    mutable QHash<qint64, QVector<QVariant>> m_rows;
    int m_current = -1;
    EditMode m_editMode = EditMode::None;
    QStringList m_pendingColumns;
    QVector<QVariant> m_pendingValues;
    qint64 m_lastModifiedKey = -1;
    bool m_hasLastModified = false;
    mutable QString m_lastError;
    // What the loaded rows were read under; invalid when they must be read again.
    ContentStamp m_readStamp;
    QString m_readSource;
    int m_readLimit = 0;
    mutable ContentStamp m_ownNameStamp;
    mutable QString m_ownName;
};
