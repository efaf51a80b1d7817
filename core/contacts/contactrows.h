// The rows of the contact file in one order, as a grid shows them: every key read at once, the values of a
// row read with its neighbours when it is first asked for.
#pragma once

#include "core/contacts/contactstore.h"
#include "core/contacts/peopledatabase.h"

#include <QHash>
#include <QString>
#include <QVariant>
#include <QVector>

#include <optional>

class ContactRows
{
public:
    // The store must outlive the rows.
    explicit ContactRows(ContactStore *store);

    ContactStore *store() const { return m_store; }
    // Takes effect at the next reload.
    void setOrder(ContactStore::Order order) { m_order = order; }
    ContactStore::Order order() const { return m_order; }

    // Reads which rows the file holds in the order, and the values of the first of them. When nothing was
    // stored in the file since the last read and the order is the same, the rows already read are kept.
    bool reload();

    int count() const { return int(m_keys.size()); }
    qint64 keyAt(int row) const;
    // The row with that key, or -1.
    int rowOfKey(qint64 key) const;
    // A stored null is a valid but null QVariant; failure (no such row or column, the row is gone) is an
    // invalid QVariant, and lastError() says why.
    QVariant value(int row, const QString &column) const;

    // Stores the values, by column name, into the row, which then shows what the file holds.
    bool store(int row, const QHash<QString, QVariant> &values);
    // Adds a contact with the values; it comes after the rows read, as the file holds it.
    bool append(const QHash<QString, QVariant> &values);
    bool remove(int row);

    // What the file, read now, holds under the row's key, compared with the row as read.
    ContactStore::RowState rowState(int row) const;
    // True when the file, read now, no longer holds the row as read (another program deleted or changed it).
    bool isRowGone(int row) const;
    // The row as read, to guard a change made later: none when its values cannot be read (lastError() says
    // why).
    std::optional<ContactStore::RowRef> refAt(int row) const;
    // The file at the path is no longer the one the rows were read from: reload before storing.
    bool isStale() const;
    QString lastError() const { return m_lastError; }

private:
    // The values of the row, read with its neighbours when not yet read; null when they cannot be.
    const QVector<QVariant> *valuesAt(int row) const;
    ContactStore::RowRef rowRef(qint64 key, const QVector<QVariant> &values) const;
    bool fail(const QString &message) const;
    bool failInStore() const;

    ContactStore *m_store;
    ContactStore::Order m_order = ContactStore::Order::Natural;
    QVector<qint64> m_keys;
    // The values of the rows read so far, by key; a row found gone from the file has an empty entry.
    mutable QHash<qint64, QVector<QVariant>> m_rows;
    int m_generation;
    // What the rows were read under; invalid when they must be read again.
    ContentStamp m_readStamp;
    ContactStore::Order m_readOrder = ContactStore::Order::Natural;
    mutable QString m_lastError;
};
