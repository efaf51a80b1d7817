// The People grid's table: ID, Person and IP Address of each contact, plus an empty line for a new one.
#include "ui/windows/peoplemodel.h"

#include "core/contacts/peopledatabase.h"
#include "core/net/address.h"

#include <QBrush>
#include <QColor>
#include <QFont>
#include <QTextDocument>
#include <QTimer>

namespace {

QString columnName(int column)
{
    switch (column) {
    case PeopleModel::IdColumn:
        return QStringLiteral("ID");
    case PeopleModel::PersonColumn:
        return QStringLiteral("Person");
    case PeopleModel::IpColumn:
        return QStringLiteral("Ip");
    default:
        return {};
    }
}

QHash<QString, QVariant> byName(const QHash<int, QString> &values)
{
    QHash<QString, QVariant> named;
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        named.insert(columnName(it.key()), it.value());
    return named;
}

QString shownName(const QString &person)
{
    return person.trimmed().isEmpty() ? PeopleModel::tr("(no name)") : QStringLiteral("\"%1\"").arg(person);
}

} // namespace

PeopleModel::PeopleModel(ContactStore *store, QObject *parent) : QAbstractTableModel(parent), m_rows(store)
{
    // Told once whoever shows the model has had the chance to connect to failed().
    if (!m_rows.reload(ContactRows::Counting::Later))
        QTimer::singleShot(0, this, [this] { report(tr("The contact list could not be read.")); });
    reloadAll();
    // Another window found the file replaced or deleted: show the file that is now in use.
    connect(store->database(), &PeopleDatabase::fileNotice, this,
            [this] { QTimer::singleShot(0, this, &PeopleModel::reloadWhenStale); });
}

int PeopleModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_count + 1;
}

int PeopleModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

bool PeopleModel::isNewRow(int row) const
{
    return row == m_count && !m_filledNewRow;
}

int PeopleModel::contactCount() const
{
    return m_count;
}

PeopleModel::Contact PeopleModel::contactAt(int row) const
{
    if (m_removing && row == m_removing->first)
        return m_removing->second;
    if (row >= 0 && row < m_count)
        return readContact(sourceRow(row));
    if (row == m_count && m_filledNewRow)
        return *m_filledNewRow;
    return {};
}

int PeopleModel::sourceRow(int row) const
{
    return m_removing && row > m_removing->first ? row - 1 : row;
}

PeopleModel::Contact PeopleModel::readContact(int sourceRow) const
{
    return {m_rows.value(sourceRow, columnName(IdColumn)), m_rows.keyAt(sourceRow),
            m_rows.value(sourceRow, columnName(PersonColumn)).toString(),
            m_rows.value(sourceRow, columnName(IpColumn)).toString()};
}

void PeopleModel::reloadAll()
{
    m_count = m_rows.count();
    m_countTried = false;
}

QString PeopleModel::storedText(int row, int column) const
{
    if (isNewRow(row))
        return m_unsavedNew.value(column);
    const auto unsaved = m_unsaved.constFind(keyAt(row));
    if (unsaved != m_unsaved.constEnd() && unsaved->contains(column))
        return unsaved->value(column);
    const Contact contact = contactAt(row);
    return column == PersonColumn ? contact.person : column == IpColumn ? contact.ip : contact.id.toString();
}

QVariant PeopleModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid))
        return {};
    const int row = index.row();
    const int column = index.column();
    const bool newRow = isNewRow(row);
    const bool unsaved =
        newRow ? m_unsavedNew.contains(column) : m_unsaved.value(keyAt(row)).contains(column);

    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        if (column == IdColumn)
            return newRow ? QVariant() : contactAt(row).id;
        return storedText(row, column);
    case Qt::ForegroundRole:
        if (column == IpColumn && !(newRow && !unsaved) &&
            !ContactAddress::isAddress(storedText(row, column)))
            return QBrush(QColor(Qt::red));
        return {};
    case Qt::FontRole:
        if (unsaved) {
            QFont font;
            font.setItalic(true);
            return font;
        }
        return {};
    // What the tip says is the cell's description to screen readers, which do not see the red.
    case Qt::ToolTipRole: {
        // A typed address is shown as typed, never read as markup.
        const QString why = problemWith(row, column, newRow, unsaved);
        return why.isEmpty() ? QVariant() : QVariant(Qt::convertFromPlainText(why, Qt::WhiteSpaceNormal));
    }
    case Qt::AccessibleDescriptionRole: {
        const QString why = problemWith(row, column, newRow, unsaved);
        return why.isEmpty() ? QVariant() : QVariant(why);
    }
    default:
        return {};
    }
}

// What is wrong with a cell, in plain words: the cell's tip and its description to screen readers, which do
// not see the red.
QString PeopleModel::problemWith(int row, int column, bool newRow, bool unsaved) const
{
    if (unsaved) {
        const QString reason = newRow ? m_unsavedNewReason : m_unsavedReason.value(keyAt(row));
        return tr("Not stored yet: %1").arg(reason);
    }
    if (column != IpColumn || newRow)
        return {};
    const QString address = storedText(row, column).trimmed();
    if (address.isEmpty())
        return tr("This contact has no IP address and will not be notified.");
    if (!ContactAddress::isAddress(address)) {
        const QString meant = ContactAddress::likelyMeantAddress(address);
        if (!meant.isEmpty())
            return tr("This contact will not be notified: \"%1\" is not an IPv4 or IPv6 address.\n"
                      "Did you mean %2?")
                .arg(address, meant);
        return tr("This contact will not be notified: \"%1\" is not an IPv4 or IPv6 address.").arg(address);
    }
    return {};
}

QVariant PeopleModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Horizontal) {
        switch (section) {
        case IdColumn:
            return tr("ID");
        case PersonColumn:
            return tr("Person");
        case IpColumn:
            return tr("IP Address");
        default:
            return {};
        }
    }
    // The record selector of the empty line marks where a new contact is typed.
    return isNewRow(section) ? QStringLiteral("*") : QString();
}

Qt::ItemFlags PeopleModel::flags(const QModelIndex &index) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid))
        return Qt::NoItemFlags;
    Qt::ItemFlags result = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (index.column() != IdColumn)
        result |= Qt::ItemIsEditable;
    return result;
}

bool PeopleModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role != Qt::EditRole || !checkIndex(index, CheckIndexOption::IndexIsValid) ||
        index.column() == IdColumn)
        return false;
    // Counting puts the rows counted before the empty line, which then moves to the end.
    const bool onEmptyLine = index.row() == m_count;
    if (!ensureCounted())
        return false;
    const int row = onEmptyLine ? m_count : index.row();
    QString text = value.toString();
    // A cleared cell holds an empty text, as typed, not the null of a column never written.
    if (text.isNull())
        text = QStringLiteral("");
    // Leaving a cell unchanged stores nothing, so a null stays null and nothing counts as changed.
    if (text == storedText(row, index.column()))
        return true;

    if (isNewRow(row)) {
        QHash<int, QString> values = m_unsavedNew;
        values.insert(index.column(), text);
        return addRow(values);
    }
    QHash<int, QString> values = m_unsaved.value(keyAt(row));
    values.insert(index.column(), text);
    return storeRow(row, values);
}

bool PeopleModel::storeRow(int row, const QHash<int, QString> &values)
{
    const qint64 id = keyAt(row);
    const bool stored = m_rows.store(sourceRow(row), byName(values));
    const ContactStore::RowState state =
        stored ? ContactStore::RowState::AsRead : m_rows.rowState(sourceRow(row));
    // Trying again could never store it: the user chooses what becomes of the text instead.
    if (state == ContactStore::RowState::Changed || state == ContactStore::RowState::Deleted) {
        QHash<int, QString> whole = shownRow(row);
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            whole.insert(it.key(), it.value());
        m_unsaved.remove(id);
        m_unsavedReason.remove(id);
        keepVanishedEdit(id, whole, state == ContactStore::RowState::Changed);
        emit dataChanged(index(row, 0), index(row, ColumnCount - 1));
        return false;
    }
    if (stored) {
        m_unsaved.remove(id);
        m_unsavedReason.remove(id);
        m_lastChanged = id;
    } else {
        m_unsaved.insert(id, values);
        m_unsavedReason.insert(id, m_rows.lastError());
    }
    emit dataChanged(index(row, 0), index(row, ColumnCount - 1));
    if (stored)
        return true;
    return report(tr("The change to the contact %1 could not be stored. It stays in the grid in italics; "
                     "DONE tries again.")
                      .arg(shownName(storedText(row, PersonColumn))));
}

QHash<int, QString> PeopleModel::shownRow(int row) const
{
    return {{PersonColumn, storedText(row, PersonColumn)}, {IpColumn, storedText(row, IpColumn)}};
}

void PeopleModel::keepVanishedEdit(qint64 key, const QHash<int, QString> &values, bool changed)
{
    for (auto &waiting : m_vanished) {
        if (waiting.key == key) {
            waiting.values = values;
            waiting.changed = changed;
            return;
        }
    }
    m_vanished.append({key, values, changed});
    emit editVanished();
}

QHash<int, QString> PeopleModel::vanishedEdit() const
{
    return m_vanished.isEmpty() ? QHash<int, QString>() : m_vanished.constFirst().values;
}

bool PeopleModel::vanishedEditWasChanged() const
{
    return !m_vanished.isEmpty() && m_vanished.constFirst().changed;
}

bool PeopleModel::settleVanishedEdit(bool keepAsNew)
{
    if (m_vanished.isEmpty())
        return true;
    const auto waiting = m_vanished.takeFirst();
    bool kept = true;
    if (keepAsNew) {
        // Text already waiting on the empty line is stored first; while it cannot be, this edit waits too.
        if (!m_unsavedNew.isEmpty() && !addRow(m_unsavedNew)) {
            m_vanished.prepend(waiting);
            return false;
        }
        kept = addRow(waiting.values);
    }
    // The deleted contact leaves the grid.
    refresh();
    return kept;
}

bool PeopleModel::addRow(const QHash<int, QString> &values)
{
    const int row = m_count;
    if (!m_rows.append(byName(values))) {
        m_unsavedNew = values;
        m_unsavedNewReason = m_rows.lastError();
        emit dataChanged(index(row, 0), index(row, ColumnCount - 1));
        return report(tr("The new contact %1 could not be stored. It stays in the grid in italics; "
                         "DONE tries again.")
                          .arg(shownName(values.value(PersonColumn))));
    }
    m_unsavedNew.clear();
    m_unsavedNewReason.clear();
    m_lastChanged = m_rows.keyAt(m_rows.count() - 1);
    if (m_rows.count() != row + 1) {
        // The stored row could not be read back in place: show the file as it is.
        beginResetModel();
        reloadAll();
        endResetModel();
        return true;
    }
    // The empty line becomes the stored contact, then a fresh empty line follows it.
    m_filledNewRow = readContact(row);
    emit dataChanged(index(row, 0), index(row, ColumnCount - 1));
    emit headerDataChanged(Qt::Vertical, row, row);
    beginInsertRows(QModelIndex(), row + 1, row + 1);
    ++m_count;
    m_filledNewRow.reset();
    endInsertRows();
    return true;
}

bool PeopleModel::removeRows(int row, int count, const QModelIndex &parent)
{
    if (parent.isValid() || row < 0 || count < 1 || row + count > m_count || !ensureCounted())
        return false;
    for (int r = row + count - 1; r >= row; --r) {
        const qint64 id = keyAt(r);
        const QString person = storedText(r, PersonColumn);
        const Contact shown = contactAt(r);
        if (!m_rows.remove(sourceRow(r)))
            return report(tr("The contact %1 could not be deleted.").arg(shownName(person)));
        m_removing.emplace(r, shown);
        beginRemoveRows(QModelIndex(), r, r);
        m_removing.reset();
        --m_count;
        m_unsaved.remove(id);
        m_unsavedReason.remove(id);
        endRemoveRows();
    }
    return true;
}

bool PeopleModel::addEmptyRow()
{
    if (!ensureCounted())
        return false;
    if (!m_rows.append({}))
        return report(tr("A new empty contact could not be stored."));
    m_lastChanged = m_rows.keyAt(m_rows.count() - 1);
    const int row = m_count;
    if (m_rows.count() != row + 1) {
        beginResetModel();
        reloadAll();
        endResetModel();
        return true;
    }
    beginInsertRows(QModelIndex(), row, row);
    ++m_count;
    endInsertRows();
    return true;
}

bool PeopleModel::refresh()
{
    // Rows with typed text may lie beyond the rows counted so far.
    if (hasUnsaved() && !ensureCounted())
        return false;
    // What the rows with typed text show and hold, for those whose contact is gone or changed once the file
    // is read again: their text must not move onto what now stands under their key.
    QHash<qint64, QHash<int, QString>> shown;
    QHash<qint64, ContactStore::RowRef> asRead;
    for (auto it = m_unsaved.cbegin(); it != m_unsaved.cend(); ++it) {
        const int row = rowOfKey(it.key());
        if (row < 0)
            continue;
        shown.insert(it.key(), shownRow(row));
        if (const std::optional<ContactStore::RowRef> ref = m_rows.refAt(sourceRow(row)))
            asRead.insert(it.key(), *ref);
    }
    beginResetModel();
    bool ok = m_rows.reload(ContactRows::Counting::Later);
    // Typed text must find its row again, wherever it now is.
    if (ok && !m_unsaved.isEmpty())
        ok = m_rows.finishCount();
    reloadAll();
    // Text typed for a contact that is no longer in the file, as it was, has no row to go back to.
    QList<std::pair<qint64, bool>> gone;
    for (auto it = m_unsaved.begin(); it != m_unsaved.end();) {
        const auto ref = asRead.constFind(it.key());
        const bool changed = rowOfKey(it.key()) >= 0 && ref != asRead.constEnd() &&
                             store()->rowState(*ref) == ContactStore::RowState::Changed;
        if (rowOfKey(it.key()) < 0 || changed) {
            gone.append({it.key(), changed});
            m_unsavedReason.remove(it.key());
            it = m_unsaved.erase(it);
        } else {
            ++it;
        }
    }
    endResetModel();
    for (const auto &[key, changed] : std::as_const(gone)) {
        if (shown.contains(key))
            keepVanishedEdit(key, shown.value(key), changed);
    }
    if (!ok)
        return report(tr("The contact list could not be read again."));
    return true;
}

bool PeopleModel::storeUnsaved()
{
    if (!ensureCounted())
        return false;
    const QList<qint64> ids = m_unsaved.keys();
    for (const qint64 id : ids) {
        const int row = rowOfKey(id);
        if (row >= 0)
            storeRow(row, m_unsaved.value(id));
    }
    if (!m_unsavedNew.isEmpty())
        addRow(m_unsavedNew);
    return !hasUnsaved();
}

bool PeopleModel::hasUnsaved() const
{
    return !m_unsaved.isEmpty() || !m_unsavedNew.isEmpty();
}

int PeopleModel::lastChangedRow()
{
    if (m_lastChanged < 0 || !ensureCounted())
        return -1;
    return rowOfKey(m_lastChanged);
}

void PeopleModel::countWhenShown()
{
    if (m_countTried)
        return;
    m_countTried = true;
    ensureCounted();
}

bool PeopleModel::ensureCounted()
{
    if (m_rows.isCounted())
        return true;
    if (!m_rows.finishCount())
        return report(tr("The contact list could not be read."));
    const int counted = m_rows.count();
    // The rows counted come after those read, before the empty line.
    if (counted > m_count) {
        beginInsertRows(QModelIndex(), m_count, counted - 1);
        m_count = counted;
        endInsertRows();
    }
    return true;
}

bool PeopleModel::report(const QString &what)
{
    // Not while the grid is still inside the step that failed.
    if (m_rows.isStale())
        QTimer::singleShot(0, this, &PeopleModel::reloadWhenStale);
    emit failed(QStringLiteral("%1\n\n%2").arg(what, m_rows.lastError()));
    return false;
}

qint64 PeopleModel::keyAt(int row) const
{
    if (m_removing && row == m_removing->first)
        return m_removing->second.key;
    if (row >= 0 && row < m_count)
        return m_rows.keyAt(sourceRow(row));
    return contactAt(row).key;
}

int PeopleModel::rowOfKey(qint64 key) const
{
    const int row = m_rows.rowOfKey(key);
    return row < m_count ? row : -1;
}

// Once another program has put another file in place, the grid's rows are not the file's rows: their typed
// changes have no safe place in it. The grid shows the file as it is now; a typed new contact stays.
void PeopleModel::reloadWhenStale()
{
    if (!m_rows.isStale())
        return;
    beginResetModel();
    m_unsaved.clear();
    m_unsavedReason.clear();
    m_rows.reload(ContactRows::Counting::Later);
    reloadAll();
    endResetModel();
}
