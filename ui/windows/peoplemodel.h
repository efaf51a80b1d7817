// The People grid's table: ID, Person and IP Address of each contact, plus an empty line for a new one.
#pragma once

#include "core/contacts/contactrows.h"
#include "core/contacts/contactstore.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QString>
#include <QVariant>
#include <QVector>

#include <optional>
#include <utility>

class PeopleModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum Column
    {
        IdColumn = 0,
        PersonColumn = 1,
        IpColumn = 2,
        ColumnCount = 3
    };

    // The store must be open and outlive the model; it is not owned.
    explicit PeopleModel(ContactStore *store, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    // Stores the cell at once; on the empty last line it adds a contact. A refused store keeps the typed
    // text.
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    // Deletes the rows from the file one by one, the last first; the empty last line is never removed.
    bool removeRows(int row, int count, const QModelIndex &parent = QModelIndex()) override;

    // The empty line at the bottom where a new contact is typed.
    bool isNewRow(int row) const;
    int contactCount() const;

    // Stores a contact with every column empty, added after the loaded rows.
    bool addEmptyRow();
    // Takes effect at the next refresh.
    void setOrder(ContactStore::Order order) { m_rows.setOrder(order); }
    ContactStore::Order order() const { return m_rows.order(); }
    // Reads the rows again in the order; text typed but not stored stays on its row. Only the first rows
    // are there at once; the others come with ensureCounted().
    bool refresh();
    // Counts the rows not yet counted and tells the grid of them; every change counts first.
    bool ensureCounted();
    // Counts once after the rows were read, for a grid that has shown them: a failure is told once, and
    // what needs every row tries again.
    void countWhenShown();
    bool isCounted() const { return m_rows.isCounted(); }
    // Tries again to store every cell whose text could not be stored before.
    bool storeUnsaved();
    bool hasUnsaved() const;
    // The row of the contact last added or changed through this model, wherever the order puts it now; -1
    // when there is none or it was deleted.
    int lastChangedRow();

    // Typed text of contacts that another program deleted or changed while they were being changed (a
    // change lands only on the row as it was read), oldest first, waiting for the user's choice: kept as a
    // new contact, or dropped.
    bool hasVanishedEdit() const { return !m_vanished.isEmpty(); }
    // The oldest such edit as the grid showed it, by column.
    QHash<int, QString> vanishedEdit() const;
    // Whether the oldest such edit's contact is still in the file, changed or under its key another row.
    bool vanishedEditWasChanged() const;
    // Stores the oldest such edit as a new contact, or drops it; either way it is no longer waiting. False
    // when it was to be kept and could not be stored (it then waits on the empty line, as typed text does).
    bool settleVanishedEdit(bool keepAsNew);

    ContactStore *store() const { return m_rows.store(); }

signals:
    // The database refused a step; the text says what was not stored and why.
    void failed(const QString &message);
    // An edit now waits for a choice (see vanishedEdit()); told once per contact.
    void editVanished();

private:
    // A row as the grid shows it.
    struct Contact
    {
        QVariant id;
        qint64 key = -1;
        QString person;
        QString ip;
    };

    bool report(const QString &what);
    Contact contactAt(int row) const;
    Contact readContact(int sourceRow) const;
    // The row read from the file for a row of the grid.
    int sourceRow(int row) const;
    void reloadAll();
    QString storedText(int row, int column) const;
    QString problemWith(int row, int column, bool newRow, bool unsaved) const;
    qint64 keyAt(int row) const;
    int rowOfKey(qint64 key) const;
    void reloadWhenStale();
    bool storeRow(int row, const QHash<int, QString> &values);
    bool addRow(const QHash<int, QString> &values);
    QHash<int, QString> shownRow(int row) const;
    void keepVanishedEdit(qint64 key, const QHash<int, QString> &values, bool changed);

    ContactRows m_rows;
    // The contacts the grid has been told of; their contents are read from the file as they are shown.
    int m_count = 0;
    // While the grid is told of a deletion already made in the file: the row and what it showed.
    std::optional<std::pair<int, Contact>> m_removing;
    // While set, the empty line already holds the contact just stored from it.
    std::optional<Contact> m_filledNewRow;
    // Typed text the database refused, by row key and column; the new line's text by column.
    QHash<qint64, QHash<int, QString>> m_unsaved;
    QHash<int, QString> m_unsavedNew;
    QHash<qint64, QString> m_unsavedReason;
    QString m_unsavedNewReason;
    struct VanishedEdit
    {
        qint64 key = -1;
        QHash<int, QString> values;
        bool changed = false;
    };
    QList<VanishedEdit> m_vanished;
    qint64 m_lastChanged = -1;
    bool m_countTried = false;
};
