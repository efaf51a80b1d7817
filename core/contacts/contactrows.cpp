// The rows of the contact file in one order, as a grid shows them: how many at once, the keys and values of
// a row read with its neighbours when it is first asked for.
#include "core/contacts/contactrows.h"

#include <algorithm>

namespace {

// Rows read together when one of them is first asked for, and how many rows' values are kept at most (the
// keys of every page read are kept until the next reload).
constexpr int PageRows = 128;
constexpr int KeptRows = 32 * PageRows;

} // namespace

ContactRows::ContactRows(ContactStore *store) : m_store(store), m_generation(store->generation()) {}

bool ContactRows::reload(Counting counting)
{
    if (!m_store->checkFile())
        return failInStore();
    PeopleDatabase *database = m_store->database();
    const ContentStamp stamp = database->contentStamp();
    if (stamp.isValid() && stamp == m_readStamp && m_readOrder == m_order)
        return counting == Counting::Later || finishCount();
    m_readStamp = {};
    int count = 0;
    if (counting == Counting::Now && !m_store->countRows(&count))
        return failInStore();
    // Counting walks the whole file: the first page alone tells the count when it is not full.
    const int firstPage = counting == Counting::Now ? std::min(count, PageRows) : PageRows;
    QVector<qint64> first;
    if (firstPage > 0 && !m_store->readKeyPage(m_order, {}, 0, firstPage, false, &first))
        return failInStore();
    QHash<qint64, QVector<QVariant>> rows;
    if (!m_store->readRows(first, &rows))
        return failInStore();
    m_rows = std::move(rows);
    m_pages.clear();
    if (!first.isEmpty())
        m_pages.insert(0, first);
    m_counted = counting == Counting::Now || first.size() < PageRows;
    m_readCount = counting == Counting::Now ? count : int(first.size());
    m_addedCount = 0;
    m_removedCount = 0;
    m_touched.clear();
    m_generation = m_store->generation();
    m_readStamp = stamp;
    m_readOrder = m_order;
    return true;
}

bool ContactRows::finishCount()
{
    if (m_counted)
        return true;
    // Rows counted in another file would be shown as rows of this one.
    if (isStale())
        return fail(QStringLiteral("The contact file %1 is not the one the list was read from.")
                        .arg(PeopleDatabase::shownPath(m_store->databasePath())));
    int count = 0;
    if (!m_store->countRows(&count))
        return failInStore();
    m_readCount = std::max(count, m_readCount);
    m_counted = true;
    return true;
}

qint64 ContactRows::keyAt(int row) const
{
    return row < 0 || row >= count() ? -1 : keyAtPlace(placeOfRow(row));
}

int ContactRows::rowOfKey(qint64 key) const
{
    if (key < 0)
        return -1;
    for (const auto &[place, touched] : m_touched) {
        if (touched.key == key)
            return touched.removed ? -1 : rowOfPlace(place);
    }
    for (auto page = m_pages.cbegin(); page != m_pages.cend(); ++page) {
        const qsizetype index = page->indexOf(key);
        if (index >= 0)
            return rowOfPlace(page.key() * PageRows + int(index));
    }
    // Not read yet: its place is found by counting the rows before it in the file.
    if (isStale())
        return -1;
    int before = -1;
    if (!m_store->countBefore(m_readOrder, key, touchedKeys(), &before)) {
        failInStore();
        return -1;
    }
    if (before < 0)
        return -1;
    const int place = placeOfUntouched(before);
    if (place >= m_readCount)
        return -1;
    // Reads the page when not yet read; when it cannot be, lastError() says why.
    keyAtPlace(place);
    // After another program's changes the page, read from the other end, can hold the row elsewhere.
    const int first = place - place % PageRows;
    const qsizetype index = m_pages.value(place / PageRows).indexOf(key);
    return index < 0 ? -1 : rowOfPlace(first + int(index));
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
    const QVector<QVariant> *values = valuesAt(placeOfRow(row));
    return values ? values->value(index) : QVariant();
}

bool ContactRows::store(int row, const QHash<QString, QVariant> &values)
{
    if (!finishCount())
        return false;
    if (row < 0 || row >= count())
        return fail(QStringLiteral("There is no row %1.").arg(row));
    const int place = placeOfRow(row);
    const std::optional<ContactStore::RowRef> ref = refAtPlace(place);
    if (!ref)
        return false;
    // The rows change here along with the file.
    m_readStamp = {};
    QVector<QVariant> stored;
    if (!m_store->storeRow(*ref, values, &stored))
        return failInStore();
    // The row keeps its place, wherever its new values sort in the file.
    m_touched[place] = {ref->key, false};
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
    // Added rows come after the rows counted, which must not count them too.
    if (!finishCount())
        return false;
    m_readStamp = {};
    const qint64 key = m_store->insertRow(m_generation, values);
    if (key < 0)
        return failInStore();
    // Shown as the file now holds it, after the rows read; a row that cannot be read back is not shown.
    QHash<qint64, QVector<QVariant>> read;
    if (m_store->readRows({key}, &read) && !read.value(key).isEmpty()) {
        m_rows.insert(key, read.value(key));
        m_touched[m_readCount + m_addedCount] = {key, false};
        ++m_addedCount;
    }
    return true;
}

bool ContactRows::remove(int row)
{
    if (!finishCount())
        return false;
    if (row < 0 || row >= count())
        return fail(QStringLiteral("There is no row %1.").arg(row));
    const int place = placeOfRow(row);
    const std::optional<ContactStore::RowRef> ref = refAtPlace(place);
    if (!ref)
        return false;
    m_readStamp = {};
    qint64 ownNameMovedTo = -1;
    if (!m_store->deleteRow(*ref, &ownNameMovedTo))
        return failInStore();
    m_rows.remove(ref->key);
    m_touched[place] = {ref->key, true};
    ++m_removedCount;
    // Read again when next asked for, with the own name it took over.
    m_rows.remove(ownNameMovedTo);
    return true;
}

int ContactRows::placeOfRow(int row) const
{
    int place = row;
    for (const auto &[touchedPlace, touched] : m_touched) {
        if (touchedPlace > place)
            break;
        if (touched.removed)
            ++place;
    }
    return place;
}

int ContactRows::rowOfPlace(int place) const
{
    int row = place;
    for (const auto &[touchedPlace, touched] : m_touched) {
        if (touchedPlace > place)
            break;
        if (touched.removed) {
            if (touchedPlace == place)
                return -1;
            --row;
        }
    }
    return row;
}

qint64 ContactRows::keyAtPlace(int place) const
{
    const auto touched = m_touched.find(place);
    if (touched != m_touched.end())
        return touched->second.key;
    if (place < 0 || place >= m_readCount)
        return -1;
    const int page = place / PageRows;
    if (!m_pages.contains(page) && !readPage(page))
        return -1;
    const qint64 key = m_pages.value(page).value(place % PageRows, -1);
    if (key < 0)
        fail(QStringLiteral("The row is no longer in the contact file %1.")
                 .arg(PeopleDatabase::shownPath(m_store->databasePath())));
    return key;
}

QVector<qint64> ContactRows::touchedKeys() const
{
    QVector<qint64> keys;
    keys.reserve(qsizetype(m_touched.size()));
    for (const auto &entry : m_touched)
        keys << entry.second.key;
    return keys;
}

int ContactRows::untouchedBefore(int place) const
{
    int before = place;
    for (const auto &entry : m_touched) {
        if (entry.first >= place)
            break;
        --before;
    }
    return before;
}

int ContactRows::placeOfUntouched(int untouched) const
{
    int place = untouched;
    for (const auto &entry : m_touched) {
        if (entry.first > place)
            break;
        ++place;
    }
    return place;
}

// Every touched place lies on a page read before, so a page not yet read holds only untouched rows: it is
// read by its place among them, counted from the nearer end.
bool ContactRows::readPage(int page) const
{
    // Keys read from a file that is no longer the one in use would name other rows of the new file.
    if (isStale())
        return fail(QStringLiteral("The contact file %1 is not the one the list was read from.")
                        .arg(PeopleDatabase::shownPath(m_store->databasePath())));
    const int first = page * PageRows;
    const int size = std::min(PageRows, m_readCount - first);
    const int before = untouchedBefore(first);
    const int after = untouchedBefore(m_readCount) - before - size;
    const bool fromEnd = after < before;
    QVector<qint64> keys;
    if (!m_store->readKeyPage(m_readOrder, touchedKeys(), fromEnd ? after : before, size, fromEnd, &keys))
        return failInStore();
    const QVector<qint64> missing(std::max<qsizetype>(0, size - keys.size()), -1);
    m_pages.insert(page, fromEnd ? missing + keys : keys + missing);
    return true;
}

ContactStore::RowState ContactRows::rowState(int row) const
{
    if (isStale() || row < 0 || row >= count())
        return ContactStore::RowState::Unknown;
    const int place = placeOfRow(row);
    const qint64 key = keyAtPlace(place);
    if (key < 0) {
        // A page read in full with no row at the place: another program deleted it before it was read.
        const bool pageRead = place < m_readCount && m_pages.contains(place / PageRows);
        return pageRead ? ContactStore::RowState::Deleted : ContactStore::RowState::Unknown;
    }
    // A row whose values were never read is known by its key alone.
    ContactStore::RowRef ref{m_generation, key, {}, {}};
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
    return refAtPlace(placeOfRow(row));
}

std::optional<ContactStore::RowRef> ContactRows::refAtPlace(int place) const
{
    // A row whose values cannot be read has nothing to guard a change with: nothing is changed under its key.
    const QVector<QVariant> *values = valuesAt(place);
    if (!values)
        return std::nullopt;
    return rowRef(keyAtPlace(place), *values);
}

ContactStore::RowRef ContactRows::rowRef(qint64 key, const QVector<QVariant> &values) const
{
    // The values were read with the store's columns of then; another program can only add columns after them.
    ContactStore::RowRef ref = m_store->rowRef(key, values);
    ref.generation = m_generation;
    return ref;
}

const QVector<QVariant> *ContactRows::valuesAt(int place) const
{
    const qint64 key = keyAtPlace(place);
    if (key < 0)
        return nullptr;
    auto found = m_rows.constFind(key);
    if (found == m_rows.constEnd()) {
        if (isStale()) {
            fail(QStringLiteral("The contact file %1 is not the one the list was read from.")
                     .arg(PeopleDatabase::shownPath(m_store->databasePath())));
            return nullptr;
        }
        QVector<qint64> keys{key};
        if (place < m_readCount) {
            for (const qint64 neighbour : m_pages.value(place / PageRows)) {
                if (neighbour >= 0 && neighbour != key && !m_rows.contains(neighbour))
                    keys << neighbour;
            }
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
