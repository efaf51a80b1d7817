// The rows of the contact file in one order, as a grid shows them: how many at once, the keys and values of
// a row read with its neighbours when it is first asked for.
#pragma once

#include "core/contacts/contactstore.h"
#include "core/contacts/peopledatabase.h"

#include <QHash>
#include <QString>
#include <QVariant>
#include <QVector>

#include <map>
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

    enum class Counting
    {
        Now,
        // When the first rows fill a page, the others are counted by finishCount(); until then count() is
        // the rows read.
        Later
    };

    // Counts the rows the file holds and reads the first of them. When nothing was stored in the file since
    // the last read and the order is the same, the rows already read are kept. The rows keep the places they
    // were counted in until the next reload: a row stored through them stays where it was, a removed one
    // leaves its place, an added one comes after the others. Another program's changes show at the next
    // reload; rows first read after such a change are read from the file as it is then, so one may be
    // missing or shown twice until then, while a change still lands only on the row as read.
    bool reload(Counting counting = Counting::Now);
    // Counts the rows not yet counted, from the file as it is now; the rows read keep their places even when
    // another program has deleted some since. Storing, adding and removing count first.
    bool finishCount();
    bool isCounted() const { return m_counted; }

    int count() const { return m_readCount + m_addedCount - m_removedCount; }
    // The key of the row, or -1 when there is no such row or it cannot be read (lastError() says why).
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
    // A place in the rows as counted, the own changes since then included, that a store, a removal or an
    // addition has touched.
    struct Touched
    {
        qint64 key = -1;
        bool removed = false;
    };

    // Places count as at the reload, then the added rows after them; removed places are still counted.
    int placeOfRow(int row) const;
    int rowOfPlace(int place) const;
    qint64 keyAtPlace(int place) const;
    // The keys of the rows as counted that no own change has touched, in the order, are those the file holds
    // without the touched keys.
    QVector<qint64> touchedKeys() const;
    int untouchedBefore(int place) const;
    int placeOfUntouched(int untouched) const;
    bool readPage(int page) const;
    std::optional<ContactStore::RowRef> refAtPlace(int place) const;
    // The values of the row at the place, read with its neighbours when not yet read; null when they cannot
    // be.
    const QVector<QVariant> *valuesAt(int place) const;
    ContactStore::RowRef rowRef(qint64 key, const QVector<QVariant> &values) const;
    bool fail(const QString &message) const;
    bool failInStore() const;

    ContactStore *m_store;
    ContactStore::Order m_order = ContactStore::Order::Natural;
    int m_readCount = 0;
    bool m_counted = true;
    int m_addedCount = 0;
    int m_removedCount = 0;
    std::map<int, Touched> m_touched;
    // The keys of each page of places read so far, kept until the next reload so that a row read once keeps
    // its place; a page cut short by another program's deletions holds -1 for the missing rows.
    mutable QHash<int, QVector<qint64>> m_pages;
    // The values of the rows read so far, by key; a row found gone from the file has an empty entry.
    mutable QHash<qint64, QVector<QVariant>> m_rows;
    int m_generation;
    // What the rows were read under; invalid when they must be read again.
    ContentStamp m_readStamp;
    ContactStore::Order m_readOrder = ContactStore::Order::Natural;
    mutable QString m_lastError;
};
