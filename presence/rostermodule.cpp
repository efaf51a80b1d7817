// The roster of present names: 20 slots of roster keys, the last datagram's text, and the roster text.
#include "presence/rostermodule.h"

#include <algorithm>

RosterModule::RosterModule(QObject *parent) : QObject(parent) {}

AddResult RosterModule::AddName(const QString &key)
{
    const auto freeSlot =
        std::find_if(m_roster.begin(), m_roster.end(), [](const QString &s) { return s.isEmpty(); });
    if (key.isEmpty())
        return freeSlot == m_roster.end() ? AddResult::Full : AddResult::Listed;
    if (std::find(m_roster.begin(), m_roster.end(), key) != m_roster.end())
        return AddResult::Listed;
    if (freeSlot == m_roster.end())
        return AddResult::Full;
    *freeSlot = key;
    RebuildRosterText();
    return AddResult::Added;
}

bool RosterModule::RemoveName(const QString &key)
{
    const auto held = std::find(m_roster.begin(), m_roster.end(), key);
    if (held == m_roster.end())
        return false;
    // An empty key meets the first free slot, which stays free; only the text is rebuilt.
    held->clear();
    RebuildRosterText();
    return !key.isEmpty();
}

void RosterModule::RebuildRosterText()
{
    // With long names this text runs to megabytes. It is built into the buffer of the text before last, which
    // keeps its memory, instead of into fresh memory the system has to map and clear every time.
    QString &text = m_spareText;
    text.resize(0);
    qsizetype length = 0;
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
    if (occupied > 0 && occupied < SlotCount)
        text += QLatin1String("\r\n");
    if (text == m_rosterText)
        return;
    m_rosterText.swap(text);
    emit rosterTextChanged(m_rosterText);
}

QString RosterModule::slot(int number) const
{
    if (number < 1 || number > SlotCount)
        return QString();
    return m_roster[static_cast<std::size_t>(number - 1)];
}

int RosterModule::occupiedCount() const
{
    return static_cast<int>(
        std::count_if(m_roster.begin(), m_roster.end(), [](const QString &s) { return !s.isEmpty(); }));
}

bool RosterModule::isListed(const QString &key) const
{
    return !key.isEmpty() && std::find(m_roster.begin(), m_roster.end(), key) != m_roster.end();
}

QStringList RosterModule::names() const
{
    QStringList keys;
    for (const QString &key : m_roster) {
        if (!key.isEmpty())
            keys.append(key);
    }
    return keys;
}
