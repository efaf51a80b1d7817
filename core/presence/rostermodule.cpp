// The roster of present names: 20 slots of roster keys, the last datagram's text, and the roster text.
#include "core/presence/rostermodule.h"

#include <QHash>

#include <algorithm>

// The seed is the process's own random one, so that nobody can send names made to share a hash.
RosterModule::RosterModule(QObject *parent) : QObject(parent), m_seed(QHashSeed::globalSeed()) {}

// Scans all 20 slots in order; the hash is compared first so that full string comparison happens
// only on a match, and empty slots are skipped so a freed slot, whose hash is reset to 0, never
// matches.
int RosterModule::find(QStringView key, size_t hash) const
{
    for (int i = 0; i < SlotCount; ++i) {
        const QString &held = m_roster[std::size_t(i)];
        if (m_hashes[std::size_t(i)] == hash && !held.isEmpty() && held == key)
            return i;
    }
    return -1;
}

AddResult RosterModule::addName(QStringView key, const QHostAddress &sender)
{
    return addName(key, [&sender] { return sender; });
}

AddResult RosterModule::addName(QStringView key, const std::function<QHostAddress()> &senderOf, QString *added)
{
    // The free slot is looked up before the empty-key check because an empty key's answer depends
    // only on whether any slot is free: Full with all 20 taken, Listed otherwise.
    const auto freeSlot =
        std::find_if(m_roster.begin(), m_roster.end(), [](const QString &s) { return s.isEmpty(); });
    if (key.isEmpty())
        return freeSlot == m_roster.end() ? AddResult::Full : AddResult::Listed;
    const size_t hash = qHash(key, m_seed);
    if (find(key, hash) >= 0)
        return AddResult::Listed;
    // A key already listed reports Listed even when the roster is full, so the duplicate check has
    // to come first.
    if (freeSlot == m_roster.end())
        return AddResult::Full;
    const auto index = std::size_t(freeSlot - m_roster.begin());
    *freeSlot = key.toString();
    m_hashes[index] = hash;
    // Pre-incremented, so the first name gets serial 1 and 0 stays the mark of a free slot.
    m_serials[index] = ++m_lastSerial;
    // The sender is asked for only here, after the name is known to be new, so a duplicate or a
    // full roster never calls senderOf.
    m_senders[index] = senderOf();
    if (added)
        *added = *freeSlot;
    rebuildRosterText();
    return AddResult::Added;
}

bool RosterModule::removeName(QStringView key, QString *removed)
{
    if (key.isEmpty())
        return false;
    const int held = find(key, qHash(key, m_seed));
    if (held < 0)
        return false;
    // The key is moved out first and the slot then cleared explicitly, so the slot ends up empty
    // whatever state the move leaves it in.
    if (removed)
        *removed = std::move(m_roster[std::size_t(held)]);
    m_roster[std::size_t(held)].clear();
    // Hash, serial and sender are reset with the key, so a freed slot reads exactly like one never
    // used.
    m_hashes[std::size_t(held)] = 0;
    m_serials[std::size_t(held)] = 0;
    m_senders[std::size_t(held)].clear();
    rebuildRosterText();
    return true;
}

bool RosterModule::setSender(QStringView key, const QHostAddress &sender)
{
    const int held = key.isEmpty() ? -1 : find(key, qHash(key, m_seed));
    if (held < 0)
        return false;
    m_senders[std::size_t(held)] = sender;
    return true;
}

QHostAddress RosterModule::sender(QStringView key) const
{
    const int held = key.isEmpty() ? -1 : find(key, qHash(key, m_seed));
    return held < 0 ? QHostAddress() : m_senders[std::size_t(held)];
}

void RosterModule::rebuildRosterText()
{
    // A change of a slot always changes the text: a name is never empty, so the text grows or shrinks.
    m_textStale = true;
    emit changed();
}

QString RosterModule::rosterText() const
{
    if (!m_textStale)
        return m_rosterText;
    // The flag is cleared before the build so later calls return the cached text until the next
    // rebuildRosterText.
    m_textStale = false;
    // With long names this text runs to megabytes; a buffer nobody else holds keeps its memory.
    QString &text = m_rosterText;
    text.resize(0);
    qsizetype length = 0;
    // Each slot, free or not, counts its length plus 2 for CR LF, an upper bound that lets a
    // single reserve cover the whole build.
    for (const QString &key : m_roster)
        length += key.size() + 2;
    text.reserve(length);
    int occupied = 0;
    for (const QString &key : m_roster) {
        if (key.isEmpty())
            continue;
        if (occupied++ > 0)
            text += QLatin1String("\r\n");
        text += key;
    }
    // For example, "ann" and "bob" with 18 slots free give "ann\r\nbob\r\n", while all 20 taken
    // give no trailing CR LF.
    if (occupied > 0 && occupied < SlotCount)
        text += QLatin1String("\r\n");
    return text;
}

QString RosterModule::slot(int number) const
{
    // Slot numbers start at 1; 0 or any number above 20 yields a null string.
    if (number < 1 || number > SlotCount)
        return QString();
    return m_roster[static_cast<std::size_t>(number - 1)];
}

quint64 RosterModule::slotSerial(int number) const
{
    if (number < 1 || number > SlotCount)
        return 0;
    return m_serials[static_cast<std::size_t>(number - 1)];
}

int RosterModule::occupiedCount() const
{
    return static_cast<int>(
        std::count_if(m_roster.begin(), m_roster.end(), [](const QString &s) { return !s.isEmpty(); }));
}

bool RosterModule::isListed(QStringView key) const
{
    return !key.isEmpty() && find(key, qHash(key, m_seed)) >= 0;
}

QStringList RosterModule::names() const
{
    QStringList keys;
    keys.reserve(SlotCount);
    for (const QString &key : m_roster) {
        if (!key.isEmpty())
            keys.append(key);
    }
    return keys;
}
