// When a listed name's repeated hellos stop: the names whose copies said hello again and again, at about one
// interval, and then stayed silent for three of those intervals.
#include "core/presence/freshness.h"

#include <algorithm>

void Freshness::heard(const QString &key, qint64 now)
{
    auto found = m_heard.find(key);
    if (found == m_heard.end()) {
        m_heard.insert(key, Heard{now, 0});
        return;
    }
    const qint64 before = found->interval ? expiryOf(*found) : Never;
    if (found->known) {
        // Plain hellos say nothing about an interval that a signed one stated.
        found->last = now;
        const qint64 after = found->interval ? expiryOf(*found) : Never;
        if (before == m_next && after != before)
            m_nextKnown = false;
        return;
    }
    const qint64 gap = now - found->last;
    if (gap < ShortestGapMs) {
        // Heard again at once: still alive, but that says nothing about its interval.
        if (found->interval == 0)
            return;
    } else if (gap <= LongestGapMs) {
        found->interval = gap;
    } else {
        found->interval = 0;
    }
    found->last = now;
    const qint64 after = found->interval ? expiryOf(*found) : Never;
    if (after < m_next)
        m_next = after;
    else if (before == m_next && after != before)
        m_nextKnown = false;
}

void Freshness::heardEvery(const QString &key, qint64 now, qint64 intervalMs)
{
    auto found = m_heard.find(key);
    const qint64 before = found != m_heard.end() && found->interval ? expiryOf(*found) : Never;
    if (found == m_heard.end())
        found = m_heard.insert(key, Heard{});
    found->last = now;
    found->interval = std::max<qint64>(0, intervalMs);
    found->known = true;
    const qint64 after = found->interval ? expiryOf(*found) : Never;
    if (after < m_next)
        m_next = after;
    else if (before == m_next && after != before)
        m_nextKnown = false;
}

void Freshness::forget(const QString &key)
{
    const auto found = m_heard.find(key);
    if (found == m_heard.end())
        return;
    if (found->interval && expiryOf(*found) == m_next)
        m_nextKnown = false;
    m_heard.erase(found);
}

void Freshness::clear()
{
    m_heard.clear();
    m_next = Never;
    m_nextKnown = true;
}

QStringList Freshness::takeExpired(qint64 now)
{
    QStringList expired;
    if (nextExpiry() > now)
        return expired;
    for (auto it = m_heard.begin(); it != m_heard.end();) {
        if (it->interval && expiryOf(*it) <= now) {
            expired << it.key();
            it = m_heard.erase(it);
        } else {
            ++it;
        }
    }
    m_nextKnown = false;
    return expired;
}

qint64 Freshness::nextExpiry() const
{
    if (!m_nextKnown) {
        m_next = Never;
        for (const Heard &heard : m_heard) {
            if (heard.interval)
                m_next = std::min(m_next, expiryOf(heard));
        }
        m_nextKnown = true;
    }
    return m_next;
}
