// The rows of the contact file in one order, as a grid shows them: every key read at once, the values of a
// row read with its neighbours when it is first asked for.
#include "core/contacts/contactrows.h"

#include <algorithm>

namespace {

// Rows read together when one of them is first asked for, and how many are kept at most.
constexpr int PageRows = 128;
constexpr int KeptRows = 32 * PageRows;

} // namespace

ContactRows::ContactRows(ContactStore *store) : m_store(store), m_generation(store->generation()) {}

bool ContactRows::reload()
{
    if (!m_store->checkFile())
        return failInStore();
    PeopleDatabase *database = m_store->database();
    const ContentStamp stamp = database->contentStamp();
    if (stamp.isValid() && stamp == m_readStamp && m_readOrder == m_order)
        return true;
    m_readStamp = {};
    QVector<qint64> keys;
    if (!m_store->readKeys(m_order, 0, &keys))
        return failInStore();
    QHash<qint64, QVector<QVariant>> rows;
    if (!m_store->readRows(keys.mid(0, PageRows), &rows))
        return failInStore();
    m_rows = std::move(rows);
    m_keys = std::move(keys);
    m_generation = m_store->generation();
    m_readStamp = stamp;
    m_readOrder = m_order;
    return true;
}

qint64 ContactRows::keyAt(int row) const
{
    return row < 0 || row >= m_keys.size() ? -1 : m_keys.at(row);
}

int ContactRows::rowOfKey(qint64 key) const
{
    return key < 0 ? -1 : int(m_keys.indexOf(key));
}

QVariant ContactRows::value(int row, const QString &column) const
{
    if (row < 0 || row >= count()) {
        fail(QStringLiteral("There is no row %1.").arg(row));
        return {};
    }
    const int index = m_store->columnIndex(column);
    if (index < 0) {
        fail(QStringLiteral("The table people has no column %1.").arg(column));
        return {};
    }
    const QVector<QVariant> *values = valuesAt(row);
    return values ? values->value(index) : QVariant();
}

bool ContactRows::store(int row, const QHash<QString, QVariant> &values)
{
    if (row < 0 || row >= count())
        return fail(QStringLiteral("There is no row %1.").arg(row));
    // The rows change here along with the file.
    m_readStamp = {};
    const std::optional<ContactStore::RowRef> ref = refAt(row);
    if (!ref)
        return false;
    QVector<QVariant> stored;
    if (!m_store->storeRow(*ref, values, &stored))
        return failInStore();
    // The row is guarded by what the file holds now; when that cannot be read back, it is read when next
    // shown.
    if (!stored.isEmpty())
        m_rows.insert(ref->key, stored);
    else
        m_rows.remove(ref->key);
    return true;
}

bool ContactRows::append(const QHash<QString, QVariant> &values)
{
    m_readStamp = {};
    const qint64 key = m_store->insertRow(m_generation, values);
    if (key < 0)
        return failInStore();
    // Shown as the file now holds it, after the rows read; a row that cannot be read back is not shown.
    QHash<qint64, QVector<QVariant>> read;
    if (m_store->readRows({key}, &read) && !read.value(key).isEmpty()) {
        m_rows.insert(key, read.value(key));
        m_keys << key;
    }
    return true;
}

bool ContactRows::remove(int row)
{
    if (row < 0 || row >= count())
        return fail(QStringLiteral("There is no row %1.").arg(row));
    m_readStamp = {};
    const std::optional<ContactStore::RowRef> ref = refAt(row);
    if (!ref)
        return false;
    qint64 ownNameMovedTo = -1;
    if (!m_store->deleteRow(*ref, &ownNameMovedTo))
        return failInStore();
    m_rows.remove(ref->key);
    m_keys.remove(row);
    // Read again when next asked for, with the own name it took over.
    m_rows.remove(ownNameMovedTo);
    return true;
}

ContactStore::RowState ContactRows::rowState(int row) const
{
    if (isStale() || row < 0 || row >= count())
        return ContactStore::RowState::Unknown;
    // A row whose values were never read is known by its key alone.
    ContactStore::RowRef ref{m_generation, m_keys.at(row), {}, {}};
    const auto read = m_rows.constFind(ref.key);
    if (read != m_rows.constEnd() && !read->isEmpty())
        ref = rowRef(ref.key, *read);
    return m_store->rowState(ref);
}

bool ContactRows::isRowGone(int row) const
{
    const ContactStore::RowState state = rowState(row);
    return state == ContactStore::RowState::Changed || state == ContactStore::RowState::Deleted;
}

bool ContactRows::isStale() const
{
    return m_generation != m_store->generation();
}

std::optional<ContactStore::RowRef> ContactRows::refAt(int row) const
{
    if (row < 0 || row >= count()) {
        fail(QStringLiteral("There is no row %1.").arg(row));
        return std::nullopt;
    }
    // A row whose values cannot be read has nothing to guard a change with: nothing is changed under its key.
    const QVector<QVariant> *values = valuesAt(row);
    if (!values)
        return std::nullopt;
    return rowRef(m_keys.at(row), *values);
}

ContactStore::RowRef ContactRows::rowRef(qint64 key, const QVector<QVariant> &values) const
{
    // The values were read with the store's columns of then; another program can only add columns after them.
    ContactStore::RowRef ref = m_store->rowRef(key, values);
    ref.generation = m_generation;
    return ref;
}

const QVector<QVariant> *ContactRows::valuesAt(int row) const
{
    const qint64 key = m_keys.at(row);
    auto found = m_rows.constFind(key);
    if (found == m_rows.constEnd()) {
        // Keys read from a file that is no longer the one in use would name other rows of the new file.
        if (isStale()) {
            fail(QStringLiteral("The contact file %1 is not the one the list was read from.")
                     .arg(PeopleDatabase::shownPath(m_store->databasePath())));
            return nullptr;
        }
        const int first = row - row % PageRows;
        QVector<qint64> keys;
        for (int i = first; i < std::min(first + PageRows, count()); ++i) {
            if (!m_rows.contains(m_keys.at(i)))
                keys << m_keys.at(i);
        }
        if (m_rows.size() + keys.size() > KeptRows)
            m_rows.clear();
        if (!m_store->readRows(keys, &m_rows)) {
            failInStore();
            return nullptr;
        }
        found = m_rows.constFind(key);
    }
    if (found == m_rows.constEnd() || found->isEmpty()) {
        fail(QStringLiteral("The row is no longer in the contact file %1.")
                 .arg(PeopleDatabase::shownPath(m_store->databasePath())));
        return nullptr;
    }
    return &*found;
}

bool ContactRows::fail(const QString &message) const
{
    m_lastError = message;
    return false;
}

bool ContactRows::failInStore() const
{
    return fail(m_store->lastError());
}
