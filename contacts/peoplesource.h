// A data source over the table people: record source, current row, reading, editing and deleting rows.
#pragma once

#include <QObject>
#include <QSqlDatabase>
#include <QSqlError>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

class PeopleDatabase;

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
    // What tells the loaded row apart from every other row of the file, even when IDs repeat or are null.
    qint64 rowKeyAt(int row) const;

    bool edit();
    bool addNew();
    bool setValue(const QString &column, const QVariant &value);
    bool update();
    void cancelUpdate();
    EditMode editMode() const;

    bool deleteCurrent();
    bool goToLastModified();

    QString ownName() const;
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
    bool failQuery(const QString &what, const QSqlError &error) const;
    bool checkFile();
    int columnIndex(const QString &column) const;
    QString canonicalColumn(const QString &column) const;
    bool readRow(qint64 key, QVector<QVariant> *row);
    int rowOfKey(qint64 key) const;
    QSqlDatabase db() const;

    PeopleDatabase *m_database;
    bool m_ownsDatabase = false;
    bool m_open = false;
    int m_generation = 0;
    QString m_recordSource;
    QStringList m_columns;
    QVector<QVector<QVariant>> m_rows;
    QVector<qint64> m_rowKeys;
    int m_current = -1;
    EditMode m_editMode = EditMode::None;
    QStringList m_pendingColumns;
    QVector<QVariant> m_pendingValues;
    qint64 m_lastModifiedKey = -1;
    bool m_hasLastModified = false;
    mutable QString m_lastError;
};
