// A data source over the table people: record source, current row, reading, editing and deleting rows.
#pragma once

#include <QObject>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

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

    explicit PeopleSource(const QString &databasePath, QObject *parent = nullptr);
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

signals:
    void changed();

private:
    bool requireOpen() const;
    bool fail(const QString &message) const;
    bool failQuery(const QString &what, const QString &driverText) const;
    int columnIndex(const QString &column) const;
    QString canonicalColumn(const QString &column) const;
    bool readRow(const QString &keyColumn, qint64 key, QVector<QVariant> *row);
    int rowOfId(qint64 id) const;
    qint64 idAt(int row) const;

    QString m_path;
    QString m_connectionName;
    QSqlDatabase m_db;
    QString m_recordSource;
    QStringList m_columns;
    QVector<QVector<QVariant>> m_rows;
    int m_current = -1;
    EditMode m_editMode = EditMode::None;
    QStringList m_pendingColumns;
    QVector<QVariant> m_pendingValues;
    qint64 m_lastModifiedId = -1;
    bool m_hasLastModified = false;
    mutable QString m_lastError;
};
