// When a listed name's repeated hellos stop, as heard and as said.
#include "core/presence/freshness.h"

#include <algorithm>

void Freshness::Heard::hear(qint64 now)
{
    deadline = Never;
    if (known) {
        // Plain hellos say nothing about an interval that a signed one stated.
        last = now;
        return;
    }
    const qint64 gap = now - last;
    if (gap < ShortestGapMs) {
        // Heard again at once: still alive, but that says nothing about its interval.
        if (interval == 0)
            return;
    } else if (gap <= LongestGapMs) {
        interval = gap;
    } else {
        interval = 0;
    }
    last = now;
}

void Freshness::heard(const QString &key, qint64 now)
{
    auto found = m_heard.find(key);
    if (found == m_heard.end()) {
        m_heard.insert(key, Heard{now, 0, Never});
        return;
    }
    const qint64 before = found->expiry();
    found->hear(now);
    const qint64 after = found->expiry();
    if (after < m_next)
        m_next = after;
    else if (before == m_next && after != before)
        m_nextKnown = false;
}

void Freshness::heardEvery(const QString &key, qint64 now, qint64 intervalMs)
{
    auto found = m_heard.find(key);
    const qint64 before = found != m_heard.end() ? found->expiry() : Never;
    if (found == m_heard.end())
        found = m_heard.insert(key, Heard{});
    found->last = now;
    found->interval = std::max<qint64>(0, intervalMs);
    found->known = true;
    found->deadline = Never;
    const qint64 after = found->expiry();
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
    if (found->expiry() == m_next)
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
        if (it->expiry() <= now) {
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
        for (const Heard &heard : m_heard)
            m_next = std::min(m_next, heard.expiry());
        m_nextKnown = true;
    }
    return m_next;
}

qint64 Freshness::intervalOf(const QString &key) const
{
    const auto found = m_heard.constFind(key);
    return found == m_heard.constEnd() ? 0 : found->interval;
}

const Freshness::Heard *Freshness::find(QStringView key) const
{
    const auto found = m_heard.constFind(key.toString());
    return found == m_heard.constEnd() ? nullptr : &*found;
}

void Freshness::expectBy(const QString &key, qint64 deadline, qint64 now)
{
    auto found = m_heard.find(key);
    if (found == m_heard.end())
        found = m_heard.insert(key, Heard{now, 0, Never});
    found->deadline = std::min(found->deadline, deadline);
    m_next = std::min(m_next, found->deadline);
}

namespace {
// Whether a view can only ever be as strict as the other, or less: the same last hello, and either both
// without an interval (then they go on alike) or both with one, the other's no longer. A view without an
// interval is never covered by one with: a short gap moves the one's last hello and not the other's.
bool coveredBy(const Freshness::Heard &view, const Freshness::Heard &other)
{
    return view.last == other.last && (view.interval == 0) == (other.interval == 0) &&
           other.interval <= view.interval;
}
} // namespace

// Every view hears the hello, and a new one begins with it; a view covered by another is let go.
void RepeatPlan::hear(Views *views, qint64 now)
{
    for (Freshness::Heard &view : *views)
        view.hear(now);
    views->append(Freshness::Heard{now, 0, Freshness::Never});
    Views kept;
    kept.reserve(views->size());
    for (const Freshness::Heard &view : std::as_const(*views)) {
        const auto covering = std::find_if(
            kept.begin(), kept.end(), [&](const Freshness::Heard &other) { return coveredBy(view, other); });
        if (covering != kept.end())
            continue;
        kept.erase(std::remove_if(kept.begin(), kept.end(),
                                  [&](const Freshness::Heard &other) { return coveredBy(other, view); }),
                   kept.end());
        kept.append(view);
    }
    if (kept.size() > MostViews)
        kept.remove(0, kept.size() - MostViews);
    views->swap(kept);
}

qint64 RepeatPlan::latest(const Views &views)
{
    qint64 latest = Freshness::Never;
    for (const Freshness::Heard &view : views) {
        if (view.interval)
            latest = std::min(latest, view.last + view.interval * Freshness::SilentIntervals *
                                                      (100 - MarginPercent) / 100);
    }
    return latest;
}

void RepeatPlan::saidToAll(qint64 now)
{
    hear(&m_all, now);
    m_lastToAll = now;
    for (auto it = m_answered.begin(); it != m_answered.end();) {
        hear(&*it, now);
        // A contact whose every view is covered by one of everyone's is like everyone again.
        const bool covered = std::all_of(it->cbegin(), it->cend(), [this](const Freshness::Heard &view) {
            return std::any_of(m_all.cbegin(), m_all.cend(),
                               [&](const Freshness::Heard &other) { return coveredBy(view, other); });
        });
        if (covered)
            it = m_answered.erase(it);
        else
            ++it;
    }
}

void RepeatPlan::saidTo(const QString &contact, qint64 now)
{
    auto found = m_answered.find(contact);
    if (found == m_answered.end())
        found = m_answered.insert(contact, m_all);
    hear(&*found, now);
}

void RepeatPlan::clear()
{
    m_all.clear();
    m_lastToAll = -1;
    m_answered.clear();
}

qint64 RepeatPlan::nextRepeat(qint64 intervalMs) const
{
    if (m_lastToAll < 0)
        return Freshness::Never;
    qint64 next = std::min(m_lastToAll + intervalMs, latest(m_all));
    for (const Views &views : m_answered)
        next = std::min(next, latest(views));
    return next;
}
